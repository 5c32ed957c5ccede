// The drawing tests' kit (render queue, primitives, quad batch): a renderer whose frame
// lists a test fills directly, on the headless device of the renderer's rig; a model built
// in memory from a few vertices, surfaces and morph frames; textures and materials of known
// colours; a camera looking down -z at the plane z = 0 through an orthographic projection
// four units wide, so that the square (-1, -1)..(1, 1) covers pixels 16..47 of the 64 x 64
// target; the engine log in the test's output folder; the device's draw counter.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Device.h"
#include "RenderD3DTestRig.h"
#include "ZRN_LogFile.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_MaterialManagerD3D.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_World.h"
#include "ZRN_Zarnith.h"

namespace qtest {

// A renderer whose local-light list, normalizer cube map and queue the tests reach.
class TestRender : public RenderD3D {
public:
  void AddLocalLight(const Vector3& pos, const Vector3& colour, const Vector3& invRange)
  {
    LOCAL_LIGHT& l = m_LocalLights[m_nLocalLights++];
    l.pos = pos;
    l.color = colour;
    l.invRange = invRange;
  }
  void ClearLocalLights() { m_nLocalLights = 0; }
  // The renderer releases the cube map it holds; it gets a reference of its own.
  void SetNormalizer(IDirect3DCubeTexture8* cube)
  {
    cube->AddRef();
    m_pNormalizerCube = cube;
  }
  int QueueCount() const { return m_nQueueEntries; }
  RenderQueEntry* First() { return m_pQueueFirst; }
  RenderQueEntry* Entry(int i) { return &m_Queue[i]; }
  TextureD3D* OverrideTex() { return m_pOverrideTex; }
  int PrimVerts(int slot) const { return m_nPrimVerts[slot]; }
  int PrimIndices(int slot) const { return m_nPrimIndices[slot]; }
  IDirect3DVertexBuffer8* PrimVB(int slot) { return m_pPrimVB[slot]; }
  IDirect3DIndexBuffer8* PrimIB(int slot) { return m_pPrimIB[slot]; }
  IDirect3DVertexBuffer8* QuadVB() { return m_pQuadVB; }
  int QuadsAnnounced() const { return m_nQuads; }
  int QuadVertsWritten() const { return m_nQuadVerts; }
  MaterialManagerD3D* Materials() { return m_pMaterialManager; }
  MaterialD3D* MaterialZero() { return m_pMaterialManager->GetMaterialIndex(0); }
};

// A texture record holding a texture the test made.
class TestTexture : public TextureD3D {
public:
  explicit TestTexture(IDirect3DTexture8* texture, const char* name = "test")
  {
    SetName(name);
    m_pTexture = texture;
    if (texture)
      texture->AddRef();
  }
};

// A model built in memory: 32-byte vertices (or 68-byte basis vertices), one surface per
// index list, optional morph frames of positions (one sequence). It releases what it made.
class TestModel : public ModelD3D {
public:
  TestModel() { std::memset(&m_Mesh, 0, sizeof(m_Mesh)); }
  ~TestModel() override
  {
    if (m_Mesh.vertexBuffer)
      m_Mesh.vertexBuffer->Release();
    for (auto& s : m_Surfaces)
      if (s.indexBuffer)
        s.indexBuffer->Release();
    for (auto* f : m_Frames)
      if (f)
        f->Release();
    m_pMesh = nullptr;
  }

