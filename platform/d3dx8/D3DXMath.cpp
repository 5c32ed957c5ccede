/*
 * Builds and applies 4x4 matrices for row vectors: a point multiplies from the left, the
 * translation sits in the fourth row, and in a product the left factor acts first. The file-local
 * vector and rotation helpers feed the public builders, and D3DXVec3Unproject chains multiply,
 * inverse and point transform to go from screen back to model space. No state is kept between
 * calls; results go to the caller's out and its pointer is returned, except that the inverse
 * returns null for a matrix it cannot invert.
 */
#include <cmath>

#include "d3dx8math.h"

namespace {

D3DXVECTOR3 Sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
  return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The order of the arguments sets the sign: Cross(x, y) gives z and Cross(y, x) gives -z.
// D3DXMatrixLookAtRH depends on this to get a right-handed basis.
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
  return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero vector stays zero.
D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
  float len = std::sqrt(Dot(v, v));
  // Only an exact zero is caught, which is enough to keep the division below from producing
  // infinities or NaN for a zero vector.
  if (len == 0.0f)
    return v;
  float inv = 1.0f / len;
  return D3DXVECTOR3(v.x * inv, v.y * inv, v.z * inv);
}

// Angles are in radians. With row vectors a quarter turn takes +Y to +Z here, +Z to +X in
// RotationY and +X to +Y in RotationZ; moving the minus sign to the other sine would reverse the
// turn.
D3DXMATRIX RotationX(float a)
{
  float c = std::cos(a), s = std::sin(a);
  return D3DXMATRIX(1, 0, 0, 0,
                    0, c, s, 0,
                    0, -s, c, 0,
                    0, 0, 0, 1);
}

D3DXMATRIX RotationY(float a)
{
  float c = std::cos(a), s = std::sin(a);
  return D3DXMATRIX(c, 0, -s, 0,
                    0, 1, 0, 0,
                    s, 0, c, 0,
                    0, 0, 0, 1);
}

