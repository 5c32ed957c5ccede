// RenderD3D: the world passes and the render queue.
//
// Each frame the Direct3D viewport calls SetupRender, PreRenderWorld, RenderWorld (which
// empties the queue and lets the World add one entry per visible model object), RenderQueue
// and PostRenderWorld. The queue is a fixed array of linked records inside the renderer:
// entries draw in the order they were added, each surface with its compiled material
// passes and up to eight gathered local lights. RenderObject draws one model at once,
// outside the queue, by the same steps.
#include "ZRN_RenderD3D.h"

#include "ZRN_MaterialD3D.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_RenderD3DFault.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_World.h"
#include "ZRN_Zarnith.h"

namespace {

// An upper bound for gathering, not for shading. The additive bump passes use up to all eight
// lights, while the vertex-lit shaders take the first MAX_SHADER_LIGHTS of them. The light pointer
// arrays of RenderQueEntry are indexed up to this bound, so they must grow with it.
const int kMaxEntryLights = 8;
// Position (12 bytes), normal (12) and one pair of texture coordinates (8) make the 32 bytes of
// kPlainStride. The format and the stride have to change together.
const DWORD kPlainFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
const UINT kPlainStride = 32;
const UINT kBasisStride = 68;
// The additive light passes use this mask to leave the target's alpha alone, which matters where
// alpha holds the attenuation that the blend is about to read.
const DWORD kWriteRGB = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE;
const DWORD kWriteRGBA = kWriteRGB | D3DCOLORWRITEENABLE_ALPHA;

// An entry asked for while the queue is full is refused; one log line for each run of frames
// that overflow.
bool g_bQueueOverflowThisFrame = false;
bool g_bQueueOverflowReported = false;

void SetVConst(IDirect3DDevice8* device, int reg, float x, float y, float z, float w)
{
  const float v[4] = {x, y, z, w};
  device->SetVertexShaderConstant(DWORD(reg), v, 1);
}

// Positions and colours are passed with w = 1, directions and inverse ranges with w = 0.
void SetVConst(IDirect3DDevice8* device, int reg, const Vector3& v, float w)
{
  SetVConst(device, reg, v.x, v.y, v.z, w);
}

// One model to draw, from a queue entry or from RenderObject.
struct DrawJob {
  ModelD3D* model;
  // The job borrows its pointers and frees none of them, so what they point at must outlive the
  // drawing.
  Matrix44* world;
  MaterialD3D::BLEND* blend;
  float fade;
  TextureD3D* stage0;  // the entry's skin, or RenderObject's override texture
  char variant;
  // Queue entries: gathered lights, the sun's colour on c19, c55 and the per-vertex light
  // constants written. RenderObject: every listed light in two passes, white on c19.
  bool fromQueue;
  // Null for RenderObject, so code that reads lights or streams from it has to test it first.
  const RenderQueEntry* entry; // lights and animation streams (queue only)
};

// Draws one model for one job and is then thrown away. Draw binds the vertices and walks the
// surfaces. DrawSurface sends each one either to DrawBump, which adds separate light passes, or to
// DrawPasses, which runs the material's own passes. The two flags keep constants that hold for the
// whole model from being written again for each surface.
class ModelDrawer {
public:
  ModelDrawer(RenderD3D& render, const DrawJob& job)
    : r(render), d(RenderD3D::m_Device), job(job), vertexCount(0), sharedWritten(false),
      lightsWritten(false)
  {
  }

  // False when drawing stopped at a failure.
  bool Draw();

private:
  bool DrawSurface(int surface);
  bool DrawBump(MaterialD3D* material, int indexCount);
  bool DrawBumpLightsQueued(MaterialD3D* material, int indexCount);
  bool DrawBumpLightsAll(MaterialD3D* material, int indexCount);
  bool DrawPasses(MaterialD3D* material, int indexCount);
  bool SetShaders(DWORD* vertexShader, DWORD* pixelShader);
  bool DrawIndexed(int indexCount);
  void SetAmbientTerm(MaterialD3D* material);
  void BindLightTextures(MaterialD3D* material);
  void WriteVertexLights();
  Vector3 LightColour() const;

