// Vector2 and Vector3: the engine's float vectors (the world is Z-up).
//
// Both are laid out as their D3DX counterparts (they derive from them and add no data), so a
// Vector3* can be handed to any routine that takes a D3DXVECTOR3* or a D3DVECTOR*.
//
// Mind the compound operators of Vector3: +=, -= and *= return the same value as +, - and *
// and leave the left operand unchanged (write a = a + b to change a). Vector2's *= is the
// exception: it multiplies in place.
#pragma once

#include <cmath>

#include "d3dx8math.h"

class Matrix44;

class Vector3 : public D3DXVECTOR3 {
public:
  Vector3() : D3DXVECTOR3(0.0f, 0.0f, 0.0f) {}
  explicit Vector3(float fx) : D3DXVECTOR3(fx, 0.0f, 0.0f) {}
  Vector3(float fx, float fy, float fz = 0.0f) : D3DXVECTOR3(fx, fy, fz) {}
  Vector3(const Vector3&) = default;
  Vector3& operator=(const Vector3&) = default;

  Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
  Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
  Vector3 operator*(const Vector3& v) const { return Vector3(x * v.x, y * v.y, z * v.z); }
  Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
  Vector3 operator/(float s) const
  {
    float inv = 1.0f / s;
    return Vector3(x * inv, y * inv, z * inv);
  }
  Vector3 operator-() const { return Vector3(-x, -y, -z); }

  Vector3 operator+(const Vector3* v) const { return *this + *v; }
  Vector3 operator-(const Vector3* v) const { return *this - *v; }
  Vector3 operator*(const Vector3* v) const { return *this * *v; }

  // The value of the plain operator; the left operand is left as it was.
  Vector3 operator+=(const Vector3& v) const { return *this + v; }
  Vector3 operator-=(const Vector3& v) const { return *this - v; }
  Vector3 operator*=(const Vector3& v) const { return *this * v; }
  Vector3 operator+=(const Vector3* v) const { return *this + *v; }
  Vector3 operator-=(const Vector3* v) const { return *this - *v; }
  Vector3 operator*=(const Vector3* v) const { return *this * *v; }

  // Every component differs by strictly less than 0.0001.
  bool operator==(const Vector3& v) const
  {
    return std::fabs(x - v.x) < 0.0001f && std::fabs(y - v.y) < 0.0001f &&
           std::fabs(z - v.z) < 0.0001f;
  }

  float Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
  Vector3 Cross(const Vector3& v) const
  {
    return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
  }
  float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  float Mag2() const { return x * x + y * y + z * z; }
  float Distance(const Vector3& v) const { return (*this - v).Magnitude(); }

  // Scales to unit length and returns the length before; a zero vector stays zero and 0 is
  // returned.
  float Normalize()
  {
    float len = Magnitude();
    if (len != 0.0f) {
      x /= len;
      y /= len;
      z /= len;
    }
    return len;
  }

  float Max() const { return std::fmax(x, std::fmax(y, z)); }
  float Min() const { return std::fmin(x, std::fmin(y, z)); }

  // Each non-zero component c becomes 1/c; zero components stay 0.
  void Reciprocal()
  {
    if (x != 0.0f) x = 1.0f / x;
    if (y != 0.0f) y = 1.0f / y;
    if (z != 0.0f) z = 1.0f / z;
  }

  // this = a + (b - a)·t
  void Lerp(const Vector3& a, const Vector3& b, float t)
  {
    x = a.x + (b.x - a.x) * t;
    y = a.y + (b.y - a.y) * t;
    z = a.z + (b.z - a.z) * t;
  }
  // this = the componentwise minimum / maximum of a and b.
  void MinVec(const Vector3& a, const Vector3& b)
  {
    x = std::fmin(a.x, b.x);
    y = std::fmin(a.y, b.y);
    z = std::fmin(a.z, b.z);
  }
  void MaxVec(const Vector3& a, const Vector3& b)
  {
    x = std::fmax(a.x, b.x);
    y = std::fmax(a.y, b.y);
    z = std::fmax(a.z, b.z);
  }

  // The point transformed by m with perspective division.
  Vector3 operator*(const Matrix44& m) const;
  Vector3 operator*(const Matrix44* m) const;
  // The direction transformed by m without its translation.
  Vector3 XFormNormal(const Matrix44& m) const;
  Vector3 XFormNormal(const Matrix44* m) const;
  // The screen point held here (pixel x, pixel y, depth) taken back to world space through
  // the viewport {x, y, width, height, minZ, maxZ}, the projection and the view.
  Vector3 Unproject(int vx, int vy, int width, int height, float minZ, float maxZ,
                    const Matrix44* proj, const Matrix44* view) const;
};

class Vector2 : public D3DXVECTOR2 {
public:
  Vector2() : D3DXVECTOR2(0.0f, 0.0f) {}
  explicit Vector2(float fx) : D3DXVECTOR2(fx, 0.0f) {}
  Vector2(float fx, float fy) : D3DXVECTOR2(fx, fy) {}
  Vector2(const Vector2&) = default;
  Vector2& operator=(const Vector2&) = default;

  Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
  Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
  Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
  Vector2 operator*(const Vector2& v) const { return Vector2(x * v.x, y * v.y); }
  Vector2 operator*(const Vector2* v) const { return *this * *v; }
  // Multiplies in place and returns the new value.
  Vector2 operator*=(const Vector2& v)
  {
    x *= v.x;
    y *= v.y;
    return *this;
  }

  bool operator==(const Vector2& v) const
  {
    return std::fabs(x - v.x) < 0.0001f && std::fabs(y - v.y) < 0.0001f;
  }

  float Dot(const Vector2& v) const { return x * v.x + y * v.y; }
  float Magnitude() const { return std::sqrt(x * x + y * y); }
  float Mag2() const { return x * x + y * y; }
  float Distance(const Vector2& v) const { return (*this - v).Magnitude(); }
  float Normalize()
  {
    float len = Magnitude();
    if (len != 0.0f) {
      x /= len;
      y /= len;
    }
    return len;
  }
  float Max() const { return std::fmax(x, y); }
  float Min() const { return std::fmin(x, y); }
  void Lerp(const Vector2& a, const Vector2& b, float t)
  {
    x = a.x + (b.x - a.x) * t;
    y = a.y + (b.y - a.y) * t;
  }
};

// Divides the plane (a, b, c, d) in plane[0..3] by the length of (a, b, c) and returns that
// length; a plane whose normal has length 0 is left unchanged and 0 is returned.
float NormalizePlane(float* plane);

static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12, "vectors are plain floats");
