#include "ZRN_Matrix44.h"

#include <cmath>

namespace {

const Vector3 kWorldUp(0.0f, 0.0f, 1.0f);

// The frame whose rows are the side, the normalised direction and the up vector built
// from d and the world up.
Matrix44 DirectionFrame(const Vector3& d)
{
  Vector3 dir = d;
  dir.Normalize();
  Vector3 side = d.Cross(kWorldUp);
  side.Normalize();
  Vector3 up = side.Cross(dir);
  Matrix44 f;
  f.Identity();
  f.SetVector(side, 0);
  f.SetVector(dir, 1);
  f.SetVector(up, 2);
  return f;
}

}  // namespace

void Matrix44::Identity()
{
  D3DXMatrixIdentity(this);
}

void Matrix44::Scale(const Vector3& s)
{
  D3DXMatrixIdentity(this);
  _11 = s.x;
  _22 = s.y;
  _33 = s.z;
}

Matrix44 Matrix44::operator*(const Matrix44& mat) const
{
  Matrix44 r;
  D3DXMatrixMultiply(&r, this, &mat);
  return r;
}

void Matrix44::Inverse()
{
  D3DXMatrixInverse(this, nullptr, this);
}

void Matrix44::Transpose()
{
  D3DXMatrixTranspose(this, this);
}

void Matrix44::EulerToMatrix(float yaw, float pitch, float roll)
{
  D3DXMatrixRotationYawPitchRoll(this, yaw, pitch, roll);
}

void Matrix44::ExtractEulerAngles(Vector3& out) const
{
  // Rounding can push |_13| just past 1 for a pitch of ±π/2; asin would give NaN there.
  float s = -_13;
  if (s > 1.0f) s = 1.0f;
  if (s < -1.0f) s = -1.0f;
  out.x = std::asin(s);
  out.y = _33 == 0.0f ? 0.0f : std::atan2(_23, _33);
  out.z = _11 == 0.0f ? 0.0f : std::atan2(_12, _11);
}

void Matrix44::LookAt(const Vector3& eye, const Vector3& at, const Vector3& up)
{
  D3DXMatrixLookAtRH(this, &eye, &at, &up);
}

void Matrix44::ProjPersp(float fovDegrees, float aspect)
{
  D3DXMatrixPerspectiveFovRH(this, fovDegrees * 0.017453292f, aspect, 1.0f, 100000.0f);
}

void Matrix44::ProjOrtho(float width, float height, float cx, float cy)
{
  D3DXMatrixOrthoOffCenterRH(this, -cx - width * 0.5f, -cx + width * 0.5f, cy - height * 0.5f,
                             cy + height * 0.5f, 1.0f, 10000.0f);
}

void Matrix44::CreateMatrix(const Vector3& a, const Vector3& b)
{
  Matrix44 fb = DirectionFrame(b);
  fb.Inverse();
  *this = DirectionFrame(a) * fb;
}