  // Plain vertices and the surfaces (indices and material of each).
  bool Build(IDirect3DDevice8* d, const std::vector<Model::VERTEX>& vertices,
             const std::vector<std::vector<WORD>>& surfaces, const std::vector<MaterialD3D*>& materials)
  {
    return Fill(d, vertices.data(), UINT(vertices.size()), sizeof(Model::VERTEX), surfaces, materials);
  }
  bool BuildBasis(IDirect3DDevice8* d, const std::vector<BASIS_VTX>& vertices,
                  const std::vector<std::vector<WORD>>& surfaces, const std::vector<MaterialD3D*>& materials)
  {
    SetFlag(ZRN_MF_BASIS);
    return Fill(d, vertices.data(), UINT(vertices.size()), sizeof(BASIS_VTX), surfaces, materials);
  }
  // One sequence whose frame k holds the positions frames[k].
  bool AddFrames(IDirect3DDevice8* d, const std::vector<std::vector<Vector3>>& frames)
  {
    for (const auto& f : frames) {
      IDirect3DVertexBuffer8* vb = nullptr;
      if (FAILED(d->CreateVertexBuffer(UINT(f.size() * 12), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb)))
        return false;
      BYTE* p = nullptr;
      vb->Lock(0, 0, &p, 0);
      std::memcpy(p, f.data(), f.size() * 12);
      vb->Unlock();
      m_Frames.push_back(vb);
    }
    std::memset(&m_Seq, 0, sizeof(m_Seq));
    std::strcpy(m_Seq.name, "seq");
    m_Seq.speed = 1.0f;
    m_Seq.frameCount = uint8_t(frames.size());
    m_Seq.frames = m_Frames.data();
    m_Mesh.sequenceCount = 1;
    m_Mesh.sequences = &m_Seq;
    return true;
  }
  IDirect3DVertexBuffer8* Frame(int k) { return m_Frames[size_t(k)]; }
  void SetBounds(const Vector3& centre, float radius, const Vector3& half)
  {
    m_vCenter = centre;
    m_fRadius = radius;
    m_vHalfExtent = half;
  }
  // Drops the vertex buffer (a damaged model).
  void DropVertexBuffer()
  {
    if (m_Mesh.vertexBuffer)
      m_Mesh.vertexBuffer->Release();
    m_Mesh.vertexBuffer = nullptr;
  }

private:
  bool Fill(IDirect3DDevice8* d, const void* data, UINT count, UINT stride,
            const std::vector<std::vector<WORD>>& surfaces, const std::vector<MaterialD3D*>& materials)
  {
    if (FAILED(d->CreateVertexBuffer(count * stride, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &m_Mesh.vertexBuffer)))
      return false;
    BYTE* p = nullptr;
    m_Mesh.vertexBuffer->Lock(0, 0, &p, 0);
    std::memcpy(p, data, size_t(count) * stride);
    m_Mesh.vertexBuffer->Unlock();
    m_Mesh.vertexCount = int(count);
    m_Surfaces.resize(surfaces.size());
    for (size_t s = 0; s < surfaces.size(); ++s) {
      SURFACE& out = m_Surfaces[s];
      out = SURFACE{};
      out.material = s < materials.size() ? materials[s] : nullptr;
      out.indexCount = int(surfaces[s].size());
      if (surfaces[s].empty())
        continue;
      const UINT bytes = UINT(surfaces[s].size() * 2);
      if (FAILED(d->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &out.indexBuffer)))
        return false;
      out.indexBuffer->Lock(0, 0, &p, 0);
      std::memcpy(p, surfaces[s].data(), bytes);
      out.indexBuffer->Unlock();
    }
    m_Mesh.surfaceCount = int(m_Surfaces.size());
    m_Mesh.surfaces = m_Surfaces.data();
    m_pMesh = &m_Mesh;
    m_pDevice = d;
    return true;
  }

  MESH m_Mesh;
  std::vector<SURFACE> m_Surfaces;
  std::vector<IDirect3DVertexBuffer8*> m_Frames;
  Model::SEQ_SAVE m_Seq;
};

// The square (-1, -1)..(1, 1) at height z facing +z, front faces wound as the engine's.
inline std::vector<Model::VERTEX> Square(float z = 0.0f, float size = 1.0f)
{
  std::vector<Model::VERTEX> v(4);
  const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i)
    v[size_t(i)] = Model::VERTEX{Vector3(c[i][0] * size, c[i][1] * size, z), Vector3(0, 0, 1),
                                 (c[i][0] + 1) * 0.5f, (1 - c[i][1]) * 0.5f};
  return v;
}
inline std::vector<WORD> SquareIndices() { return {0, 2, 1, 0, 3, 2}; }