  RenderD3D& r;
  IDirect3DDevice8* d;
  // A reference, not a copy: the caller's DrawJob must stay alive until Draw returns.
  const DrawJob& job;
  // Filled in by Draw together with the vertex buffer and then used by each indexed draw call, so
  // DrawIndexed must not run before that.
  int vertexCount;
  // Shared by DrawBump and DrawPasses: whichever comes first for this model writes the matrices
  // and the sun constants. Code that overwrites one of these registers must put the value back,
  // because later surfaces do not write it again.
  bool sharedWritten;
  bool lightsWritten;
};

Vector3 ModelDrawer::LightColour() const
{
  if (!job.fromQueue)
    return Vector3(1.0f, 1.0f, 1.0f);
  float cr = 1.0f, cg = 1.0f, cb = 1.0f;
  r.GetSunClr(cr, cg, cb);
  return Vector3(cr, cg, cb);
}

bool ModelDrawer::Draw()
{
  ModelD3D* model = job.model;
  d->SetTransform(D3DTS_WORLD, job.world);
  IDirect3DVertexBuffer8* vb = model->GetVertexBuffer(0, vertexCount);
  // The stride must match the layout the vertex buffer was built with, and the model's basis flag
  // tells the two layouts apart.
  const UINT stride = model->IsFlagSet(ZRN_MF_BASIS) ? kBasisStride : kPlainStride;
  if (!vb || FAILED(d->SetStreamSource(0, vb, stride))) {
    ZRN_RENDER_FAULT(LOG_MODEL, "SetStreamSource() FAILED");
    return false;
  }
  const RenderQueEntry* e = job.entry;
  // Tweened models read two more vertex streams beside stream 0. They stay bound after this
  // method, and RenderQueueEntry unbinds them once the model is done.
  if (e && e->m_bAnimated) {
    d->SetVertexShaderConstant(RenderD3D::VC_TWEEN, e->m_fTween, 1);
    d->SetStreamSource(1, static_cast<IDirect3DVertexBuffer8*>(e->m_pStream1), UINT(e->m_nStride));
    d->SetStreamSource(2, static_cast<IDirect3DVertexBuffer8*>(e->m_pStream2), UINT(e->m_nStride));
  }
  // The light passes of the model drawn before may have left a narrower write mask, and
  // RenderQueue itself starts with colour only, so the mask is set again for each model.
  d->SetRenderState(D3DRS_COLORWRITEENABLE, kWriteRGBA);
  const int surfaces = model->GetNSurf(0);
  for (int s = 0; s < surfaces; ++s)
    if (!DrawSurface(s))
      return false;
  return true;
}

bool ModelDrawer::DrawSurface(int surface)
{
  int indexCount = 0;
  IDirect3DIndexBuffer8* ib = job.model->GetIndexBuffer(0, surface, indexCount);
  // An empty surface counts as drawn, so the surfaces after it still get their turn.
  if (indexCount < 1)
    return true;
  if (!ib || FAILED(d->SetIndices(ib, 0))) {
    ZRN_RENDER_FAULT(LOG_MODEL, "SetIndices() FAILED");
    return false;
  }
  MaterialD3D* material = job.model->GetMaterial(0, surface);
  // A missing material costs just this surface: true lets Draw go on, while the index buffer
  // failure above ends the whole model.
  if (!material) {
    ZRN_RENDER_FAULT(LOG_MODEL, "GetMaterial() FAILED");
    return true;
  }
  // Both shaders of pass 0 are needed for the bump path. A material with one of them, or with
  // neither, goes through DrawPasses, which chooses the vertex and the pixel side separately.
  if (material->GetPShader(0) && material->GetVShader(0))
    return DrawBump(material, indexCount);
  return DrawPasses(material, indexCount);
}

// A null vertex shader handle is a failure, but a null pixel shader handle is allowed and selects
// the fixed-function texture stages.
bool ModelDrawer::SetShaders(DWORD* vertexShader, DWORD* pixelShader)
{
  if (!vertexShader || FAILED(d->SetVertexShader(*vertexShader))) {
    ZRN_RENDER_FAULT(LOG_MODEL, "SetVertexShader(): FAILED!");
    return false;
  }
  d->SetPixelShader(pixelShader ? *pixelShader : 0);
  return true;
}

bool ModelDrawer::DrawIndexed(int indexCount)
{
  // The call wants triangles, not indices: 36 indices give 12 triangles, and a remainder below
  // three is dropped by the integer division.
  if (FAILED(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertexCount), 0, UINT(indexCount / 3)))) {
    ZRN_RENDER_FAULT(LOG_MODEL, "Draw IP FAILED");
    return false;
  }
  return true;
}

