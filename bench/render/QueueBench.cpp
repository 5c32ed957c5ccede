// A frame of 2000 scene objects of four models through the World passes and the render
// queue, headless at 1024 x 768 on a level-3 card: three textured vertex-lit models and one
// bump-mapped model, eight local lights spread over the scene. Reports the time per frame,
// draw calls and GL calls per frame (the device's counters: state changes that reach GL),
// and C++ allocations per frame (should be none).
//
//   build-*/bench/bench_render_queue
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Device.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_MaterialManagerD3D.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_World.h"
#include "ZRN_Zarnith.h"
#include "d3d8.h"

namespace {
// Counts calls of the global operator new in the whole process, whatever thread makes them. Memory
// taken directly with malloc is not seen.
std::atomic<unsigned long> g_allocations{0};
}

// Counted allocations; kept out of line so that the compiler pairs them with the matching
// deletes below.
__attribute__((noinline)) void* operator new(std::size_t n)
{
  ++g_allocations;
  // malloc(0) may return null, but operator new must return a usable pointer even for size 0, so
  // at least one byte is requested.
  if (void* p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kObjects = 2000;
constexpr int kModels = 4;
constexpr int kGrid = 12; // each model a kGrid x kGrid patch: 288 triangles

// Opens protected parts of RenderD3D so the scene can place lights, set the cube texture and
// compile materials directly.
class BenchRender : public RenderD3D {
public:
  void AddLocalLight(const Vector3& pos, const Vector3& colour, const Vector3& invRange)
  {
    LOCAL_LIGHT& l = m_LocalLights[m_nLocalLights++];
    l.pos = pos;
    l.color = colour;
    l.invRange = invRange;
  }
  void SetNormalizer(IDirect3DCubeTexture8* cube) { m_pNormalizerCube = cube; }
  MaterialManagerD3D* Materials() { return m_pMaterialManager; }
};

// Wraps a texture that was already created and filled. No reference is added, so the one from
// CreateTexture passes to this object.
class BenchTexture : public TextureD3D {
public:
  explicit BenchTexture(IDirect3DTexture8* t) { m_pTexture = t; }
};

// A patch model built in memory, plain or with basis vertices.
class PatchModel : public ModelD3D {
public:
  // Releases whichever buffers Build managed to create. m_pMesh points at a member of this object,
  // so it is cleared before the base class destructor runs.
  ~PatchModel() override
  {
    if (m_Mesh.vertexBuffer)
      m_Mesh.vertexBuffer->Release();
    if (m_Surface.indexBuffer)
      m_Surface.indexBuffer->Release();
    m_pMesh = nullptr;
  }
  // Fills one mesh with one surface: 169 vertices and 864 indices. The material is kept as a plain
  // pointer and has to outlive the model. On false, m_pMesh has not been set yet.
  bool Build(IDirect3DDevice8* d, MaterialD3D* material, bool basis)
  {
    std::vector<BASIS_VTX> v;
    for (int y = 0; y <= kGrid; ++y)
      for (int x = 0; x <= kGrid; ++x) {
        // Maps the grid to -1..1, so the patch is 2 units wide; the texture coordinates map it
        // back to 0..1.
        const float fx = float(x) / kGrid * 2 - 1, fy = float(y) / kGrid * 2 - 1;
        v.push_back({Vector3(fx, fy, 0), Vector3(0, 0, 1), Vector3(1, 1, 1), (fx + 1) / 2, (fy + 1) / 2,
                     Vector3(1, 0, 0), Vector3(0, 1, 0)});
      }
    std::vector<WORD> idx;
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) {
        const WORD a = WORD(y * (kGrid + 1) + x), b = WORD(a + 1), c = WORD(a + kGrid + 1), e = WORD(c + 1);
        // Both triangles run clockwise seen from +z, the side the normals point to and the camera
        // is on.
        for (WORD i : {a, e, b, a, c, e})
          idx.push_back(i);
      }
    // The two layouts are 17 and 8 floats, 68 and 32 bytes. They must equal the sizes of BASIS_VTX
    // and Model::VERTEX, since the copies below write whole structures at this step.
    const UINT stride = basis ? 68 : 32;
    if (FAILED(d->CreateVertexBuffer(UINT(v.size()) * stride, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                     &m_Mesh.vertexBuffer)) ||
        FAILED(d->CreateIndexBuffer(UINT(idx.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                    &m_Surface.indexBuffer)))
      return false;
    BYTE* p = nullptr;
    m_Mesh.vertexBuffer->Lock(0, 0, &p, 0);
    for (size_t i = 0; i < v.size(); ++i) {
      if (basis) {
        std::memcpy(p + i * stride, &v[i], sizeof(BASIS_VTX));
      } else {
        // Drops the colour and the two basis vectors, which the plain layout has no room for.
        const Model::VERTEX plain{v[i].pos, v[i].normal, v[i].u, v[i].v};
        std::memcpy(p + i * stride, &plain, sizeof(plain));
      }
    }
    m_Mesh.vertexBuffer->Unlock();
    m_Surface.indexBuffer->Lock(0, 0, &p, 0);
    std::memcpy(p, idx.data(), idx.size() * 2);
    m_Surface.indexBuffer->Unlock();
    m_Surface.material = material;
    m_Surface.indexCount = int(idx.size());
    m_Mesh.surfaceCount = 1;
    m_Mesh.surfaces = &m_Surface;
    m_Mesh.vertexCount = int(v.size());
    m_pMesh = &m_Mesh;
    if (basis)
      SetFlag(ZRN_MF_BASIS);
    // The bounds must enclose the patch: its corners lie about 1.414 from the centre, inside the
    // radius of 1.5. The small z extent keeps the flat box from having zero thickness.
    m_vCenter = Vector3(0, 0, 0);
    m_fRadius = 1.5f;
    m_vHalfExtent = Vector3(1, 1, 0.1f);
    return true;
  }

private:
  MESH m_Mesh{};
  SURFACE m_Surface{};
};

// Owns all that the World, the renderer and the objects refer to by plain pointer, so the order of
// teardown matters.
struct Scene {
  // The device comes first, then the renderer with its shaders, then textures, materials, models
  // and finally the objects, each step using the results of the one before. Any failure returns
  // false and leaves the cleanup to the destructor.
  bool Init()
  {
    Render3D::m_RenderType = 3;
    Zarnith::m_ZRN.EnableLocalLighting(true);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = 1024;
    pp.BackBufferHeight = 768;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev)))
      return false;
    render.reset(new BenchRender());
    render->InitDevice(dev);
    if (!render->CreateShaderSet())
      return false;
    World::Instance()->SetRender(render.get());

    IDirect3DCubeTexture8* cube = nullptr;
    dev->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube);
    render->SetNormalizer(cube);
    // One checkered base texture per model, plus a fifth filled with 0xFF8080FF. Read as a normal
    // map, that colour is the flat normal, about (0, 0, 1).
    for (int t = 0; t < kModels + 1; ++t) {
      IDirect3DTexture8* texture = nullptr;
      dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
      D3DLOCKED_RECT r;
      texture->LockRect(0, &r, nullptr, 0);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] =
              t == kModels ? 0xFF8080FFu : 0xFF000000u | ((x ^ y) & 8 ? 0xFFFFFF : 0x302010u * unsigned(t + 1));
      texture->UnlockRect(0);
      textures.emplace_back(new BenchTexture(texture));
    }
    for (int m = 0; m < kModels; ++m) {
      // Just the last of the four models is bump mapped. The same flag picks its vertex layout in
      // Build, so material and buffer agree.
      const bool bump = m == kModels - 1;
      materials.emplace_back(new MaterialD3D());
      MaterialD3D* material = materials.back().get();
      float diffuse[3] = {0.8f, 0.8f, 0.7f}, ambient[3] = {0.2f, 0.2f, 0.2f};
      material->SetColor(0, diffuse, MaterialD3D::COLOR_DIFFUSE);
      material->SetColor(0, ambient, MaterialD3D::COLOR_AMBIENT);
      material->SetTexture(0, textures[size_t(m)].get(), MaterialD3D::SLOT_BASE);
      if (bump)
        material->SetTexture(0, textures[kModels].get(), MaterialD3D::SLOT_BUMP);
      // Called after the colours and textures are set, so that they are in place when the passes
      // are compiled.
      render->Materials()->CompileMaterial(material, render.get(), 3);
      models.emplace_back(new PatchModel());
      if (!models.back()->Build(dev, material, bump))
        return false;
    }
    for (int i = 0; i < kObjects; ++i) {
      objects.emplace_back(new SimpleObject());
      SimpleObject* o = objects.back().get();
      // Models alternate from object to object, 500 objects each, so the World receives them
      // unsorted by material.
      o->SetModel(models[size_t(i % kModels)].get());
      Matrix44 m;
      m.Identity();
      o->SetMatrix(m);
      // Fifty objects per row and forty rows, 2.2 apart, which leaves a gap of 0.2 between
      // patches. Object 73 sits in column 23, row 1, at about (-4.4, -41.8).
      Vector3 loc(float(i % 50) * 2.2f - 55.0f, float(i / 50) * 2.2f - 44.0f, 0.0f), scale(1, 1, 1);
      o->SetLoc(loc);
      o->SetScale(scale);
      World::Instance()->AddObject(o);
      o->Update();
    }
    // Two rows of four lights, at x = -42, -14, 14 and 42 and y = -20 and 20, three units above
    // the patches.
    for (int k = 0; k < 8; ++k)
      render->AddLocalLight(Vector3(float(k % 4) * 28.0f - 42.0f, float(k / 4) * 40.0f - 20.0f, 3.0f),
                            Vector3(0.3f, 0.25f, 0.2f), Vector3(0.2f, 0.2f, 0.2f));
    Vector3 sun(0.3f, -0.4f, -1.0f);
    render->SetSunDir(sun);
    // The offset of -10 in y matters: straight above the target, the view direction would be
    // parallel to the up vector and LookAt would have no defined sideways axis.
    eye = Vector3(0, -10, 90);
    Vector3 at(0, 0, 0), up(0, 0, 1);
    view.LookAt(eye, at, up);
    proj.ProjPersp(60.0f, 1024.0f / 768.0f);
    return true;
  }

  ~Scene()
  {
    // The World must let go of the objects before they are freed, as the unique_ptrs own them.
    // Objects then go before the models they point to, and models before their materials. The
    // device is released last but one, after everything created from it.
    World::Instance()->RemoveAllObjects(false);
    objects.clear();
    models.clear();
    render.reset();
    textures.clear();
    materials.clear();
    if (dev)
      dev->Release();
    if (d3d)
      d3d->Release();
  }

  void Frame()
  {
    ++World::m_nTimeKey;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
    dev->BeginScene();
    // The passes must run in this order and between BeginScene and EndScene, where Direct3D 8
    // requires drawing to happen.
    render->SetupRender(view, proj, eye);
    render->PreRenderWorld();
    render->RenderWorld();
    render->RenderQueue();
    render->PostRenderWorld();
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    // Blocks until the GL is done, so drawing time is included in the frame time.
    glFinish();
  }

  d3dgl::Device* Device() { return static_cast<d3dgl::Device*>(dev); }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* dev = nullptr;
  std::unique_ptr<BenchRender> render;
  std::vector<std::unique_ptr<BenchTexture>> textures;
  std::vector<std::unique_ptr<MaterialD3D>> materials;
  std::vector<std::unique_ptr<PatchModel>> models;
  std::vector<std::unique_ptr<SimpleObject>> objects;
  Matrix44 view, proj;
  Vector3 eye;
};

