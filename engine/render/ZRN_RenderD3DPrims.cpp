// RenderD3D: the immediate primitives. Debug and editor shapes (boxes, lines, the selection
// cube, light markers, the debug sphere), screen-space quads for fades and overlays, the
// blended projected quad, the voxel terrain's wire mesh and the primitive slots (slot 0 a
// generated sphere, slot 1 the editable model). Each draws at once when called, inside the
// frame the Direct3D viewport has begun.
//
// The coloured shapes use material 0, the renderer's default material, as scratch: black
// diffuse and ambient, the requested colour as emissive, recompiled and applied (pass 0).
// The colour stays in material 0 after the call.
#include "ZRN_RenderD3D.h"

#include <cstring>

#include "ZRN_MaterialD3D.h"
#include "ZRN_MaterialManagerD3D.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_ModelManagerD3D.h"
#include "ZRN_RenderD3DFault.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_TextureManagerD3D.h"

namespace {

// Position and colour (16 bytes): lines, boxes, the selection cube, the terrain mesh.
struct ColouredVertex {
  // The member order must follow kColouredFvf, position first and then one packed ARGB colour,
  // because the draws pass sizeof(ColouredVertex) as the stride and the device reads the bytes by
  // that code.
  float x, y, z;
  D3DCOLOR colour;
};
// In Direct3D 8 an FVF code serves both as the buffer's format and as the argument of
// SetVertexShader, where it selects the fixed-function pipeline. That is why the coloured draws
// hand this constant over instead of a shader handle.
const DWORD kColouredFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// The primitive vertex (64 bytes): the quad and the primitive slots.
struct PrimVertex {
  // The layout adds up as 12 bytes of position, 12 of normal, 4 + 4 of colours and 16 + 16 of
  // texture coordinates, 64 in all. Moving or resizing a member means changing kPrimFvf with it.
  float x, y, z;
  float nx, ny, nz;
  D3DCOLOR diffuse;
  D3DCOLOR specular;
  float t0[4];
  float t1[4];
};
static_assert(sizeof(PrimVertex) == 64, "a primitive vertex is 64 bytes");
// The two TEXCOORDSIZE4 flags are needed because an FVF texture set is two floats by default;
// without them the code would describe a 48-byte vertex and no longer match the struct.
const DWORD kPrimFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 |
                       D3DFVF_TEXCOORDSIZE4(0) | D3DFVF_TEXCOORDSIZE4(1);

// Screen-space vertex (28 bytes).
struct ScreenVertex {
  // Having rhw makes these vertices already transformed: x and y are pixels, and the world, view
  // and projection matrices do not move them.
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28, "a screen vertex is 28 bytes");
const DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

const float kUnitBoxCorners[8][3] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
                                      {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
// Two triangles per face, all wound the same way: the cross product of a triangle's first two
// edges points into the box. A triangle with the opposite order would be treated differently from
// its neighbours under D3DCULL_CCW.
const WORD kUnitBoxIndices[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                  2, 3, 7, 2, 7, 6, 0, 7, 3, 0, 4, 7, 1, 2, 6, 1, 6, 5};
const D3DCOLOR kBoxColour = 0xFF00FFFF;

// The debug sphere of slot 0.
const float kSphereRadius = 3.0f;
// The rings exclude the two poles, so 30 rings divide the half circle into 31 bands, which is
// where the ring step of pi / 31 comes from. Changing a count here requires recomputing the
// matching step constant by hand.
const int kSphereRings = 30;
const int kSphereSegments = 30;
const float kSphereRingStep = 0.1013417f;    // pi / 31
const float kSphereSegmentStep = 0.2094395f; // 2 pi / 30
// Vertex numbers are stored as 16-bit indices, so this total has to stay within the range of a
// WORD.
const int kSphereVertices = 2 + kSphereRings * kSphereSegments;            // 902
const int kSphereIndices = 3 * (2 * kSphereSegments + 2 * (kSphereRings - 1) * kSphereSegments); // 5400

// The shared buffers of the primitives, made on first use with the renderer's device and
// released by Cleanup.
struct SharedPrimBuffers {
  // A null pointer means "not made yet". The buffers live in D3DPOOL_DEFAULT, so they are bound to
  // one device and have to be gone before that device is reset or released.
  IDirect3DVertexBuffer8* line;
  IDirect3DVertexBuffer8* boxVB;
  IDirect3DIndexBuffer8* boxIB;
  IDirect3DVertexBuffer8* sliceVB;
  IDirect3DIndexBuffer8* sliceIB;
  IDirect3DVertexBuffer8* quadVB;
  IDirect3DIndexBuffer8* quadIB;
  IDirect3DVertexBuffer8* selectVB;
  IDirect3DVertexBuffer8* screenVB;
};
SharedPrimBuffers g_Prims = {};

// The pointer is taken by reference and cleared, so a null buffer or a second release does
// nothing, and the code that makes buffers on demand sees that a new one is needed.
template <class T>
void ReleaseBuffer(T*& buffer)
{
  if (buffer)
    buffer->Release();
  buffer = nullptr;
}

// Copies `size` bytes into the start of the buffer, which must be at least that large. It returns
// false without having written anything when the lock fails, and leaves the decision about the
// buffer to the caller.
bool FillBuffer(IDirect3DVertexBuffer8* vb, const void* data, UINT size)
{
  BYTE* p = nullptr;
  if (FAILED(vb->Lock(0, size, &p, 0)) || !p)
    return false;
  std::memcpy(p, data, size);
  vb->Unlock();
  return true;
}

bool FillBuffer(IDirect3DIndexBuffer8* ib, const void* data, UINT size)
{
  BYTE* p = nullptr;
  if (FAILED(ib->Lock(0, size, &p, 0)) || !p)
    return false;
  std::memcpy(p, data, size);
  ib->Unlock();
  return true;
}

// A static vertex buffer with its contents, or null (nothing kept) when it cannot be made.
IDirect3DVertexBuffer8* MakeVertexBuffer(IDirect3DDevice8* device, const void* data, UINT size, DWORD fvf)
{
  IDirect3DVertexBuffer8* vb = nullptr;
  if (FAILED(device->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT, &vb)) || !vb)
    return nullptr;
  // A buffer that could not be filled is released here, which also sets vb to null, so the return
  // below reports the failure and a caller never receives a buffer with undefined contents.
  if (!FillBuffer(vb, data, size))
    ReleaseBuffer(vb);
  return vb;
}

// The count is in indices, not bytes: 36 indices become a buffer of 72 bytes.
IDirect3DIndexBuffer8* MakeIndexBuffer(IDirect3DDevice8* device, const WORD* indices, UINT count)
{
  IDirect3DIndexBuffer8* ib = nullptr;
  const UINT size = count * UINT(sizeof(WORD));
  if (FAILED(device->CreateIndexBuffer(size, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib)) || !ib)
    return nullptr;
  if (!FillBuffer(ib, indices, size))
    ReleaseBuffer(ib);
  return ib;
}

// Unlike the static buffers, this one is returned empty. The dynamic usage is required for the
// D3DLOCK_DISCARD locks with which RenderLine and RenderScreenQuad rewrite it at each call.
IDirect3DVertexBuffer8* MakeDynamicBuffer(IDirect3DDevice8* device, UINT size, DWORD fvf)
{
  IDirect3DVertexBuffer8* vb = nullptr;
  if (FAILED(device->CreateVertexBuffer(size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT, &vb)))
    return nullptr;
  return vb;
}

// The unit box into a vertex and an index buffer; both or neither exist afterwards.
bool EnsureUnitBox(IDirect3DDevice8* device, IDirect3DVertexBuffer8*& vb, IDirect3DIndexBuffer8*& ib)
{
  if (vb && ib)
    return true;
  ColouredVertex vertices[8];
  for (int i = 0; i < 8; ++i)
    vertices[i] = {kUnitBoxCorners[i][0], kUnitBoxCorners[i][1], kUnitBoxCorners[i][2], kBoxColour};
  // Each half is made only when it is missing, so a call after a partial failure retries just that
  // half. The caller may draw only when the result is true.
  if (!vb)
    vb = MakeVertexBuffer(device, vertices, sizeof(vertices), kColouredFvf);
  if (!ib)
    ib = MakeIndexBuffer(device, kUnitBoxIndices, 36);
  return vb && ib;
}

// Twelve lines between the unit box's corners, four along each axis, each running from
// transparent at the axis's negative end to opaque at its positive end, red along x, green
// along y, blue along z.
bool EnsureSelectCube(IDirect3DDevice8* device)
{
  if (g_Prims.selectVB)
    return true;
  ColouredVertex v[24];
  int n = 0;
  // These values carry no alpha, which makes them the transparent ends as they stand; the opaque
  // end adds 0xFF000000.
  const D3DCOLOR rgb[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  for (int axis = 0; axis < 3; ++axis) {
    // a and b are the two other axes, and the two bits of k choose their signs, giving the four
    // parallel edges. For axis 1 and k = 1, a is z and b is x, so the line runs from (-1, -1, 1)
    // to (-1, 1, 1).
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    for (int k = 0; k < 4; ++k) {
      float p[3];
      p[a] = (k & 1) ? 1.0f : -1.0f;
      p[b] = (k & 2) ? 1.0f : -1.0f;
      p[axis] = -1.0f;
      v[n++] = {p[0], p[1], p[2], rgb[axis]};
      p[axis] = 1.0f;
      v[n++] = {p[0], p[1], p[2], 0xFF000000u | rgb[axis]};
    }
  }
  g_Prims.selectVB = MakeVertexBuffer(device, v, sizeof(v), kColouredFvf);
  return g_Prims.selectVB != nullptr;
}

bool EnsureQuad(IDirect3DDevice8* device)
{
  if (g_Prims.quadVB && g_Prims.quadIB)
    return true;
  // The quad lies at z = 1, not at the origin, so scaling moves it as well: size (2, 3, 1) at
  // position (0, 0, 5) spans x from -2 to 2 and y from -3 to 3 in the plane z = 6.
  const float corners[4][3] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
  const float uv[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  PrimVertex v[4];
  std::memset(v, 0, sizeof(v));
  for (int i = 0; i < 4; ++i) {
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    v[i].z = corners[i][2];
    v[i].ny = 1.0f;
    v[i].diffuse = kBoxColour;
    v[i].t0[0] = uv[i][0];
    v[i].t0[1] = uv[i][1];
  }
  const WORD indices[6] = {0, 2, 1, 0, 3, 2};
  if (!g_Prims.quadVB)
    g_Prims.quadVB = MakeVertexBuffer(device, v, sizeof(v), kPrimFvf);
  if (!g_Prims.quadIB)
    g_Prims.quadIB = MakeIndexBuffer(device, indices, 6);
  return g_Prims.quadVB && g_Prims.quadIB;
}

// Stage states persist on the device between draws, so all six are written together and nothing
// from an earlier material remains in the stage. With SELECTARG1 the second argument has no
// effect.
void SetStage(IDirect3DDevice8* d, DWORD stage, DWORD colorOp, DWORD colorArg1, DWORD colorArg2, DWORD alphaOp,
              DWORD alphaArg1, DWORD alphaArg2)
{
  d->SetTextureStageState(stage, D3DTSS_COLOROP, colorOp);
  d->SetTextureStageState(stage, D3DTSS_COLORARG1, colorArg1);
  d->SetTextureStageState(stage, D3DTSS_COLORARG2, colorArg2);
  d->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alphaArg1);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alphaArg2);
}

// Disabling a stage's colour operation ends the texture cascade there, so the later stages need no
// reset of their own.
void DisableStage(IDirect3DDevice8* d, DWORD stage)
{
  d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// A matrix scaling by `size` and moving to `pos`.
Matrix44 ScaleAt(const Vector3& size, const Vector3& pos)
{
  // Scale goes on the diagonal and the position into row 3, the row-vector layout of Direct3D.
  // With size (2, 3, 4) and position (10, 0, 0), the corner (1, 1, 1) lands at (12, 3, 4).
  Matrix44 m;
  m.Identity();
  m.m[0][0] = size.x;
  m.m[1][1] = size.y;
  m.m[2][2] = size.z;
  m.SetVector(pos, 3);
  return m;
}

// Expects 0..1 and truncates, so 0.5 gives 127 and 1.0 gives 255. The mask keeps a larger value
// out of the neighbouring channels but wraps instead of clamping: 1.01 gives 257, which becomes 1.
int ColourByte(float value) { return int(value * 255.0f) & 0xFF; }

// The sphere of slot 0: vertices and indices.
void BuildSphere(PrimVertex* v, WORD* indices)
{
  // The caller's arrays must hold kSphereVertices and kSphereIndices elements. Clearing first
  // matters because put leaves the second texture set and the last two floats of the first one
  // unwritten.
  std::memset(v, 0, sizeof(PrimVertex) * kSphereVertices);
  auto put = [](PrimVertex& out, float x, float y, float z, float nx, float ny, float nz, float u, float w) {
    out.x = x;
    out.y = y;
    out.z = z;
    out.nx = nx;
    out.ny = ny;
    out.nz = nz;
    out.diffuse = 0xFFFFFFFF;
    out.specular = 0xFFFFFFFF;
    out.t0[0] = u;
    out.t0[1] = w;
  };
  put(v[0], 0.0f, kSphereRadius, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f);
  for (int r = 1; r <= kSphereRings; ++r) {
    // phi is measured from the top pole. Ring 1 lies one step below it at about 0.101, and ring 30
    // one step above the bottom pole at about 3.040, so no ring collapses into a pole.
    const float phi = float(r) * kSphereRingStep;
    for (int j = 0; j < kSphereSegments; ++j) {
      const float theta = float(j) * kSphereSegmentStep;
      Vector3 p(std::cos(theta) * kSphereRadius * std::sin(phi), kSphereRadius * std::cos(phi),
                std::sin(theta) * kSphereRadius * std::sin(phi));
      Vector3 n = p;
      n.Normalize();
      // Ring vertices follow the top pole row by row: ring 2, segment 5 is vertex 1 + 30 + 5 = 36.
      // The texture coordinates project the normal straight down the y axis, mapping -1..1 to
      // 0..1, so the upper and lower halves show the same part of the texture.
      put(v[1 + (r - 1) * kSphereSegments + j], p.x, p.y, p.z, n.x, n.y, n.z, (n.x + 1.0f) * 0.5f,
          (n.z + 1.0f) * 0.5f);
    }
  }
  const int bottom = kSphereVertices - 1;
  put(v[bottom], 0.0f, -kSphereRadius, 0.0f, 0.0f, -1.0f, 0.0f, 0.5f, 0.5f);

  // Front faces wind as the unit box's do.
  auto ring = [](int r, int j) { return WORD(1 + (r - 1) * kSphereSegments + (j % kSphereSegments)); };
  // ring wraps the segment number, so ring(1, 30) is vertex 1 again and the last triangle closes
  // on the first. No duplicate seam column is needed, because the texture coordinates come from
  // the normal and do not jump there.
  int n = 0;
  for (int j = 0; j < kSphereSegments; ++j) {
    indices[n++] = 0;
    indices[n++] = ring(1, j);
    indices[n++] = ring(1, j + 1);
  }
  // The 30 rings leave 29 bands of 30 quads, two triangles each, for 5220 indices; the two caps
  // add 90 each, which fills the 5400 exactly. Both triangles of a quad share the diagonal from u0
  // to l1.
  for (int r = 1; r < kSphereRings; ++r)
    for (int j = 0; j < kSphereSegments; ++j) {
      const WORD u0 = ring(r, j), u1 = ring(r, j + 1), l0 = ring(r + 1, j), l1 = ring(r + 1, j + 1);
      indices[n++] = u0;
      indices[n++] = l0;
      indices[n++] = l1;
      indices[n++] = u0;
      indices[n++] = l1;
      indices[n++] = u1;
    }
  // In the bottom cap the pole stands between the two ring vertices, not before them as in the top
  // cap. This keeps the winding the same now that the pole lies below the ring.
  for (int j = 0; j < kSphereSegments; ++j) {
    indices[n++] = ring(kSphereRings, j);
    indices[n++] = WORD(bottom);
    indices[n++] = ring(kSphereRings, j + 1);
  }
}

} // namespace

// Material 0 made ready for a coloured primitive and applied.
static MaterialD3D* ApplyScratchColour(RenderD3D& render, MaterialManagerD3D* manager, const float* colour,
                                       bool setOpacity)
{
  // Returns null when there is no material 0, and the callers then give up their draw. They set
  // shaders, streams and their own stage states after this call, so those override whatever the
  // material applied.
  MaterialD3D* m0 = manager ? manager->GetMaterialIndex(0) : nullptr;
  if (!m0)
    return nullptr;
  float black[3] = {0.0f, 0.0f, 0.0f};
  float rgb[3] = {colour ? colour[0] : 1.0f, colour ? colour[1] : 1.0f, colour ? colour[2] : 1.0f};
  m0->SetColor(0, black, MaterialD3D::COLOR_DIFFUSE);
  m0->SetColor(0, black, MaterialD3D::COLOR_AMBIENT);
  m0->SetColor(0, rgb, MaterialD3D::COLOR_EMISSIVE);
  // The fourth float of the colour is read only with setOpacity, so a caller that passes false may
  // supply three floats. Material 0 then keeps the opacity that an earlier call gave it. A null
  // colour means opaque white.
  if (setOpacity)
    m0->SetLevel(0, colour ? colour[3] : 1.0f, MaterialD3D::LEVEL_OPACITY);
  // Compiling has to come after the values are set and before pass 0 is applied, otherwise the
  // draw would go out with the previous primitive's colour.
  manager->CompileMaterial(m0, &render, Render3D::m_RenderType);
  m0->Render(0, nullptr, 1.0f);
  return m0;
}

void RenderD3D::SetupPrimitives()
{
  if (!m_Device)
    return;
  // This puts the sun into device light 0 with the direction held at the time of the call. It
  // stays enabled until the next ResetLights, which switches off device lights 0 to 7.
  D3DLIGHT8 light;
  std::memset(&light, 0, sizeof(light));
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  light.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  light.Direction = m_vSunDir;
  light.Range = 100000.0f;
  m_Device->SetLight(0, &light);
  m_Device->LightEnable(0, TRUE);
  m_Device->SetRenderState(D3DRS_LIGHTING, TRUE);
  m_Device->SetRenderState(D3DRS_ZENABLE, TRUE);
  m_Device->SetRenderState(D3DRS_AMBIENT, 0x202020);

  // Slot 0: the sphere. A second set-up replaces the buffers of the first.
  ReleaseBuffer(m_pPrimVB[0]);
  ReleaseBuffer(m_pPrimIB[0]);
  // The counts stay at zero until both buffers exist, so a failed set-up leaves an empty slot and
  // not counts without data.
  m_nPrimVerts[0] = 0;
  m_nPrimIndices[0] = 0;
  // The arrays are static because they are large for the stack: 57728 bytes of vertices and 10800
  // of indices. They are scratch space, rebuilt by each set-up and copied into the device buffers.
  static PrimVertex vertices[kSphereVertices];
  static WORD indices[kSphereIndices];
  BuildSphere(vertices, indices);
  m_pPrimVB[0] = MakeVertexBuffer(m_Device, vertices, sizeof(vertices), kPrimFvf);
  m_pPrimIB[0] = MakeIndexBuffer(m_Device, indices, kSphereIndices);
  if (m_pPrimVB[0] && m_pPrimIB[0]) {
    m_nPrimVerts[0] = kSphereVertices;
    m_nPrimIndices[0] = kSphereIndices;
  } else {
    // One buffer without the other is of no use, so both are dropped. RenderPrimitive takes the
    // null vertex buffer as the sign of an empty slot.
    ReleaseBuffer(m_pPrimVB[0]);
    ReleaseBuffer(m_pPrimIB[0]);
  }
}

// Seam: slot 1 is built from the editable model's animated vertices and material groups,
// which come with the editable model's code; until then only the model is remembered and
// slot 1 stays empty, so RenderPrimitive draws nothing for it.
void RenderD3D::SetCustomPrim(Model* model, bool) { m_pCustomModel = model; }

void RenderD3D::RenderPrimitive(int index, Matrix44& world, int wireOverlay, int markerTriangle)
{
  (void)markerTriangle; // the markers belong to the editable model (slot 1), see SetCustomPrim
  // The range test must come before the slot array is read. An empty slot is not a fault: the call
  // returns without a log line.
  if (!m_Device || index < 0 || index >= NUM_PRIM_SLOTS || !m_pPrimVB[index])
    return;
  MaterialD3D* m0 = m_pMaterialManager ? m_pMaterialManager->GetMaterialIndex(0) : nullptr;
  if (!m0)
    return;
  m0->Render(0, nullptr, 1.0f);

  // The slot's material groups: the editable model's for slot 1, else one group of the
  // slot's own indices drawn with material 0.
  CUSTOM_GROUP single = {m0, m_pPrimIB[index], m_nPrimIndices[index]};
  const CUSTOM_GROUP* groups = &single;
  int groupCount = 1;
  // Custom groups bring their own index buffers and materials, but all of them index the slot's
  // single vertex buffer.
  if (index == 1 && m_nCustomGroups > 0) {
    groups = m_CustomGroups;
    groupCount = m_nCustomGroups;
  }
  for (int g = 0; g < groupCount; ++g) {
    const CUSTOM_GROUP& group = groups[g];
    // An incomplete group is passed over without ending the loop, so the remaining groups are
    // still drawn.
    if (!group.indexBuffer || group.indexCount < 1 || !group.material)
      continue;
    MaterialD3D* material = group.material;
    material->Render(0, nullptr, 1.0f);
    // The material yields the address of an entry in the shader handle table, so the pointer may
    // be valid while the handle in it is still 0. Both are tested, and without a created shader
    // the fixed-function path below is used.
    DWORD* vs = material->GetVShader(0);
    if (vs && *vs) {
      SetShaderMatrices(world);
      const float bump[4] = {0.0f, 0.0f, 0.0f, material->GetCurValues().bumpScale};
      const float sun[4] = {m_fSunClr[0], m_fSunClr[1], m_fSunClr[2], 1.0f};
      // The light direction is fixed at (0, 0.707, 0.707) here and does not come from m_vSunDir;
      // only the colour is that of the scene's sun.
      Vector3 toSun(0.0f, 1.0f, 1.0f);
      toSun.Normalize();
      const float dir[4] = {toSun.x, toSun.y, toSun.z, 0.0f};
      m_Device->SetVertexShaderConstant(VC_BUMP_SCALE, bump, 1);
      m_Device->SetVertexShaderConstant(VC_LIGHT_COLOR, sun, 1);
      m_Device->SetVertexShaderConstant(VC_SUN_VECTOR, dir, 1);
      m_Device->SetVertexShader(*vs);
    } else {
      m_Device->SetTransform(D3DTS_WORLD, &world);
      m_Device->SetVertexShader(kPrimFvf);
    }
    DWORD* ps = material->GetPShader(0);
    m_Device->SetPixelShader(ps ? *ps : 0);
    m_Device->SetIndices(group.indexBuffer, 0);
    // The bump-basis vertices are 4 bytes longer, so buffer and stride have to be switched
    // together. They are used only when the material has a bump texture and the slot has such a
    // buffer.
    const bool basis = m_pPrimBasisVB[index] && material->GetCurValues().textures[MaterialD3D::SLOT_BUMP];
    m_Device->SetStreamSource(0, basis ? m_pPrimBasisVB[index] : m_pPrimVB[index], basis ? 68 : 64);
    const UINT triangles = UINT(group.indexCount / 3);
    if (FAILED(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(m_nPrimVerts[index]), 0, triangles))) {
      ZRN_RENDER_FAULT(LOG_MODEL, "Draw IP FAILED");
      continue;
    }
    // The overlay draws the same triangles again as white lines, with the shader, stream and
    // indices still bound, so it follows the same transform. The z bias lifts the lines in front
    // of the faces they coincide with. Bias and fill mode are put back afterwards; the blend,
    // alpha-test and stage settings are not, and the next material has to apply its own.
    if (wireOverlay) {
      m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
      m_Device->SetRenderState(D3DRS_ZBIAS, 2);
      m_Device->SetTexture(0, nullptr);
      m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      m_Device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
      m_Device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00FFFFFF);
      m_Device->SetPixelShader(0);
      SetStage(m_Device, 0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR,
               D3DTA_CURRENT);
      DisableStage(m_Device, 1);
      if (FAILED(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(m_nPrimVerts[index]), 0, triangles)))
        ZRN_RENDER_FAULT(LOG_MODEL, "Draw IP FAILED");
      m_Device->SetRenderState(D3DRS_ZBIAS, 0);
      m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    }
  }
  // The device holds a reference to the buffers bound to it, so unbinding lets a later release of
  // the slot really free them.
  m_Device->SetStreamSource(0, nullptr, 0);
  m_Device->SetIndices(nullptr, 0);
}