// Pixel-shader c3: material ambient times the scene's ambient plus material emissive.
void ModelDrawer::SetAmbientTerm(MaterialD3D* material)
{
  const MaterialD3D::FRAME& cur = material->GetCurValues();
  float ar = 0.0f, ag = 0.0f, ab = 0.0f;
  r.GetAmbient(ar, ag, ab);
  // For example, a material ambient of 0.5 under a scene ambient of 0.4 with an emissive of 0.1
  // gives 0.5 * 0.4 + 0.1 = 0.3 in that channel.
  const float c3[4] = {cur.ambient[0] * ar + cur.emissive[0], cur.ambient[1] * ag + cur.emissive[1],
                       cur.ambient[2] * ab + cur.emissive[2], 0.0f};
  d->SetPixelShaderConstant(RenderD3D::PC_AMBIENT, c3, 1);
}

// Stages of an additive light pass: base (or the entry's own texture) and bump map, wrapped.
void ModelDrawer::BindLightTextures(MaterialD3D* material)
{
  for (DWORD stage = 0; stage < 2; ++stage) {
    d->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  }
  TextureD3D* base = job.stage0 ? job.stage0 : material->GetCurValues().textures[MaterialD3D::SLOT_BASE];
  TextureD3D* bump = material->GetCurValues().textures[MaterialD3D::SLOT_BUMP];
  if (base)
    base->Set(0);
  else
    d->SetTexture(0, nullptr);
  if (bump)
    bump->Set(1);
  else
    d->SetTexture(1, nullptr);
  // The base pass has already put the ambient term into the target. Leaving it set here would add
  // it once more for each light. DrawBump writes the real term again for the next surface.
  const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  d->SetPixelShaderConstant(RenderD3D::PC_AMBIENT, zero, 1);
}

bool ModelDrawer::DrawBump(MaterialD3D* material, int indexCount)
{
  material->Render(0, job.blend, job.fade);
  // These values depend on the model and the sun, not on the surface, so the first surface writes
  // them for the rest.
  if (!sharedWritten) {
    sharedWritten = true;
    r.SetShaderMatrices(*job.world);
    SetVConst(d, RenderD3D::VC_LIGHT_COLOR, LightColour(), 1.0f);
    SetVConst(d, RenderD3D::VC_SUN_VECTOR, -r.GetSunDir(), 0.0f);
    if (job.fromQueue)
      SetVConst(d, RenderD3D::VC_SPEC_POWER, 8.0f, 8.0f, 8.0f, 8.0f);
  }
  // The base pass must replace what is in the target. The light passes of the surface before leave
  // blending switched on, and the material's own setup has just run, so it is switched off here,
  // after both.
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  if (!SetShaders(material->GetVShader(0), material->GetPShader(0)))
    return false;
  SetAmbientTerm(material);
  r.BindNormalizerCubemap(2);
  r.BindNormalizerCubemap(3);
  // Bound after material->Render so that the skin or override replaces whatever the material put
  // on stage 0.
  if (job.stage0)
    job.stage0->Set(0);
  if (!DrawIndexed(indexCount))
    return false;
  return job.fromQueue ? DrawBumpLightsQueued(material, indexCount) : DrawBumpLightsAll(material, indexCount);
}

// One additive pass per gathered light with the point-light shaders of pass 1.
bool ModelDrawer::DrawBumpLightsQueued(MaterialD3D* material, int indexCount)
{
  const RenderQueEntry* e = job.entry;
  // A material compiled without point-light shaders (the tweened bump pair) has no light
  // passes.
  if (!e || e->m_nLights <= 0 || !material->GetVShader(1) || !material->GetPShader(1))
    return true;
  // Each additive pass would otherwise add the fog colour to the pixel again, brightening fogged
  // surfaces with every light. The colour is put back after the loop.
  r.BlankFogColor();
  for (int i = 0; i < e->m_nLights; ++i) {
    // The entry holds pointers into the renderer's light list, so the list must not change between
    // GatherEntryLights and this draw.
    SetVConst(d, RenderD3D::VC_LIGHT_POS, *e->m_pLightPos[i], 1.0f);
    SetVConst(d, RenderD3D::VC_LIGHT_INVRANGE, *e->m_pLightInvRange[i], 0.0f);
    SetVConst(d, RenderD3D::VC_LIGHT_COLOR, *e->m_pLightClr[i], 1.0f);
    if (!SetShaders(material->GetVShader(1), material->GetPShader(1)))
      return false;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    // One plus one blending sums the lights: a pixel at 0.3 that receives 0.2 from this light
    // becomes 0.5.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, kWriteRGB);
    BindLightTextures(material);
    if (!DrawIndexed(indexCount))
      return false;
  }
  // The loop used the sun's colour register for the colours of the local lights. As sharedWritten
  // stops DrawBump from writing it again, the next surface would be lit in the last light's colour
  // without this line.
  SetVConst(d, RenderD3D::VC_LIGHT_COLOR, LightColour(), 1.0f);
  r.RestoreFogColor();
  return true;
}

