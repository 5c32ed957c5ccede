#pragma once
// Test doubles for the World's tests: a model whose bounds and flags a test sets, a scene
// object and a renderer that record what the passes ask of them into one trace, a viewport
// that counts screenshots, and a counter the frame clock reads.

#include <cstdint>
#include <string>
#include <vector>

#include "ZRN_Light.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_PerfCounter.h"
#include "ZRN_Render3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_Viewport.h"
#include "ZRN_World.h"

namespace worldtest {

// One trace shared by the recording objects and the recording renderer.
inline std::vector<std::string>& Trace()
{
  static std::vector<std::string> trace;
  return trace;
}

class FakeModel : public ModelD3D {
public:
  explicit FakeModel(const char* name = "model", float radius = 1.0f, int sequences = 0,
                     int attachPoints = 0)
  {
    SetName(const_cast<char*>(name));
    m_fRadius = radius;
    m_uNumAttach = (unsigned char)attachPoints;
    m_vHalfExtent = Vector3(1.0f, 2.0f, 3.0f);
    m_Mesh = MESH{};
    m_Mesh.sequenceCount = sequences;
    m_pMesh = &m_Mesh;
  }
  ~FakeModel() override { m_pMesh = nullptr; }
  void SetCentre(const Vector3& c) { m_vCenter = c; }

private:
  MESH m_Mesh;
};

// A scene object that records the passes' calls as "<name>.<operation>".
class RecordingObject : public SimpleObject {
public:
  explicit RecordingObject(const char* name, int type = ZRN_OBJ_SIMPLE)
  {
    SetName(const_cast<char*>(name));
    m_uType = (unsigned short)type;
  }
  void Update() override { Trace().push_back(std::string(m_szName) + ".Update"); }
  void Render(Render3D*) override { Trace().push_back(std::string(m_szName) + ".Render"); }
  void PreRender(Render3D*) override { Trace().push_back(std::string(m_szName) + ".PreRender"); }
  void RenderSM(Render3D*) override { Trace().push_back(std::string(m_szName) + ".RenderSM"); }
  void RenderSM_Static(Render3D*) override
  {
    Trace().push_back(std::string(m_szName) + ".RenderSM_Static");
  }
};

// A renderer that records the operations the World and scene objects call.
class RecordingRender : public Render3D {
public:
  int volumetric = 0; // what BeginVolumetric answers
  std::vector<RenderQueEntry> queue;
  std::vector<std::vector<float>> cubes, lines; // size/pos or from/to, then the colour

  bool quiet = false; // records nothing

  RecordingRender() { queue.reserve(64); }
  void Note(const std::string& s)
  {
    if (!quiet)
      Trace().push_back(s);
  }

  void RenderWorldSM() override {}
  void RenderScreenQuad(float, float, float, float, void*) override {}
  void SetupShadowMapStates() override { Note("SetupShadowMapStates"); }
  void SetOverrideTex(void*) override {}
  void SetFog(float, float*) override {}
  float GetFog(float*) override { return 0.0f; }
  void PushFog() override {}
  void PopFog() override {}
  void DisableFog() override {}
  Vector3 GetSunDir() override { return Vector3(0.0f, 0.0f, -1.0f); }
  void SetUseVolumetric(int) override {}
  int BeginVolumetric() override
  {
    Note("BeginVolumetric");
    return volumetric;
  }
  int EndVolumetric() override
  {
    Note("EndVolumetric");
    return 0;
  }
  void ApplyVolumetric() override { Note("ApplyVolumetric"); }
  int GetCapsLevel() override { return 0; }
  void CreateShaders() override {}
  void CreateShadersBasic() override {}
  bool HasDeviceCap(int) override { return false; }
  void RenderSunShadow() override { Note("RenderSunShadow"); }
  void RenderStaticShadows() override {}
  void* GetSunShadowTex() override { return nullptr; }
  void ShowSunShadow() override {}
  void ShowVolumetricBuffer() override {}
  void ResetStreams() override {}
  void SetBlendColor(float, float, float, float) override {}
  void LoadNormalizerCubemap() override {}
  void ClearRenderQueue() override { queue.clear(); }
  RenderQueEntry* AddQueueEntry() override
  {
    queue.push_back(RenderQueEntry{});
    return &queue.back();
  }
  void RenderQueue() override {}

  void ResetLights() override { Note("ResetLights"); }
  void SetupSun() override { Note("SetupSun"); }
  void SetupLight(int n, Light* l) override
  {
    Note("SetupLight " + std::to_string(n) + " " + static_cast<SimpleObject*>(l)->GetName());
  }
  void RenderCube(Vector3& size, Vector3& pos, float* c, void*, int) override
  {
    Note("RenderCube");
    cubes.push_back({size.x, size.y, size.z, pos.x, pos.y, pos.z, c[0], c[1], c[2], c[3]});
  }
  void RenderLine(Vector3& a, Vector3& b, float* c) override
  {
    Note("RenderLine");
    lines.push_back({a.x, a.y, a.z, b.x, b.y, b.z, c[0], c[1], c[2], c[3]});
  }
  void RenderSphere(Vector3&, float, int) override { Note("RenderSphere"); }
  void RenderObject(ModelD3D*, Matrix44&, bool, char, void*, float) override
  {
    Note("RenderObject");
  }
  void RenderObjectSM(ModelD3D*, Matrix44&) override { Note("RenderObjectSM"); }
  void SetupEntryAnim(RenderQueEntry* e, int animated) override
  {
    e->m_bAnimated = (unsigned char)animated;
    Note("SetupEntryAnim " + std::to_string(animated));
  }
};

// A viewport that only counts the screenshots it is asked for and records its camera.
class RecordingView : public Viewport {
public:
  int screenshots = 0;
  int lookCalls = 0;
  void TakeScreenShot() override { ++screenshots; }
  void SetViewLook(Vector3& eye, Vector3& at, Vector3& up) override
  {
    ++lookCalls;
    Viewport::SetViewLook(eye, at, up);
  }
};

// A performance counter the test advances by hand (1000 ticks a second).
struct ManualCounter {
  static int64_t& Now()
  {
    static int64_t now = 0;
    return now;
  }
  static int64_t Read() { return Now(); }
  // Installs the counter, starting after whatever the clock read last.
  static void Install()
  {
    Now() += ReadPerfCounter() + 1000000;
    SetPerfCounterSource(&ManualCounter::Read, 1000);
  }
  static void Advance(int64_t ticks) { Now() += ticks; }
  static void Uninstall() { SetPerfCounterSource(nullptr, 0); }
};

// The renderer the World keeps between tests (it must never point at a test's local).
inline RecordingRender& IdleRender()
{
  static RecordingRender r;
  r.quiet = true;
  return r;
}

// Puts the World back into the state of a fresh scene with no renderer work pending.
inline void CleanWorld(World* w)
{
  w->RemoveAllObjects(false);
  w->SetCameraObj(nullptr, nullptr);
  w->SetCurView(nullptr);
  w->ToggleCamView(false);
  w->SetConstant(0);
  w->ResetCameraSpd();
  w->ClearMdlReplace();
  w->SetNumStartPoints(0);
  World::Pause(0);
  World::m_pFollowCamObj = nullptr;
  w->SetRender(&IdleRender());
  Trace().clear();
}

} // namespace worldtest
