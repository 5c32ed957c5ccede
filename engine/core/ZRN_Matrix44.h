// Matrix44: sixteen floats in Direct3D row layout (_11.._14 is row 0). Points are row
// vectors on the left; A * B applies A first, then B. Rows 0..2 hold the transformed X, Y and
// Z axes and row 3 the translation. View and projection builders are right-handed.
//
// There is no constructor: a new Matrix44 holds whatever its storage held until Identity or
// another builder sets it. It derives from D3DXMATRIX (and so from D3DMATRIX) without adding
// data, so a Matrix44* can be handed to the D3DX routines and to the device directly.
#pragma once

#include "ZRN_Vector.h"

class Matrix44 : public D3DXMATRIX {
public:
  Matrix44& operator=(const Matrix44&) = default;

  void Identity();
  // The whole matrix becomes diag(s.x, s.y, s.z, 1).
  void Scale(const Vector3& s);

  // Row `row` (0..3, not checked): its first three floats; the fourth is untouched.
  void SetVector(const Vector3& v, int row)
  {
    m[row][0] = v.x;
    m[row][1] = v.y;
    m[row][2] = v.z;
  }
  Vector3 GetVector(int row) const { return Vector3(m[row][0], m[row][1], m[row][2]); }

  // this · mat (this first).
  Matrix44 operator*(const Matrix44& mat) const;

  // In place; a singular matrix is left unchanged.
  void Inverse();
  void Transpose();

  // Radians: roll about Z first, then pitch about X, then yaw about Y.
  void EulerToMatrix(float yaw, float pitch, float roll);
  // out = (yaw, pitch, roll) in radians, for a matrix built by EulerToMatrix with yaw and
  // pitch within ±π/2: x = asin(-_13), y = atan2(_23, _33) (0 when _33 is 0),
  // z = atan2(_12, _11) (0 when _11 is 0).
  void ExtractEulerAngles(Vector3& out) const;

  // Right-handed view matrix.
  void LookAt(const Vector3& eye, const Vector3& at, const Vector3& up);
  // Right-handed perspective: vertical field of view in degrees, near 1, far 100000.
  void ProjPersp(float fovDegrees, float aspect);
  // Right-handed orthographic view of width × height about the centre (cx, cy): left/right
  // -cx ∓ width/2 (the horizontal centre is negated), bottom/top cy ∓ height/2, near 1,
  // far 10000.
  void ProjOrtho(float width, float height, float cx, float cy);

  // F(a) · inverse(F(b)), where F(d) has the rows normalize(d × Z), normalize(d),
  // normalize(d × Z) × normalize(d) and (0, 0, 0, 1).
  void CreateMatrix(const Vector3& a, const Vector3& b);
};

static_assert(sizeof(Matrix44) == 64, "Matrix44 is sixteen floats");