// Every light of the frame's list in two passes: the attenuation of pass 2's shaders into
// the target's alpha, then pass 1's lighting added, weighted by that alpha.
bool ModelDrawer::DrawBumpLightsAll(MaterialD3D* material, int indexCount)
{
  const int n = r.GetNumLocalLights();
  // Both passes of a light are needed, so a material lacking either shader pair keeps its base
  // pass and gets no local lights.
  if (n <= 0 || !material->GetVShader(1) || !material->GetPShader(1) || !material->GetVShader(2) ||
      !material->GetPShader(2))
    return true;
  r.BlankFogColor();
  for (int i = 0; i < n; ++i) {
    const RenderD3D::LOCAL_LIGHT& light = r.GetLocalLight(i);
    // These three constants serve both passes of this light.
    SetVConst(d, RenderD3D::VC_LIGHT_POS, light.pos, 1.0f);
    SetVConst(d, RenderD3D::VC_LIGHT_INVRANGE, light.invRange, 0.0f);
    SetVConst(d, RenderD3D::VC_LIGHT_COLOR, light.color, 1.0f);
    if (!SetShaders(material->GetVShader(2), material->GetPShader(2)))
      return false;
    // With blending off and alpha alone writable, this pass replaces the previous light's
    // attenuation and leaves the colours gathered so far untouched.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALPHA);
    if (!DrawIndexed(indexCount))
      return false;
    if (!SetShaders(material->GetVShader(1), material->GetPShader(1)))
      return false;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The light is scaled by the alpha just written and added to the colour: with 0.3 in the
    // target, an alpha of 0.5 and a light of 0.4, the result is 0.4 * 0.5 + 0.3 = 0.5.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, kWriteRGB);
    BindLightTextures(material);
    if (!DrawIndexed(indexCount))
      return false;
  }
  // Puts back the white that LightColour gives outside the queue, since later surfaces rely on it.
  SetVConst(d, RenderD3D::VC_LIGHT_COLOR, 1.0f, 1.0f, 1.0f, 1.0f);
  r.RestoreFogColor();
  return true;
}

// The gathered lights into the vertex-lit shaders' four light slots (c38-c49); unused slots
// get a black colour. Written once per entry.
void ModelDrawer::WriteVertexLights()
{
  if (lightsWritten || !job.fromQueue)
    return;
  lightsWritten = true;
  const RenderQueEntry* e = job.entry;
  const int n = e ? e->m_nLights : 0;
  // With three gathered lights, slots 0 to 2 are filled and slot 3 turns black. With six, the
  // first four are used and the last two have no effect on vertex-lit surfaces.
  for (int k = 0; k < RenderD3D::MAX_SHADER_LIGHTS; ++k) {
    if (k < n) {
      SetVConst(d, RenderD3D::VC_LIGHTS_POS + k, *e->m_pLightPos[k], 1.0f);
      SetVConst(d, RenderD3D::VC_LIGHTS_INVRANGE + k, *e->m_pLightInvRange[k], 0.0f);
      SetVConst(d, RenderD3D::VC_LIGHTS_COLOR + k, *e->m_pLightClr[k], 1.0f);
    } else {
      // The slot keeps an old position and range, which do no harm while its colour is black.
      // Without this, a light of an earlier entry would shine on this model.
      SetVConst(d, RenderD3D::VC_LIGHTS_COLOR + k, 0.0f, 0.0f, 0.0f, 0.0f);
    }
  }
}