D3DXMATRIX RotationZ(float a)
{
  float c = std::cos(a), s = std::sin(a);
  return D3DXMATRIX(c, s, 0, 0,
                    -s, c, 0, 0,
                    0, 0, 1, 0,
                    0, 0, 0, 1);
}

}  // namespace

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
  // The product is collected in a local so that out may be the same matrix as m1 or m2.
  // D3DXMatrixRotationYawPitchRoll and D3DXVec3Unproject both multiply in place this way.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] +
                  m1->m[i][2] * m2->m[2][j] + m1->m[i][3] * m2->m[3][j];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* mat)
{
  // Cofactor expansion through the 2×2 minors of the upper and lower row pairs, in double
  // so that well-conditioned matrices come back exact to float precision.
  const float(&a)[4][4] = mat->m;
  // s0 to s5 are the minors of rows 0 and 1 for the column pairs 01, 02, 03, 12, 13 and 23; c0 to
  // c5 are those of rows 2 and 3 in the same order. Each s is therefore paired with the c whose
  // index adds up to 5, such as s0 (columns 01) with c5 (columns 23).
  double s0 = (double)a[0][0] * a[1][1] - (double)a[1][0] * a[0][1];
  double s1 = (double)a[0][0] * a[1][2] - (double)a[1][0] * a[0][2];
  double s2 = (double)a[0][0] * a[1][3] - (double)a[1][0] * a[0][3];
  double s3 = (double)a[0][1] * a[1][2] - (double)a[1][1] * a[0][2];
  double s4 = (double)a[0][1] * a[1][3] - (double)a[1][1] * a[0][3];
  double s5 = (double)a[0][2] * a[1][3] - (double)a[1][2] * a[0][3];
  double c5 = (double)a[2][2] * a[3][3] - (double)a[3][2] * a[2][3];
  double c4 = (double)a[2][1] * a[3][3] - (double)a[3][1] * a[2][3];
  double c3 = (double)a[2][1] * a[3][2] - (double)a[3][1] * a[2][2];
  double c2 = (double)a[2][0] * a[3][3] - (double)a[3][0] * a[2][3];
  double c1 = (double)a[2][0] * a[3][2] - (double)a[3][0] * a[2][2];
  double c0 = (double)a[2][0] * a[3][1] - (double)a[3][0] * a[2][1];
  double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // Stored before the singularity test, so the caller gets the determinant even when the call
  // returns null.
  if (determinant)
    *determinant = (float)det;
  // Only an exact zero or a non-finite determinant is refused, and out is then left untouched. A
  // nearly singular matrix still goes through, with large entries.
  if (det == 0.0 || !std::isfinite(det))
    return nullptr;
  double inv = 1.0 / det;
  // out is written only after every entry is computed, because a refers to the storage of mat and
  // out may be that same matrix.
  double r[4][4];
  r[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
  r[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
  r[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
  r[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
  r[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
  r[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
  r[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
  r[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
  r[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
  r[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
  r[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
  r[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
  r[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
  r[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
  r[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
  r[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out->m[i][j] = (float)r[i][j];
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* mat)
{
  // The local result allows transposing in place; writing straight to out would overwrite entries
  // that are still to be read.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = mat->m[j][i];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
  // Roll is applied first, then pitch, then yaw, as the left factor acts first on a row vector.
  // Changing the order of the products gives a different orientation.
  D3DXMATRIX z = RotationZ(roll), x = RotationX(pitch), y = RotationY(yaw);
  D3DXMatrixMultiply(out, &z, &x);
  return D3DXMatrixMultiply(out, out, &y);
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
  // The camera looks down its negative z axis, so zaxis points from the target back to the eye.
  // With eye (0,0,5), target at the origin and up (0,1,0), the axes come out as the world axes and
  // the translation as (0,0,-5), which puts the target at z = -5. up must not be parallel to the
  // view direction, or xaxis and yaxis become zero.
  D3DXVECTOR3 zaxis = Normalized(Sub(*eye, *at));
  D3DXVECTOR3 xaxis = Normalized(Cross(*up, zaxis));
  D3DXVECTOR3 yaxis = Cross(zaxis, xaxis);
  *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0,
                    xaxis.y, yaxis.y, zaxis.y, 0,
                    xaxis.z, yaxis.z, zaxis.z, 0,
                    -Dot(xaxis, *eye), -Dot(yaxis, *eye), -Dot(zaxis, *eye), 1);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf)
{
  // fovy is the full vertical angle in radians, hence the half. A 90 degree angle gives yScale 1,
  // and an aspect (width over height) of 2 gives xScale 0.5. The -1 in the third row makes w equal
  // to -z, so after the divide z = -zn lands on depth 0 and z = -zf on depth 1.
  float yScale = 1.0f / std::tan(fovy * 0.5f);
  float xScale = yScale / aspect;
  *out = D3DXMATRIX(xScale, 0, 0, 0,
                    0, yScale, 0, 0,
                    0, 0, zf / (zn - zf), -1,
                    0, 0, zn * zf / (zn - zf), 0);
  return out;
}

// Maps x from l..r and y from b..t to -1..1, and z from -zn..-zf to 0..1. w stays 1, so there is
// no perspective. Each pair of bounds must differ, or a division by zero results.
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                       float zf)
{
  *out = D3DXMATRIX(2.0f / (r - l), 0, 0, 0,
                    0, 2.0f / (t - b), 0, 0,
                    0, 0, 1.0f / (zn - zf), 0,
                    (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
  float x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41;
  float y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42;
  float z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43;
  float w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44;
  // The divide by w is what makes this usable with projection matrices; a point for which w is 0
  // has no finite result.
  float inv = 1.0f / w;
  *out = D3DXVECTOR3(x * inv, y * inv, z * inv);
  return out;
}

// Leaves out the fourth row, so translation has no effect, and does not renormalize: a matrix that
// scales by 2 returns a vector twice as long.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
  float x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31;
  float y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32;
  float z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33;
  *out = D3DXVECTOR3(x, y, z);
  return out;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT8* viewport,
                               const D3DXMATRIX* proj, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
  D3DXMATRIX m;
  // A null world counts as the identity. proj and view are always read.
  if (world)
    D3DXMatrixMultiply(&m, world, view);
  else
    m = *view;
  D3DXMatrixMultiply(&m, &m, proj);
  D3DXMatrixInverse(&m, nullptr, &m);

  D3DXVECTOR3 p = *v;
  if (viewport) {
    // Undoes the viewport mapping. In a 640 by 480 viewport at 0,0 the pixel (320, 0) becomes (0,
    // 1): y is flipped because screen rows grow downwards. Without a viewport, v is taken as
    // already being in the -1..1 range, with depth 0..1.
    p.x = ((p.x - (float)viewport->X) * 2.0f / (float)viewport->Width) - 1.0f;
    p.y = 1.0f - ((p.y - (float)viewport->Y) * 2.0f / (float)viewport->Height);
    p.z = (p.z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ);
  }
  return D3DXVec3TransformCoord(out, &p, &m);
}