void RenderD3D::RenderCube(Vector3& size, Vector3& pos, float* colour, void* blend, int wire)
{
  if (!m_Device || !EnsureUnitBox(m_Device, g_Prims.boxVB, g_Prims.boxIB))
    return;
  Matrix44 world = ScaleAt(size, pos);
  m_Device->SetTransform(D3DTS_WORLD, &world);
  MaterialD3D* m0 = m_pMaterialManager ? m_pMaterialManager->GetMaterialIndex(0) : nullptr;
  // The blend is written before ApplyScratchColour so that the recompile there takes it in. It
  // stays in material 0 after the call; null keeps the blend that is already set, which
  // RenderLight relies on.
  if (m0 && blend)
    m0->SetBlend(*static_cast<MaterialD3D::BLEND*>(blend));
  if (!ApplyScratchColour(*this, m_pMaterialManager, colour, true))
    return;
  m_Device->SetVertexShader(kColouredFvf);
  m_Device->SetPixelShader(0);
  m_Device->SetStreamSource(0, g_Prims.boxVB, sizeof(ColouredVertex));
  m_Device->SetIndices(g_Prims.boxIB, 0);
  // Wireframe needs both the caller's request and fill mode 0. Culling is turned off with it so
  // that the edges on the far side show too.
  const bool wireframe = m_FillMode == 0 && wire;
  if (wireframe) {
    m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  if (FAILED(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 12)))
    ZRN_RENDER_FAULT(LOG_MODEL, "Draw IP FAILED");
  if (wireframe) {
    m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  }
}