bool ModelDrawer::DrawPasses(MaterialD3D* material, int indexCount)
{
  const int passes = material->GetNumPasses();
  for (int p = 0; p < passes; ++p) {
    material->Render(p, job.blend, job.fade);
    // Caustic stages go with the first pass, after the material has set its own stages.
    if (p == 0 && r.m_UseCaustics)
      r.SetupCausticStages(material, false, job.variant, job.model);

    // The shaders of index 0 serve every pass here; what differs from pass to pass is the state
    // set by material->Render.
    if (DWORD* vs = material->GetVShader(0)) {
      if (!sharedWritten) {
        sharedWritten = true;
        r.SetShaderMatrices(*job.world);
        SetVConst(d, RenderD3D::VC_BUMP_SCALE, 0.0f, 0.0f, 0.0f, material->GetCurValues().bumpScale);
        SetVConst(d, RenderD3D::VC_LIGHT_COLOR, LightColour(), 1.0f);
        SetVConst(d, RenderD3D::VC_SUN_VECTOR, -r.GetSunDir(), 0.0f);
      }
      if (FAILED(d->SetVertexShader(*vs))) {
        ZRN_RENDER_FAULT(LOG_MODEL, "SetVertexShader(): FAILED!");
        return false;
      }
      WriteVertexLights();
      const DWORD stages = Render3D::m_RenderType >= 2 ? 4 : 2;
      // A vertex shader writes its texture coordinates itself, so each stage reads the set of its
      // own number and fixed-function texture transforms are turned off. This has to follow
      // material->Render, which may have set the stages otherwise.
      for (DWORD s = 0; s < stages; ++s) {
        d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
        d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
      }
    } else {
      // In Direct3D 8 a vertex format passed here selects the fixed-function pipeline.
      d->SetVertexShader(kPlainFvf);
    }

    if (DWORD* ps = material->GetPShader(0)) {
      d->SetPixelShader(*ps);
      SetAmbientTerm(material);
      r.BindNormalizerCubemap(2);
      r.BindNormalizerCubemap(3);
    } else {
      d->SetPixelShader(0);
    }
    // Repeated in each pass because material->Render sets up the textures anew.
    if (job.stage0)
      job.stage0->Set(0);
    if (!DrawIndexed(indexCount))
      return false;
  }
  return true;
}

// Matrix of the selection cube around a model placed by `world`: the world's axes scaled by
// the model's half extent, centred on `centre`.
Matrix44 SelectionMatrix(const Matrix44& world, const Vector3& half, const Vector3& centre)
{
  // Scaling row by row stretches along the model's own axes, so the box turns with the model. With
  // an identity world and a half extent of (2, 1, 3), the corner (1, 1, 1) lands at the centre
  // plus (2, 1, 3).
  Matrix44 m = world;
  const float h[3] = {half.x, half.y, half.z};
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c)
      m.m[row][c] *= h[row];
  // Replaces the translation of the world matrix, so the centre must already be in world space.
  m.SetVector(centre, 3);
  return m;
}

} // namespace

void RenderD3D::SetupRender(Matrix44& view, Matrix44& proj, Vector3& camPos)
{
  if (!m_bDeviceAdopted || !m_Device)
    return;
  m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  Matrix44 identity;
  identity.Identity();
  m_Device->SetTransform(D3DTS_WORLD, &identity);
  m_Device->SetTransform(D3DTS_VIEW, &view);
  m_Device->SetTransform(D3DTS_PROJECTION, &proj);
  // Copies are kept so that the rest of the renderer can use this frame's camera without asking
  // the device.
  m_View = view;
  m_Proj = proj;
  m_CamPos = camPos;

  D3DMATERIAL8 material;
  material.Diffuse = D3DCOLORVALUE{m_fSunClr[0], m_fSunClr[1], m_fSunClr[2], 0.0f};
  material.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 0.75f, 0.0f};
  material.Specular = D3DCOLORVALUE{m_fSunClr[0], m_fSunClr[1], m_fSunClr[2], 0.0f};
  material.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
  material.Power = 80.0f;
  m_Device->SetMaterial(&material);
  m_Device->SetRenderState(D3DRS_AMBIENT, m_uAmbient);
  // The plain vertex format carries no colour, so lighting must take its colours from the material
  // set above rather than from the vertices.
  m_Device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  m_Device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  m_Device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  m_Device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  m_Device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  // For a fill mode other than 0, 1 or 2 the device keeps the mode it had.
  if (m_FillMode == 0 || m_FillMode == 1)
    m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  else if (m_FillMode == 2)
    m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
}

void RenderD3D::PreRenderWorld()
{
  World* world = World::Instance();
  world->SetRender(this);
  world->PreRender();
}

void RenderD3D::PostRenderWorld()
{
  World* world = World::Instance();
  world->SetRender(this);
  world->PostRender();
}

