#include "core/Geometry.h"

#include <cmath>

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

Vec3 operator*(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

Vec3 operator*(float s, const Vec3& v) { return v * s; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void Normalize(Vec3& v) {
  const float inverse_length = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  v = v * inverse_length;
}

void SinCos(double angle, double& sine, double& cosine) {
  // glibc's sincos shares the argument reduction of the pair and gives the same values as
  // sin and cos taken one by one.
  ::sincos(angle, &sine, &cosine);
}