void RenderD3D::ShowCube(int show, Vector3* size, Vector3* pos, float* colour)
{
  m_bShowCube = show;
  if (!show)
    return;
  // A null size or position keeps the previous value, while a null colour resets to opaque red. A
  // given colour must have four floats. Hiding the box returns earlier and leaves its stored
  // values alone.
  if (size)
    m_vCubeSize = *size;
  if (pos)
    m_vCubePos = *pos;
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(m_fCubeClr, colour ? colour : red, sizeof(m_fCubeClr));
}

void RenderD3D::RenderCubeSlice(Vector3&, Vector3&)
{
  if (!m_Device || !EnsureUnitBox(m_Device, g_Prims.sliceVB, g_Prims.sliceIB))
    return;
  m_Device->SetVertexShader(kColouredFvf);
  m_Device->SetStreamSource(0, g_Prims.sliceVB, sizeof(ColouredVertex));
  m_Device->SetIndices(g_Prims.sliceIB, 0);
  if (FAILED(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 12)))
    ZRN_RENDER_FAULT(LOG_MODEL, "Draw IP FAILED");
}

void RenderD3D::RenderSphere(Vector3& centre, float radius, int)
{
  ModelManagerD3D* models = GetModelManager();
  char name[] = "sphere";
  ModelD3D* sphere = models ? models->GetModel(name) : nullptr;
  if (!sphere || !m_Device)
    return;
  // The radius scales the model named "sphere", so the drawn radius equals it only if that model
  // has a radius of 1. Without the model nothing is drawn.
  Matrix44 world = ScaleAt(Vector3(radius, radius, radius), centre);
  if (m_FillMode == 0)
    m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  RenderObject(sphere, world, true, 0, nullptr, 1.0f);
  m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

void RenderD3D::RenderLight(Vector3& pos, float* colour)
{
  MaterialD3D* m0 = m_pMaterialManager ? m_pMaterialManager->GetMaterialIndex(0) : nullptr;
  if (!m_Device || !m0)
    return;
  m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  m_Device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  MaterialD3D::BLEND additive = {1, MaterialD3D::BLEND_TYPE_BLENDED, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD};
  // The blend goes into material 0 as well as the device, because each RenderCube below recompiles
  // and applies that material. The cubes have edges of 1 and 2 units, and where they overlap their
  // colours add up to a brighter core. The colour needs four floats, since RenderCube reads the
  // opacity.
  m0->SetBlend(additive);
  Vector3 inner(0.5f, 0.5f, 0.5f), outer(1.0f, 1.0f, 1.0f);
  RenderCube(inner, pos, colour, nullptr, 0);
  RenderCube(outer, pos, colour, nullptr, 0);
  m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  MaterialD3D::BLEND opaque = m0->GetBlend();
  // Only the enable flag is cleared; the additive factors remain in the material's blend.
  opaque.enable = 0;
  m0->SetBlend(opaque);
}

void RenderD3D::RenderLine(Vector3& from, Vector3& to, float* colour)
{
  if (!m_Device)
    return;
  if (!g_Prims.line)
    g_Prims.line = MakeDynamicBuffer(m_Device, 2 * sizeof(ColouredVertex), kColouredFvf);
  if (!g_Prims.line)
    return;
  Matrix44 identity;
  identity.Identity();
  m_Device->SetTransform(D3DTS_WORLD, &identity);
  // Packs an opaque ARGB colour whatever the caller's alpha: (1, 0.5, 0) becomes 0xFFFF7F00.
  const D3DCOLOR c = colour ? D3DCOLOR(0xFF000000u | ColourByte(colour[0]) << 16 | ColourByte(colour[1]) << 8 |
                                       ColourByte(colour[2]))
                            : 0xFFFFFFFFu;
  BYTE* p = nullptr;
  // Discarding hands out fresh memory, so several lines in one frame can reuse this buffer without
  // overwriting one the card has yet to draw. A size of 0 locks the whole buffer.
  if (FAILED(g_Prims.line->Lock(0, 0, &p, D3DLOCK_DISCARD)) || !p)
    return;
  ColouredVertex* v = reinterpret_cast<ColouredVertex*>(p);
  v[0] = {from.x, from.y, from.z, c};
  v[1] = {to.x, to.y, to.z, c};
  g_Prims.line->Unlock();
  if (!ApplyScratchColour(*this, m_pMaterialManager, colour, false))
    return;
  m_Device->SetVertexShader(kColouredFvf);
  m_Device->SetPixelShader(0);
  m_Device->SetStreamSource(0, g_Prims.line, sizeof(ColouredVertex));
  if (FAILED(m_Device->DrawPrimitive(D3DPT_LINELIST, 0, 1)))
    ZRN_RENDER_FAULT(LOG_OBJECT, "Failed DrawPrim");
}

void RenderD3D::RenderSelectCube(Matrix44* world)
{
  if (!m_Device || !world || !EnsureSelectCube(m_Device))
    return;
  m_Device->SetTransform(D3DTS_WORLD, world);
  m_Device->SetPixelShader(0);
  // This shape bypasses material 0. Lighting is switched off below so that the vertex colours
  // reach the stage unchanged, and their alpha drives the blending: halfway along an edge the line
  // is about half transparent.
  SetStage(m_Device, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
           D3DTA_CURRENT);
  DisableStage(m_Device, 1);
  m_Device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_Device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  m_Device->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_Device->SetVertexShader(kColouredFvf);
  m_Device->SetStreamSource(0, g_Prims.selectVB, sizeof(ColouredVertex));
  if (FAILED(m_Device->DrawPrimitive(D3DPT_LINELIST, 0, 12)))
    ZRN_RENDER_FAULT(LOG_OBJECT, "Failed DrawPrim");
  // These are fixed values that the other primitives expect, not the states found on entry.
  // Without lighting and the material colour source, the emissive colour of material 0 would no
  // longer show.
  m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  m_Device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  m_Device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void RenderD3D::RenderQuad(Vector3& size, Vector3& pos, float* colour, void* texture, float alpha,
                           void* texMatrix, int)
{
  if (!m_Device || !EnsureQuad(m_Device))
    return;
  Matrix44 world = ScaleAt(size, pos);
  m_Device->SetTransform(D3DTS_WORLD, &world);
  if (!ApplyScratchColour(*this, m_pMaterialManager, colour, false))
    return;
  TextureD3D* tex = static_cast<TextureD3D*>(texture);
  if (tex)
    tex->Set(0);
  // The low byte of the fog threshold becomes a grey that stage 0 subtracts from the texture: with
  // a threshold of 60, a texel of 100 leaves 40 and one of 50 leaves black. Since the quad is
  // added to the picture, black parts leave it unchanged.
  const DWORD grey = DWORD(m_FogThreshold & 0xFF);
  m_Device->SetRenderState(D3DRS_TEXTUREFACTOR, DWORD(int(alpha * 255.0f)) << 24 | grey << 16 | grey << 8 | grey);
  m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  m_Device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  m_Device->SetPixelShader(0);
  if (tex) {
    SetStage(m_Device, 0, D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE,
             D3DTA_TFACTOR);
    SetStage(m_Device, 1, D3DTOP_MODULATE2X, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_CURRENT,
             D3DTA_DIFFUSE);
    // The coordinates stored in the vertices are ignored here. They are generated from the
    // camera-space position and run through texMatrix, or the identity when it is null, so the
    // texture is projected onto the quad. The mirror mode covers results outside 0..1.
    m_Device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    m_Device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    Matrix44 identity;
    identity.Identity();
    m_Device->SetTransform(D3DTS_TEXTURE0, texMatrix ? static_cast<D3DMATRIX*>(texMatrix) : &identity);
    m_Device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR);
    m_Device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_MIRROR);
    DisableStage(m_Device, 2);
  } else {
    SetStage(m_Device, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
             D3DTA_CURRENT);
    DisableStage(m_Device, 1);
  }
  m_Device->SetVertexShader(kPrimFvf);
  m_Device->SetStreamSource(0, g_Prims.quadVB, sizeof(PrimVertex));
  m_Device->SetIndices(g_Prims.quadIB, 0);
  if (FAILED(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2)))
    ZRN_RENDER_FAULT(LOG_MODEL, "Draw IP FAILED");
}