// Reads the engine log of the test's output folder.
inline std::string ReadFile(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The device with a TestRender adopting it and the shaders made, at a capability level
// (Render3D::m_RenderType, put back afterwards); the World draws with the renderer; local
// lighting switched on (the facade's setting, put back afterwards); the engine log in the
// output folder; the camera of this kit.
class Rig {
public:
  ~Rig()
  {
    World::Instance()->SetRender(m_savedRender);
    Render3D::m_RenderType = m_savedType;
    Zarnith::m_ZRN.EnableLocalLighting(m_savedLocalLighting != 0);
    base.render.reset();
    g_Log.Close();
    std::remove(logPath.c_str());
  }

  ::testing::AssertionResult Create(int level = 3, const char* logName = "queue.log")
  {
    m_savedType = Render3D::m_RenderType;
    m_savedRender = World::Instance()->GetRenderer();
    m_savedLocalLighting = Zarnith::m_ZRN.IsLocalLightingEnabled();
    Zarnith::m_ZRN.EnableLocalLighting(true);
    Render3D::m_RenderType = level;
    logPath = std::string(ZRN_TEST_OUT) + "/" + logName;
    g_Log.Open(logPath.c_str());
    ::testing::AssertionResult made = base.Create(false);
    if (!made)
      return made;
    render = new TestRender();
    base.render.reset(render);
    render->InitDevice(base.device);
    if (!render->CreateShaderSet())
      return ::testing::AssertionFailure() << "shaders not made";
    World::Instance()->SetRender(render);
    device = base.device;
    return ::testing::AssertionSuccess();
  }

  // The camera: eye (0, 0, 10) looking at the origin, y up, orthographic 4 x 4 units.
  void SetupCamera()
  {
    Vector3 eye(0, 0, 10), at(0, 0, 0), up(0, 1, 0);
    view.LookAt(eye, at, up);
    proj.ProjOrtho(4.0f, 4.0f, 0.0f, 0.0f);
    render->SetupRender(view, proj, eye);
  }

  void BeginFrame(D3DCOLOR clear = 0xFF000000)
  {
    base.Clear(clear);
    device->BeginScene();
    SetupCamera();
  }
  void EndFrame() { device->EndScene(); }

  uint64_t Draws() const { return static_cast<d3dgl::Device*>(device)->GetStats().draws; }
  uint32_t Pixel(int x, int y) const { return base.Pixel(x, y); }
  std::vector<uint32_t> Pixels() const { return base.ReadTarget(); }
  std::string Log() const { return ReadFile(logPath); }

  // A material of known colours, compiled at the rig's level; owned by the rig.
  MaterialD3D* Material(const float diffuse[3], const float ambient[3], TextureD3D* base0 = nullptr,
                        TextureD3D* bump = nullptr, bool tween = false)
  {
    auto* m = new MaterialD3D();
    m_materials.emplace_back(m);
    float emissive[3] = {0, 0, 0}, specular[3] = {0, 0, 0};
    m->SetColor(0, const_cast<float*>(diffuse), MaterialD3D::COLOR_DIFFUSE);
    m->SetColor(0, const_cast<float*>(ambient), MaterialD3D::COLOR_AMBIENT);
    m->SetColor(0, emissive, MaterialD3D::COLOR_EMISSIVE);
    m->SetColor(0, specular, MaterialD3D::COLOR_SPECULAR);
    if (base0)
      m->SetTexture(0, base0, MaterialD3D::SLOT_BASE);
    if (bump)
      m->SetTexture(0, bump, MaterialD3D::SLOT_BUMP);
    m->SetTweenFlag(tween ? 1 : 0);
    render->Materials()->CompileMaterial(m, render, Render3D::m_RenderType);
    return m;
  }
  // A texture record of one colour; owned by the rig.
  TextureD3D* Texture(D3DCOLOR colour)
  {
    m_textures.emplace_back(new TestTexture(base.SolidTexture(colour)));
    return m_textures.back().get();
  }

  rtest::RenderRig base;
  TestRender* render = nullptr;
  IDirect3DDevice8* device = nullptr;
  Matrix44 view, proj;
  std::string logPath;

private:
  int m_savedType = 0;
  int m_savedLocalLighting = 0;
  Render3D* m_savedRender = nullptr;
  std::vector<std::unique_ptr<MaterialD3D>> m_materials;
  std::vector<std::unique_ptr<TestTexture>> m_textures;
};

// An entry for `model` placed by `world` (not copied), as SimpleObject::Render fills one.
inline RenderQueEntry* Queue(RenderD3D* render, ModelD3D* model, Matrix44* world, SimpleObject* object = nullptr,
                             TextureD3D* skin = nullptr)
{
  RenderQueEntry* e = render->AddQueueEntry();
  if (!e)
    return nullptr;
  e->m_pObject = object;
  e->m_pModel = model;
  e->m_pWorld = world;
  e->m_bSelected = 0;
  e->m_cVariant = 0;
  e->m_pBlend = nullptr;
  e->m_fFade = 1.0f;
  e->m_pSkin = skin;
  e->m_vCenter = model ? model->GetCenter() * *world : Vector3();
  for (int i = 0; i < 3; ++i)
    e->m_vAxes[i] = Vector3();
  render->SetupEntryAnim(e, 0);
  return e;
}

inline uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

} // namespace qtest
