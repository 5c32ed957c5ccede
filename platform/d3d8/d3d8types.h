// Plain Direct3D 8 value records shared by the device and the D3DX math routines.
#pragma once

#include "windef.h"

// Packs colours into 0xAARRGGBB words, every macro ending in D3DCOLOR_ARGB, and lays out plain
// value structs without behaviour.
typedef DWORD D3DCOLOR;
#define D3DCOLOR_ARGB(a, r, g, b) \
  ((D3DCOLOR)((((a) & 0xff) << 24) | (((r) & 0xff) << 16) | (((g) & 0xff) << 8) | ((b) & 0xff)))
#define D3DCOLOR_RGBA(r, g, b, a) D3DCOLOR_ARGB(a, r, g, b)
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xff, r, g, b)
// The casts truncate rather than round: 0.5 gives 127.5, stored as 127.
#define D3DCOLOR_COLORVALUE(r, g, b, a) \
  D3DCOLOR_RGBA((DWORD)((r) * 255.f), (DWORD)((g) * 255.f), (DWORD)((b) * 255.f), (DWORD)((a) * 255.f))

typedef struct _D3DVECTOR {
  float x, y, z;
} D3DVECTOR;

typedef struct _D3DCOLORVALUE {
  float r, g, b, a;
} D3DCOLORVALUE;

// Two corners, not a corner and a size as in D3DVIEWPORT8.
typedef struct _D3DRECT {
  LONG x1, y1, x2, y2;
} D3DRECT;

typedef struct _D3DMATRIX {
  // Both views share storage; names count from 1, indices from 0, so _41 is m[3][0].
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
} D3DMATRIX;

typedef struct _D3DVIEWPORT8 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
} D3DVIEWPORT8;