void RenderD3D::RenderScreenQuad(float x, float y, float w, float h, void* texture)
{
  if (!m_Device)
    return;
  if (!g_Prims.screenVB)
    g_Prims.screenVB = MakeDynamicBuffer(m_Device, 4 * sizeof(ScreenVertex), kScreenFvf);
  if (!g_Prims.screenVB)
    return;
  D3DVIEWPORT8 vp;
  m_Device->GetViewport(&vp);
  const float W = float(vp.Width), H = float(vp.Height);
  // Position and size use units in which the viewport is 2 wide and 2 high, with (-1, -1) at the
  // top left. On 800 x 600, (-1, -1, 2, 2) covers the whole viewport, and (0, 0, 1, 1) covers x
  // 400 to 800 and y 300 to 600.
  const float x0 = (x + 1.0f) * W * 0.5f, y0 = (y + 1.0f) * H * 0.5f;
  const float x1 = x0 + w * W * 0.5f, y1 = y0 + h * H * 0.5f;
  BYTE* p = nullptr;
  if (FAILED(g_Prims.screenVB->Lock(0, 0, &p, D3DLOCK_DISCARD)) || !p)
    return;
  ScreenVertex* v = reinterpret_cast<ScreenVertex*>(p);
  v[0] = {x0, y0, 0.9f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f};
  v[1] = {x1, y0, 0.9f, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f};
  v[2] = {x0, y1, 0.9f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f};
  v[3] = {x1, y1, 0.9f, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f};
  g_Prims.screenVB->Unlock();

  Matrix44 identity;
  identity.Identity();
  m_Device->SetTransform(D3DTS_WORLD, &identity);
  m_Device->SetTransform(D3DTS_VIEW, &identity);
  m_Device->SetPixelShader(0);
  m_Device->SetIndices(nullptr, 0);
  m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_Device->SetRenderState(D3DRS_ZENABLE, FALSE);

  TextureD3D* tex = static_cast<TextureD3D*>(texture);
  if (!tex && m_pTextureManager)
    tex = m_pTextureManager->GetTexture("white");
  // The colour comes from the texture factor, which SetBlendColor sets and which must therefore be
  // called first. The "white" fallback multiplies it by one; without any texture the factor is
  // used directly. Opacity is taken from the factor in both cases, so the texture's own alpha has
  // no influence.
  if (tex) {
    tex->Set(0);
    m_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  } else {
    m_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  }
  m_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  m_Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  // Texture coordinates as given: a texture transform another primitive left on stage 0
  // must not move the quad's texture.
  m_Device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  m_Device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  DisableStage(m_Device, 1);
  m_Device->SetVertexShader(kScreenFvf);
  m_Device->SetStreamSource(0, g_Prims.screenVB, sizeof(ScreenVertex));
  if (FAILED(m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2)))
    ZRN_RENDER_FAULT(LOG_MODEL, "Draw IP FAILED");
  m_Device->SetTexture(0, nullptr);
  m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  m_Device->SetRenderState(D3DRS_ZENABLE, TRUE);
}

