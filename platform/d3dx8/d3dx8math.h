// D3DX 8 stand-in, math half: the vector, plane and matrix records and the routines the
// engine calls. Conventions are those of Direct3D: points are row vectors multiplied on the
// left of a matrix, a product A * B applies A first, rows 0..2 hold the transformed axes and
// row 3 the translation; the view and projection builders here are the right-handed ones.
#pragma once

#include "windef.h"
#include "d3d8types.h"

struct D3DXVECTOR2 {
  float x, y;

  D3DXVECTOR2() = default;
  D3DXVECTOR2(float fx, float fy) : x(fx), y(fy) {}
};

struct D3DXVECTOR3 : public D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(float fx, float fy, float fz) : D3DVECTOR{fx, fy, fz} {}
  D3DXVECTOR3(const D3DVECTOR& v) : D3DVECTOR(v) {}
};

struct D3DXVECTOR4 {
  float x, y, z, w;

  D3DXVECTOR4() = default;
  D3DXVECTOR4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
};

// A plane a·x + b·y + c·z + d = 0; (a, b, c) is its normal.
struct D3DXPLANE {
  float a, b, c, d;

  D3DXPLANE() = default;
  D3DXPLANE(float fa, float fb, float fc, float fd) : a(fa), b(fb), c(fc), d(fd) {}
};

struct D3DXMATRIX : public D3DMATRIX {
  D3DXMATRIX() = default;
  D3DXMATRIX(const D3DMATRIX& mat) : D3DMATRIX(mat) {}
  D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
             float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44)
  {
    _11 = f11; _12 = f12; _13 = f13; _14 = f14;
    _21 = f21; _22 = f22; _23 = f23; _24 = f24;
    _31 = f31; _32 = f32; _33 = f33; _34 = f34;
    _41 = f41; _42 = f42; _43 = f43; _44 = f44;
  }

  float& operator()(UINT row, UINT col) { return m[row][col]; }
  float operator()(UINT row, UINT col) const { return m[row][col]; }
};

inline D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out->m[r][c] = r == c ? 1.0f : 0.0f;
  return out;
}

// out = m1 · m2 (m1 applied first). out may be one of the operands.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);

// The inverse of m. A singular matrix gives NULL and leaves out untouched. When
// determinant is not NULL it receives the determinant of m. out may be m.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);

// Roll about Z first, then pitch about X, then yaw about Y (radians).
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll);

// Right-handed view matrix: the camera at eye looks towards at, view space looks along -z.
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);

// Right-handed perspective projection; fovy is the vertical field of view in radians and
// the depth range maps zn..zf to 0..1.
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);

// Right-handed orthographic projection of the box l..r, b..t, zn..zf.
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                       float zf);

// (v, 1) · m divided by its w.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);

// (v, 0) · m: the upper 3×3 part only.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);

// Takes the screen point v (pixel x, pixel y, depth in the viewport's MinZ..MaxZ) back
// through the viewport and the inverse of world · view · proj. A NULL world is the
// identity; a NULL viewport skips the viewport step.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT8* viewport,
                               const D3DXMATRIX* proj, const D3DXMATRIX* view, const D3DXMATRIX* world);