void RenderD3D::RenderWorld()
{
  ClearRenderQueue();
  World* world = World::Instance();
  world->SetRender(this);
  if (m_Device) {
    if (m_UseCaustics > 0) {
      Matrix44 invView;
      m_Device->GetTransform(D3DTS_VIEW, &invView);
      // Vectors are rows here, so a view-space position goes through the inverse view to world
      // space first and through the caustic projection second.
      invView.Inverse();
      for (int k = 0; k < 3; ++k)
        m_CausticMtx[k] = invView * m_CausticProj[k];
    }
    if (Render3D::m_RenderType == 0)
      for (DWORD stage = 0; stage < 2; ++stage)
        m_Device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    SetVConst(m_Device, VC_FOG, -m_fFogDensity, 1.0f, -0.0008f, -0.0008f);
  }
  world->Render();
  // The cube is drawn at once, ahead of the queued models, which wait for RenderQueue.
  if (m_bShowCube)
    RenderCube(m_vCubeSize, m_vCubePos, m_fCubeClr, nullptr, 0);
}

void RenderD3D::ClearRenderQueue()
{
  // The report is armed again after a frame without refusals. If frames 1 to 3 overflow, frame 4
  // fits and frame 5 overflows, the log gets a line in frames 1 and 5.
  if (!g_bQueueOverflowThisFrame)
    g_bQueueOverflowReported = false;
  g_bQueueOverflowThisFrame = false;
  // The records themselves are not wiped, so a reused one still holds the values of an earlier
  // frame.
  m_nQueueEntries = 0;
  m_pQueueFirst = nullptr;
}

// Returns the next record, linked at the tail, or null when the queue is full, which callers must
// test. Apart from the link nothing is reset, so the caller has to fill in each field the drawing
// reads, the animation flag included. The pointer belongs to the renderer and its record is handed
// out again after ClearRenderQueue.
RenderQueEntry* RenderD3D::AddQueueEntry()
{
  if (m_nQueueEntries >= MAX_QUEUE_ENTRIES) {
    g_bQueueOverflowThisFrame = true;
    if (!g_bQueueOverflowReported) {
      g_bQueueOverflowReported = true;
      g_Log.ErrorAt("ZRN_RenderD3D", __LINE__, LOG_OBJECT,
                    "Render queue full (%d entries): further objects are not drawn",
                    int(MAX_QUEUE_ENTRIES));
    }
    return nullptr;
  }
  RenderQueEntry* entry = &m_Queue[m_nQueueEntries];
  entry->m_pNext = nullptr;
  if (m_nQueueEntries > 0)
    m_Queue[m_nQueueEntries - 1].m_pNext = entry;
  else
    m_pQueueFirst = entry;
  ++m_nQueueEntries;
  return entry;
}

// Copies the renderer's current animation state into the entry, because the drawing happens later,
// when another model may have replaced that state. A null entry, as AddQueueEntry gives when full,
// is accepted.
void RenderD3D::SetupEntryAnim(RenderQueEntry* entry, int animated)
{
  if (!entry)
    return;
  entry->m_bAnimated = animated ? 1 : 0;
  if (animated) {
    for (int i = 0; i < 4; ++i)
      entry->m_fTween[i] = m_AnimTween[i];
    entry->m_pStream1 = m_AnimStream1;
    entry->m_pStream2 = m_AnimStream2;
    entry->m_nStride = m_AnimStride;
  } else {
    entry->m_pStream1 = nullptr;
    entry->m_pStream2 = nullptr;
    entry->m_nStride = 0;
  }
}

void RenderD3D::RenderQueue()
{
  if (!m_Device)
    return;
  m_Device->SetRenderState(D3DRS_COLORWRITEENABLE, kWriteRGB);
  for (RenderQueEntry* entry = m_pQueueFirst; entry; entry = entry->m_pNext) {
    GatherEntryLights(entry);
    RenderQueueEntry(entry);
  }
}

