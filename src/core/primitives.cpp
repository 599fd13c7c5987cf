#include "core/primitives.h"

#include <numbers>

#include "core/Geometry.h"
#include "gl/gl_api.h"

int SphereTriangles = 0;

void DrawSphere(int slices, int stacks) {
  constexpr double kPi = std::numbers::pi;
  SphereTriangles = 0;
  const double longitude_step = 2.0 * kPi / slices;
  const double latitude_step = kPi / stacks;
  double upper_latitude = kPi / 2.0;
  double lower_latitude = upper_latitude - latitude_step;

  Vec3 upper;
  Vec3 lower;
  for (int band = 0; band < stacks; ++band) {
    double sin_upper, cos_upper, sin_lower, cos_lower;
    SinCos(upper_latitude, sin_upper, cos_upper);
    SinCos(lower_latitude, sin_lower, cos_lower);
    upper.y = static_cast<float>(sin_upper);
    lower.y = static_cast<float>(sin_lower);

    double longitude = 0.0;
    gl::glBegin(GL_TRIANGLE_STRIP);
    for (int column = 0; column <= slices; ++column) {
      double sin_longitude, cos_longitude;
      SinCos(longitude, sin_longitude, cos_longitude);
      upper.x = static_cast<float>(cos_upper * sin_longitude);
      lower.x = static_cast<float>(cos_lower * sin_longitude);
      upper.z = static_cast<float>(cos_upper * cos_longitude);
      lower.z = static_cast<float>(cos_lower * cos_longitude);
      // On the unit sphere the outward normal is the position itself.
      gl::glNormal3fv(&upper.x);
      gl::glVertex3fv(&upper.x);
      gl::glNormal3fv(&lower.x);
      gl::glVertex3fv(&lower.x);
      longitude += longitude_step;
    }
    gl::glEnd();
    SphereTriangles += 2 * slices;

    upper_latitude = lower_latitude;
    lower_latitude -= latitude_step;
  }
}
