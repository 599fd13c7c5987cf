/*
 * Computes sphere vertices on demand: NextBand fixes the sines and cosines of the band's two edge
 * latitudes, and NextColumn combines them with a longitude, so a band must be opened before its
 * columns.
 */
#include "core/primitives.h"

#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
}  // namespace

SphereWalk::SphereWalk(int slices, int stacks)
    : slices_(slices),
      stacks_(stacks),
      longitude_step_(2.0 * kPi / slices),
      latitude_step_(kPi / stacks),
      upper_latitude_(kPi / 2.0),
      lower_latitude_(upper_latitude_ - latitude_step_) {}

bool SphereWalk::NextBand() {
  // The first call uses the constructor's latitudes; later ones pass the old lower edge on as the
  // upper, so neighbouring bands meet on identical values.
  if (band_ >= 0) {
    upper_latitude_ = lower_latitude_;
    lower_latitude_ -= latitude_step_;
  }
  if (++band_ >= stacks_) return false;
  double sin_upper, sin_lower;
  SinCos(upper_latitude_, sin_upper, cos_upper_);
  SinCos(lower_latitude_, sin_lower, cos_lower_);
  upper_.y = static_cast<float>(sin_upper);
  lower_.y = static_cast<float>(sin_lower);
  column_ = 0;
  longitude_ = 0.0;
  return true;
}

bool SphereWalk::NextColumn() {
  // column_ counts the columns already given, so 4 slices yield 5 columns.
  if (column_ > slices_) return false;
  if (column_ > 0) longitude_ += longitude_step_;
  ++column_;
  double sin_longitude, cos_longitude;
  SinCos(longitude_, sin_longitude, cos_longitude);
  upper_.x = static_cast<float>(cos_upper_ * sin_longitude);
  lower_.x = static_cast<float>(cos_lower_ * sin_longitude);
  upper_.z = static_cast<float>(cos_upper_ * cos_longitude);
  lower_.z = static_cast<float>(cos_lower_ * cos_longitude);
  return true;
}

int SphereTriangles(int slices, int stacks) { return 2 * slices * stacks; }