void RenderD3D::SetBlendColor(float r, float g, float b, float a)
{
  if (!m_Device)
    return;
  m_Device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  m_Device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  int alpha = int(a * 255.0f);
  // Alpha is clamped, unlike the colour channels, which ColourByte wraps: 1.5 gives 382 and then
  // 255. Black at 0.5 is stored as 0x7F000000. RenderQuad and the wire overlay also write the
  // texture factor, so this call belongs right before the draw that uses it.
  alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  m_Device->SetRenderState(D3DRS_TEXTUREFACTOR,
                           DWORD(alpha) << 24 | DWORD(ColourByte(r)) << 16 | DWORD(ColourByte(g)) << 8 |
                               DWORD(ColourByte(b)));
}

void RenderD3D::RenderWireMesh(IDirect3DVertexBuffer8* vb, IDirect3DIndexBuffer8* ib, int vertexCount,
                               int triangleCount, int wire)
{
  // The mesh must use the 16-byte ColouredVertex layout and 16-bit triangle-list indices if its
  // buffers are to match the stride and format set below. Its positions are world coordinates, as
  // the world matrix is the identity.
  if (!m_Device || !vb || !ib)
    return;
  Matrix44 identity;
  identity.Identity();
  m_Device->SetTransform(D3DTS_WORLD, &identity);
  m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  // Opaque: the mesh is a solid surface coloured by its vertices.
  const float green[4] = {0.25f, 0.5f, 0.25f, 1.0f};
  if (!ApplyScratchColour(*this, m_pMaterialManager, green, true))
    return;
  // From here the emissive term is read from the vertices, so their colours replace the green just
  // compiled into material 0. It has to be switched back at the end, because the other coloured
  // shapes take their emissive colour from the material.
  m_Device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
  const bool wireframe = m_FillMode == 0 && wire;
  if (wireframe) {
    m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  m_Device->SetVertexShader(kColouredFvf);
  m_Device->SetPixelShader(0);
  m_Device->SetStreamSource(0, vb, sizeof(ColouredVertex));
  m_Device->SetIndices(ib, 0);
  if (FAILED(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertexCount), 0, UINT(triangleCount))))
    ZRN_RENDER_FAULT(LOG_MODEL, "Draw IP FAILED");
  if (wireframe) {
    m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  }
  m_Device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
}

void RenderD3D::ReleaseSharedPrimBuffers()
{
  // Each pointer ends up null, so the next primitive drawn makes its buffers anew with the device
  // of that time.
  ReleaseBuffer(g_Prims.line);
  ReleaseBuffer(g_Prims.boxVB);
  ReleaseBuffer(g_Prims.boxIB);
  // The second box too: it belongs to the device being released.
  ReleaseBuffer(g_Prims.sliceVB);
  ReleaseBuffer(g_Prims.sliceIB);
  ReleaseBuffer(g_Prims.quadVB);
  ReleaseBuffer(g_Prims.quadIB);
  ReleaseBuffer(g_Prims.selectVB);
  ReleaseBuffer(g_Prims.screenVB);
}
