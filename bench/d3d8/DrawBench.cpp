// 1000 textured, lit meshes with a few materials per frame on a headless device: time per
// frame, GL calls per draw, and what was compiled or linked after the first frame (should be
// nothing). Two paths: the fixed-function pipeline (FVF vertices, device lights) and an
// engine vertex shader with the fixed-function texture stages (the saver's usual pairing).
//
//   build-*/bench/bench_d3d8_draw
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Device.h"
#include "d3d8.h"

namespace {

constexpr int kMeshes = 1000;
constexpr int kMaterials = 4;
constexpr int kTextures = 8;
// A patch has 7 x 7 = 49 vertices and 216 indices, so a frame of 1000 meshes draws 72000 triangles
// in 1000 calls.
constexpr int kGrid = 6;   // each mesh a kGrid x kGrid patch: 72 triangles

// Tightly packed to 32 bytes. The order position, normal, texture coordinate must match both the
// FVF code passed in Frame and the register declaration built in Init, because the same buffers
// feed both paths.
struct Vertex {
  float pos[3], normal[3], uv[2];
};

// The body reads rows of the transposed world matrix from c[2] to c[5] for the position and from
// c[13] to c[15] for the normal. c[21] points towards the sun, c[19] is its colour, and c[35] and
// c[36] are the ambient and diffuse terms. No view or projection is applied, so the world matrix
// alone must place a mesh in clip space. These register numbers are repeated in Init and Frame and
// have to change together.
const char* const kSunLightVs = R"(
void main() {
  oPos = vec4(dot(v0, c[2]), dot(v0, c[3]), dot(v0, c[4]), dot(v0, c[5]));
  vec3 n = normalize(vec3(dot(v1.xyz, c[13].xyz), dot(v1.xyz, c[14].xyz), dot(v1.xyz, c[15].xyz)));
  oD0 = vec4(clamp(dot(n, c[21].xyz), 0.0, 1.0) * c[19].rgb * c[36].rgb + c[35].rgb, c[36].a);
  oT0 = vec4(v2.xy, 0.0, 1.0);
}
)";

