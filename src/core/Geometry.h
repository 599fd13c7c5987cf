// Vectors of three packed 32-bit floats, handed to GL by address.
#pragma once

struct Vec3 {
  float x, y, z;
};
static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 must be three packed floats");

Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator*(const Vec3& v, float s);
Vec3 operator*(float s, const Vec3& v);

// a x b; returns by value, so storing the result over an operand is safe.
Vec3 Cross(const Vec3& a, const Vec3& b);

// Scales v to unit length: each component times 1 / sqrt(x^2 + y^2 + z^2).
void Normalize(Vec3& v);

// Sine and cosine of one angle, computed together.
void SinCos(double angle, double& sine, double& cosine);
