/*
 * Passes Vector3's matrix work to D3DX, writing into a separate result so the source vector stays
 * unchanged, and normalises planes.
 */
#include "ZRN_Vector.h"

#include "ZRN_Matrix44.h"

Vector3 Vector3::operator*(const Matrix44& m) const
{
  Vector3 r;
  D3DXVec3TransformCoord(&r, this, &m);
  return r;
}

Vector3 Vector3::operator*(const Matrix44* m) const
{
  return *this * *m;
}

Vector3 Vector3::XFormNormal(const Matrix44& m) const
{
  Vector3 r;
  D3DXVec3TransformNormal(&r, this, &m);
  return r;
}

Vector3 Vector3::XFormNormal(const Matrix44* m) const
{
  return XFormNormal(*m);
}

Vector3 Vector3::Unproject(int vx, int vy, int width, int height, float minZ, float maxZ,
                           const Matrix44* proj, const Matrix44* view) const
{
  D3DVIEWPORT8 vp = {(DWORD)vx, (DWORD)vy, (DWORD)width, (DWORD)height, minZ, maxZ};
  // An identity world matrix makes the result a world-space point.
  Matrix44 world;
  world.Identity();
  Vector3 r;
  D3DXVec3Unproject(&r, this, &vp, proj, view, &world);
  return r;
}

float NormalizePlane(float* plane)
{
  float len = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
  if (len != 0.0f) {
    // Dividing d as well keeps the same plane: (0, 0, 2, 6) becomes (0, 0, 1, 3), returning 2.
    for (int i = 0; i < 4; ++i)
      plane[i] /= len;
  }
  return len;
}