void BM_QueueFrame(benchmark::State& state)
{
  Scene scene;
  if (!scene.Init()) {
    state.SkipWithError("no headless device or shaders");
    return;
  }
  scene.Frame(); // warm-up: programs, vertex arrays
  const d3dgl::Device::Stats warm = scene.Device()->GetStats();
  uint64_t frames = 0;
  unsigned long allocations = 0;
  for (auto _ : state) {
    // Sampled right around Frame, so allocations made by the benchmark library between iterations
    // are not charged to the frame.
    const unsigned long before = g_allocations.load();
    scene.Frame();
    allocations += g_allocations.load() - before;
    ++frames;
  }
  const d3dgl::Device::Stats end = scene.Device()->GetStats();
  // Avoids a division by zero should the loop not have run.
  const double n = frames ? double(frames) : 1.0;
  // The number of objects added to the World, a constant and not a measurement; draws_per_frame is
  // what the device counted.
  state.counters["queued_per_frame"] = double(kObjects);
  state.counters["draws_per_frame"] = double(end.draws - warm.draws) / n;
  state.counters["gl_calls_per_frame"] = double(end.glCalls - warm.glCalls) / n;
  state.counters["links_after_warmup"] = double(end.programLinks - warm.programLinks);
  state.counters["allocs_per_frame"] = double(allocations) / n;
}

} // namespace

BENCHMARK(BM_QueueFrame)->Unit(benchmark::kMillisecond);