void RenderD3D::GatherEntryLights(RenderQueEntry* entry)
{
  entry->m_nLights = 0;
  if (!Zarnith::m_ZRN.IsLocalLightingEnabled() || m_nLocalLights <= 0 || !entry->m_pModel)
    return;
  const float s = entry->m_pObject ? entry->m_pObject->GetScale().Max() : 1.0f;
  const float radius = entry->m_pModel->GetRadius() * s;
  const float r2 = radius * radius;
  // Lights are taken in list order, not by distance: once eight have passed the test, the rest are
  // not looked at.
  for (int i = 0; i < m_nLocalLights && entry->m_nLights < kMaxEntryLights; ++i) {
    LOCAL_LIGHT& light = m_LocalLights[i];
    const Vector3 d = (light.pos - entry->m_vCenter) * light.invRange;
    if (d.Mag2() <= r2) {
      const int n = entry->m_nLights++;
      // Addresses, not copies, are stored. RenderQueue draws the entry straight after gathering,
      // while they still hold.
      entry->m_pLightPos[n] = &light.pos;
      entry->m_pLightClr[n] = &light.color;
      entry->m_pLightInvRange[n] = &light.invRange;
    }
  }
}

void RenderD3D::RenderQueueEntry(RenderQueEntry* entry)
{
  ModelD3D* model = entry->m_pModel;
  if (!model || !m_Device || !entry->m_pWorld)
    return;
  if (entry->m_bSelected) {
    Matrix44 cube = SelectionMatrix(*entry->m_pWorld, model->GetHalfExtent(), entry->m_vCenter);
    RenderSelectCube(&cube);
    // The mark is used up by one drawing, so it does not linger in the reused record.
    entry->m_bSelected = 0;
  }
  // Such models are drawn with fog off. The push here is matched by the pop below, and the two
  // must stay paired.
  const bool unfogged = model->IsFlagSet(ZRN_MF_BACKGROUND | ZRN_MF_BACKNAME);
  if (unfogged) {
    PushFog();
    DisableFog();
  }
  DrawJob job;
  job.model = model;
  job.world = entry->m_pWorld;
  job.blend = static_cast<MaterialD3D::BLEND*>(entry->m_pBlend);
  job.fade = entry->m_fFade;
  job.stage0 = entry->m_pSkin;
  job.variant = char(entry->m_cVariant);
  job.fromQueue = true;
  job.entry = entry;
  ModelDrawer(*this, job).Draw();

  // Also after a failure: fog and streams are put back and the one-shot override is
  // forgotten, so that one broken model leaves no state behind for the entries after it.
  if (unfogged)
    PopFog();
  if (entry->m_bAnimated)
    ResetStreams();
  m_pOverrideTex = nullptr;
}

// Draws straight away and leaves the queue alone. Unlike a queue entry, the model has no gathered
// lights and no animation streams.
void RenderD3D::RenderObject(ModelD3D* model, Matrix44& world, bool selected, char variant, void* blend,
                             float fade)
{
  if (!model || !m_Device)
    return;
  if (selected) {
    // The model's centre is in its own space and is moved into the world here, as SelectionMatrix
    // expects. Queue entries bring a centre that is used as it stands.
    Matrix44 cube = SelectionMatrix(world, model->GetHalfExtent(), model->GetCenter() * world);
    RenderSelectCube(&cube);
  }
  const bool unfogged = model->IsFlagSet(ZRN_MF_BACKGROUND | ZRN_MF_BACKNAME);
  if (unfogged) {
    PushFog();
    DisableFog();
  }
  DrawJob job;
  job.model = model;
  job.world = &world;
  job.blend = static_cast<MaterialD3D::BLEND*>(blend);
  job.fade = fade;
  // The override is not cleared afterwards. It serves further calls until SetOverrideTex changes
  // it or a queue entry is drawn.
  job.stage0 = m_pOverrideTex;
  job.variant = variant;
  job.fromQueue = false;
  job.entry = nullptr;
  ModelDrawer(*this, job).Draw();
  if (unfogged)
    PopFog();
}

// The pointer must really be a TextureD3D, since the cast checks nothing. Null returns
// RenderObject to the materials' own textures.
void RenderD3D::SetOverrideTex(void* texture) { m_pOverrideTex = static_cast<TextureD3D*>(texture); }

void RenderD3D::ResetStreams()
{
  if (!m_Device)
    return;
  // Stream 0 is left bound, as Draw sets it for each model.
  m_Device->SetStreamSource(1, nullptr, 0);
  m_Device->SetStreamSource(2, nullptr, 0);
}

// Seam: the caustic stages belong to the shadow and caustic unit, which does not exist yet.
// Caustics are never switched on in this system; until that unit is written the stages stay
// as the material set them.
void RenderD3D::SetupCausticStages(MaterialD3D*, bool, char, ModelD3D*) {}
