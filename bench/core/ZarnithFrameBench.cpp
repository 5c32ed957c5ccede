// Whole frames through the facade: Zarnith::Update and Zarnith::Render (viewport input, the
// World's frame, every frame phase of the Direct3D viewport, the glow filter and the present)
// for a few hundred model objects at 1024 x 768, headless on a level-3 card. Reports the time
// per frame and the frame phases from the World's timer statics, averaged over the run.
//
//   ZRN_SOUND_DEVICE=null build-*/bench/bench_zarnith_frame
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../tests/assets/ModelFileFixture.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_Viewport.h"
#include "ZRN_World.h"
#include "ZRN_Zarnith.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kGrid = 12; // a model is a kGrid x kGrid patch: 288 triangles

// A patch of (kGrid + 1)^2 vertices over the unit square, both windings.
std::string WritePatchModel()
{
  mfix::File f;
  for (int j = 0; j <= kGrid; ++j)
    for (int i = 0; i <= kGrid; ++i) {
      const float u = float(i) / kGrid, v = float(j) / kGrid;
      f.vertices.push_back(mfix::Vertex{{{u, v, 0.0f}}, {{0.0f, 0.0f, 1.0f}}, u, v});
    }
  mfix::Surface s;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      const uint16_t a = uint16_t(j * (kGrid + 1) + i), b = uint16_t(a + 1);
      const uint16_t c = uint16_t(a + kGrid + 1), d = uint16_t(c + 1);
      s.indices.insert(s.indices.end(), {a, b, c, c, b, d, a, c, b, c, d, b});
    }
  f.surfaces.push_back(s);
  return mfix::WriteBytes("/tmp/zrn_bench_patch.mdl", mfix::Build(f));
}

void BM_FacadeFrame(benchmark::State& state)
{
  const int objects = int(state.range(0));
  setenv("ZRN_D3D_HEADLESS", "1", 0);
  Zarnith& z = Zarnith::m_ZRN;
  World::Instance()->RemoveAllObjects(false);
  char root[] = ".";
  if (!z.Init(nullptr, nullptr, root, 1, 0, 0, kWidth, kHeight, 1) || !z.m_pRender) {
    state.SkipWithError("Init failed");
    return;
  }
  char none[] = "";
  z.SetupFileSystem(true, none, false);
  const std::string file = WritePatchModel();

  // Objects on a square grid in the x-y plane, the camera above looking down on all of them.
  const int side = 1;
  int perRow = 1;
  while (perRow * perRow < objects)
    ++perRow;
  for (int k = 0; k < objects; ++k) {
    Matrix44 m;
    m.Identity();
    m.SetVector(Vector3(float((k % perRow) * 2 * side), float((k / perRow) * 2 * side), 0.0f), 3);
    char name[] = "patch";
    char path[256];
    std::snprintf(path, sizeof(path), "%s", file.c_str());
    z.AddObject(name, path, &m, 0);
  }
  const float centre = float(perRow - 1) * side;
  Vector3 eye(centre, centre - 1.0f, float(perRow) * 2.2f), at(centre, centre, 0.0f),
      up(0.0f, 0.0f, 1.0f);
  z.m_pViewport->SetViewLook(eye, at, up);

  double render = 0, setup = 0, preWorld = 0, world = 0, clear = 0, end = 0;
  for (auto _ : state) {
    z.Update();
    z.Render();
    render += World::m_fRenderTime;
    setup += World::m_fSetupRenderTime;
    preWorld += World::m_fPreRenderWorldTime;
    world += World::m_fRenderWorldTime;
    clear += World::m_fClearTime;
    end += World::m_fEndTime;
  }
  const double n = double(state.iterations());
  const double ms = 1000.0 / (n > 0 ? n : 1.0);
  state.counters["viewport_ms"] = render * ms;
  state.counters["setup_ms"] = setup * ms;
  state.counters["prerender_ms"] = preWorld * ms;
  state.counters["renderworld_ms"] = world * ms;
  state.counters["clear_ms"] = clear * ms;
  state.counters["end_ms"] = end * ms;
  state.counters["glow"] = z.m_pPostFX && z.m_bPostFX ? 1 : 0;
  z.Destroy();
  World::Instance()->RemoveAllObjects(false);
}

BENCHMARK(BM_FacadeFrame)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