class Scene {
 public:
  // Creates the device, then the buffers, textures and lighting state that stay fixed between
  // frames. After a false return the object can still be destroyed, since the destructor tests the
  // interface pointers and releases just what the vectors hold.
  bool Init(bool engineShader) {
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev)))
      return false;
    useShader = engineShader;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    for (int y = 0; y <= kGrid; ++y)
      for (int x = 0; x <= kGrid; ++x) {
        const float fx = float(x) / kGrid - 0.5f, fy = float(y) / kGrid - 0.5f;
        vertices.push_back({{fx, fy, 0.1f * std::sin(fx * 6.0f)}, {0, 0, -1}, {fx + 0.5f, fy + 0.5f}});
      }
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) {
        // a and b are neighbours in one row, c and d the vertices above them in the next. For x =
        // 2, y = 1 this gives a = 9, b = 10, c = 16 and d = 17.
        const uint16_t a = uint16_t(y * (kGrid + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kGrid + 1),
                       d = uint16_t(c + 1);
        for (uint16_t i : {a, b, c, b, d, c}) indices.push_back(i);
      }
    vertexCount = UINT(vertices.size());
    triangleCount = UINT(indices.size() / 3);
    // Each mesh gets its own pair of buffers although the contents are equal, so every draw in
    // Frame has to switch stream and index buffer.
    for (int m = 0; m < kMeshes; ++m) {
      IDirect3DVertexBuffer8* vb = nullptr;
      IDirect3DIndexBuffer8* ib = nullptr;
      dev->CreateVertexBuffer(UINT(vertices.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb);
      dev->CreateIndexBuffer(UINT(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib);
      BYTE* p;
      vb->Lock(0, 0, &p, 0);
      std::memcpy(p, vertices.data(), vertices.size() * sizeof(Vertex));
      vb->Unlock();
      ib->Lock(0, 0, &p, 0);
      std::memcpy(p, indices.data(), indices.size() * 2);
      ib->Unlock();
      vbs.push_back(vb);
      ibs.push_back(ib);
    }
    for (int t = 0; t < kTextures; ++t) {
      IDirect3DTexture8* texture = nullptr;
      // A level count of 0 asks for the full mip chain, here seven levels from 64 x 64 down to 1 x
      // 1. All of them must be filled because Frame turns on linear mip filtering.
      dev->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
      for (UINT l = 0; l < texture->GetLevelCount(); ++l) {
        D3DLOCKED_RECT r;
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(l, &desc);
        texture->LockRect(l, &r, nullptr, 0);
        // Rows are stepped by Pitch, which is in bytes and may exceed Width * 4. The pattern is an
        // 8-texel checker of white and a tint that depends on t. For t = 7 the product is
        // 0x01810080; the carry lands in alpha bits that are already set, so the texel is
        // 0xFF810080 and stays opaque. Levels of 8 x 8 and smaller hold just the tint.
        for (UINT y = 0; y < desc.Height; ++y)
          for (UINT x = 0; x < desc.Width; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] =
                0xFF000000u | ((x ^ y) & 8 ? 0xFFFFFF : 0x302010u * unsigned(t + 1));
        texture->UnlockRect(l);
      }
      textures.push_back(texture);
    }
    if (useShader) {
      // v0, v1 and v2 of the shader are bound here to position, normal and texture coordinate, all
      // from stream 0.
      const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3),
                            D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END()};
      if (FAILED(dev->CreateVertexShader(decl, reinterpret_cast<const DWORD*>(kSunLightVs), &vs, 0))) return false;
    }
    D3DLIGHT8 sun = {};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = sun.Specular = {1, 1, 0.9f, 1};
    sun.Direction = {0, -0.6f, 0.8f};
    sun.Range = 100000;
    dev->SetLight(0, &sun);
    dev->LightEnable(0, TRUE);
    dev->SetRenderState(D3DRS_AMBIENT, 0x00404040);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The shader wants the direction towards the light, so this is sun.Direction negated. With the
    // patch normal (0, 0, -1) both paths get a diffuse factor of 0.8.
    const float sunDir[4] = {0, 0.6f, -0.8f, 0}, sunColour[4] = {1, 1, 0.9f, 1};
    dev->SetVertexShaderConstant(21, sunDir, 1);
    dev->SetVertexShaderConstant(19, sunColour, 1);
    return true;
  }

  // The device's resources are released before the device, and the device before the interface
  // that created it.
  ~Scene() {
    if (dev) {
      for (auto* t : textures) t->Release();
      for (auto* b : vbs) b->Release();
      for (auto* b : ibs) b->Release();
      dev->Release();
    }
    if (d3d) d3d->Release();
  }

  void Frame() {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
    dev->BeginScene();
    // One call selects the path: it takes either a shader handle or an FVF code. The pixel shader
    // stays 0 in both cases, so the texture stage states below apply to both.
    dev->SetVertexShader(useShader ? vs : DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    dev->SetPixelShader(0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    for (int m = 0; m < kMeshes; ++m) {
      // Sorted by material as the engine's render queue draws them.
      const int material = m * kMaterials / kMeshes;
      const float grey = 0.4f + 0.15f * float(material);
      D3DMATERIAL8 mat = {{grey, grey, grey, 1}, {1, 1, 0.75f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
      D3DMATRIX world = {};
      // Forty columns and 25 rows spread over clip space. Mesh 41 lands at x = -0.95, y = -0.92.
      // Scaled by 0.05, a patch is as wide as the column step, so neighbours in a row touch
      // without overlapping.
      const float x = float(m % 40) / 20.0f - 1.0f, y = float(m / 40) / 12.5f - 1.0f;
      world._11 = world._22 = world._33 = 0.05f;
      world._41 = x;
      world._42 = y;
      world._43 = 0.5f;
      world._44 = 1.0f;
      if (useShader) {
        float transposed[16];
        // Direct3D matrices multiply row vectors, while the shader takes one dot product per
        // output component, so each register needs a column of world. For mesh 41, c[2] becomes
        // (0.05, 0, 0, -0.95).
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) transposed[r * 4 + c] = world.m[c][r];
        dev->SetVertexShaderConstant(2, transposed, 4);
        dev->SetVertexShaderConstant(13, transposed, 4);
        // Roughly the fixed-function ambient term: material ambient (1, 1, 0.75) times the 0x40 /
        // 255 set in Init.
        const float ambient[4] = {0.25f, 0.25f, 0.2f, 0}, diffuse[4] = {grey, grey, grey, 1};
        dev->SetVertexShaderConstant(35, ambient, 1);
        dev->SetVertexShaderConstant(36, diffuse, 1);
      } else {
        dev->SetTransform(D3DTS_WORLD, &world);
        dev->SetMaterial(&mat);
      }
      dev->SetTexture(0, textures[size_t(m % kTextures)]);
      dev->SetStreamSource(0, vbs[size_t(m)], sizeof(Vertex));
      dev->SetIndices(ibs[size_t(m)], 0);
      dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0, triangleCount);
    }
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    // Waits until the GL has finished the frame, so the measured time covers execution and not
    // just the queuing of commands.
    glFinish();
  }

  d3dgl::Device* Device() { return static_cast<d3dgl::Device*>(dev); }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* dev = nullptr;
  bool useShader = false;
  DWORD vs = 0;
  UINT vertexCount = 0, triangleCount = 0;
  std::vector<IDirect3DVertexBuffer8*> vbs;
  std::vector<IDirect3DIndexBuffer8*> ibs;
  std::vector<IDirect3DTexture8*> textures;
};

// The library may call this several times with growing iteration counts, and each call builds its
// own scene. Counters are differences between two snapshots, so the cost of Init and of the first
// frame is left out.
void DrawMeshes(benchmark::State& state, bool engineShader) {
  Scene scene;
  if (!scene.Init(engineShader)) {
    state.SkipWithError("no headless device");
    return;
  }
  scene.Frame();   // warm-up: compiles, links and vertex arrays happen here
  const d3dgl::Device::Stats warm = scene.Device()->GetStats();
  const auto ffWarm = scene.Device()->FixedFunction().GetStats();
  for (auto _ : state) scene.Frame();
  const d3dgl::Device::Stats end = scene.Device()->GetStats();
  const auto ffEnd = scene.Device()->FixedFunction().GetStats();
  // Zero if no draws were counted, which the ratios below test before dividing.
  const double draws = double(end.draws - warm.draws);
  state.counters["gl_calls_per_draw"] = draws > 0 ? double(end.glCalls - warm.glCalls) / draws : 0.0;
  state.counters["links_after_warmup"] = double(end.programLinks - warm.programLinks);
  state.counters["compiles_after_warmup"] =
      double(end.userShaderCompiles - warm.userShaderCompiles) + double(ffEnd.vertexCompiles - ffWarm.vertexCompiles) +
      double(ffEnd.pixelCompiles - ffWarm.pixelCompiles);
  // Uniform-buffer rewrites of the generated stages (their own GL calls, not in the count above).
  state.counters["ff_uploads_per_draw"] =
      draws > 0 ? double(ffEnd.vertexUploads - ffWarm.vertexUploads + ffEnd.pixelUploads - ffWarm.pixelUploads) / draws
                : 0.0;
  state.counters["draws_per_frame"] = double(kMeshes);
}

void BM_FixedFunctionMeshes(benchmark::State& state) { DrawMeshes(state, false); }
void BM_EngineShaderMeshes(benchmark::State& state) { DrawMeshes(state, true); }

}  // namespace

BENCHMARK(BM_FixedFunctionMeshes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineShaderMeshes)->Unit(benchmark::kMillisecond);
