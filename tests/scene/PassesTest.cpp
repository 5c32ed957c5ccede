// The World's per-frame passes, checked through a renderer and scene objects that record
// what they are asked to do, and the queries over the object table.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "WorldTestKit.h"
#include "ZRN_ExtPath.h"
#include "ZRN_LogFile.h"
#include "ZRN_Path.h"

using namespace worldtest;
using Strings = std::vector<std::string>;

namespace {
// Fills the World singleton with recording objects, runs its passes and compares what was recorded
// with the full expected sequence. World and Path keep static state that outlives a test, so SetUp
// and TearDown both reset it. The fixture owns the objects and hands the World plain pointers, so
// slot numbers follow the order of the Add and AddLight calls. Tests that move objects without an
// Update step World::m_nTimeKey by hand before they run a pass or a query.
class PassesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    w = World::Instance();
    CleanWorld(w);
    w->SetRender(&render);
    w->SetConstant(1); // a fixed frame step
    Path::ClearNodes();
  }
  void TearDown() override
  {
    // TearDown runs before the fixture's members are destroyed, so the table is emptied while objs
    // and render still exist.
    CleanWorld(w);
    Path::ClearNodes();
    Path::SetSelNode(0, -1);
    Path::SetSelNode(1, -1);
  }
  RecordingObject* Add(const char* name, int type = ZRN_OBJ_SIMPLE, unsigned flags = 0x3)
  {
    objs.emplace_back(new RecordingObject(name, type));
    objs.back()->SetFlags(flags);
    w->AddObject(objs.back().get());
    return objs.back().get();
  }
  static void Place(SimpleObject* o, float x, float y, float z)
  {
    Matrix44 m;
    m.Identity();
    m.SetVector(Vector3(x, y, z), 3);
    o->SetMatrix(m);
  }
  World* w = nullptr;
  RecordingRender render;
  std::vector<std::unique_ptr<RecordingObject>> objs;
};
} // namespace

TEST_F(PassesTest, UpdateRunsLightsThenObjectsInTableOrder)
{
  Add("a");
  LightInit_t init{0, 1.0f, {1.0f, 1.0f, 1.0f}, Vector3(0.0f, 0.0f, 0.0f)};
  World::AddLight(&init);
  Add("hole");
  // The emptied slot is not refilled: the table ends as a 0, LIGHT01 1, empty 2, b 3, LIGHT04 4.
  // SetupLight counts lights and not slots, hence 0 and 1 in the trace.
  w->RemoveObject(2, false);
  Add("b");
  World::AddLight(&init);
  Trace().clear();
  w->Update();
  EXPECT_EQ((Strings{"ResetLights", "SetupSun", "a.Update", "SetupLight 0 LIGHT01", "b.Update",
                     "SetupLight 1 LIGHT04"}),
            Trace());

  // Without a renderer the clock still runs, nothing else does.
  w->SetRender(nullptr);
  const unsigned key = World::m_nTimeKey;
  Trace().clear();
  w->Update();
  EXPECT_TRUE(Trace().empty());
  EXPECT_EQ(key + 1, World::m_nTimeKey);
}

TEST_F(PassesTest, CameraViewFollowsTheSceneCameraAndCouplesTheirPaths)
{
  RecordingView view;
  w->SetCurView(&view);
  RecordingObject* cam = Add("cam", ZRN_OBJ_SIMPLE, 0x3 | 0x4);
  RecordingObject* target = Add("target", ZRN_OBJ_SIMPLE, 0x3 | 0x8);
  Place(cam, 1.0f, 2.0f, 3.0f);
  Place(target, 4.0f, 5.0f, 6.0f);
  cam->CreateExt(0);
  target->CreateExt(0);
  w->SetCameraObj(cam, target);
  w->ToggleCamView(true);
  w->SetCameraSpd(1.5f);
  w->Update();
  EXPECT_EQ(1, view.lookCalls);
  // The six coordinates all differ, so y 2 can only come from cam and z 6 only from target.
  EXPECT_FLOAT_EQ(2.0f, view.GetCamLoc().y);
  EXPECT_FLOAT_EQ(6.0f, view.GetCamLookAt().z);
  ExtPath* camExt = static_cast<ExtPath*>(cam->GetExt(0));
  ExtPath* targetExt = static_cast<ExtPath*>(target->GetExt(0));
  // The coupling has two ends: the camera's path links to the target, and the target's path has
  // the camera as its leader.
  EXPECT_EQ(target, camExt->GetLinkedObject());
  EXPECT_EQ(cam, targetExt->GetLeader());
  EXPECT_FLOAT_EQ(1.5f, camExt->GetSpeedMul());

  // A preferred target moves on its own.
  RecordingObject* free = Add("free", ZRN_OBJ_SIMPLE, 0x3 | 0x20);
  free->CreateExt(0);
  // free has a path extension just as target had, so the null leader below comes from its flags,
  // 0x20 in place of 0x8.
  w->SetCameraObj(cam, free);
  w->Update();
  EXPECT_EQ(nullptr, static_cast<ExtPath*>(free->GetExt(0))->GetLeader());
  // view is a local, so the World must let go of it before the test returns.
  w->SetCurView(nullptr);
}

// The trace shows two sweeps, objects without 0x400 first and then those with it, each in table
// order. So glass, added first, is drawn after tree, added last. Render leaves fog and sparks to
// PreRender and PostRender.
TEST_F(PassesTest, RenderDrawsOpaqueThenOverlayThenTranslucent)
{
  Add("glass", ZRN_OBJ_SIMPLE, 0x3 | 0x400);
  Add("rock");
  Add("fog", ZRN_OBJ_FOGVOLUME);
  Add("sparks", ZRN_OBJ_PSYSTEM);
  Add("lamp", ZRN_OBJ_LIGHT);
  Add("cam", ZRN_OBJ_SIMPLE, 0x3 | 0x4);
  Add("camglass", ZRN_OBJ_SIMPLE, 0x3 | 0x8 | 0x400);
  Add("hole");
  w->RemoveObject(7, false);
  Add("tree");
  Trace().clear();
  w->Render();
  EXPECT_EQ((Strings{"rock.Render", "lamp.Render", "cam.Render", "tree.Render", "glass.Render",
                     "camglass.Render"}),
            Trace());

  w->ToggleCamView(true); // lights and camera markers are left out, translucent ones are not
  Trace().clear();
  w->Render();
  EXPECT_EQ((Strings{"rock.Render", "tree.Render", "glass.Render", "camglass.Render"}), Trace());

  // A missing renderer skips one pass and takes back the last one set.
  w->SetRender(nullptr);
  World::gSaveRender = &render;
  Trace().clear();
  w->Render();
  EXPECT_TRUE(Trace().empty());
  w->Render();
  EXPECT_FALSE(Trace().empty());
}

// Ids follow the order of adding: corners 0, 1 and 2, then the command node 3. Node 2 is both
// selected and highlighted and comes out pink, so the selection colour wins over the highlight's
// white.
TEST_F(PassesTest, PathOverlayColoursAndLinks)
{
  Vector3 p[3] = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 10, 0)};
  for (Vector3& v : p)
    Path::AddNode(v);
  Path::ConnectNodes(0, 1);
  Path::ConnectNodes(1, 2);
  Path::ConnectNodes(2, 0);
  Path::AddCommandNode(Path::GetNode(0), Path::GetNode(1)); // id 3, halfway along 0 -> 1
  Path::SetSelNode(0, 0);
  Path::SetSelNode(1, 2);
  Path::m_NodeHighlight[1] = 1;
  Path::m_NodeHighlight[2] = 1;

  w->Render();
  ASSERT_EQ(4u, render.cubes.size());
  const float green[] = {0, 1, 0, 1}, white[] = {1, 1, 1, 1}, pink[] = {1, 0.5f, 0.5f, 1},
              grey[] = {0.5f, 0.5f, 0.5f, 1};
  const float* expect[] = {green, white, pink, grey};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::vector<float>(expect[i], expect[i] + 4),
              std::vector<float>(render.cubes[i].begin() + 6, render.cubes[i].end()))
        << "node " << i;
  EXPECT_FLOAT_EQ(5.0f, render.cubes[3][3]); // the command node sits on its edge
  EXPECT_FLOAT_EQ(0.25f, render.cubes[0][0]);
  ASSERT_EQ(3u, render.lines.size()); // none from the command node
  // A recorded line is start, end and colour. It runs 0.1 above the nodes in z, and cyan marks a
  // link from a node that is not highlighted.
  EXPECT_EQ((std::vector<float>{0, 0, 0.1f, 10, 0, 0.1f, 0, 1, 1, 1}), render.lines[0]);
  EXPECT_EQ(1.0f, render.lines[1][6]); // from a highlighted node: white

  render.lines.clear();
  w->SetCurveMode(1);
  w->Render();
  // The mode lives in the World singleton, so it is put back before the assertion below can end
  // the test early.
  w->SetCurveMode(0);
  // 3 links x 9 segments = 27, so segment 8 is the last one of the link 0 -> 1 and ends at (10,
  // 0).
  ASSERT_EQ(27u, render.lines.size()); // nine segments per link
  EXPECT_NEAR(0.0f, render.lines[0][0], 1e-5f);
  EXPECT_NEAR(10.0f, render.lines[8][3], 1e-5f); // the curve ends on the linked node
  EXPECT_NEAR(0.0f, render.lines[8][4], 1e-5f);
  Path::m_NodeHighlight[1] = Path::m_NodeHighlight[2] = 0;

  render.cubes.clear();
  w->ToggleCamView(true); // the saver never draws the overlay
  w->Render();
  EXPECT_TRUE(render.cubes.empty());
}

// Both calls are traced as one frame. fog is drawn between BeginVolumetric and EndVolumetric,
// ahead of bg's pre-render, and sparks comes after it. missing has a model like bg but is skipped
// for its flag 0x20000000.
TEST_F(PassesTest, PreAndPostRender)
{
  FakeModel model("m");
  RecordingObject* bg = Add("bg");
  bg->SetModel(&model);
  RecordingObject* missing = Add("missing", ZRN_OBJ_SIMPLE, 0x3 | 0x20000000);
  missing->SetModel(&model);
  Add("bare"); // no model: no pre-render
  Add("fog", ZRN_OBJ_FOGVOLUME);
  Add("sparks", ZRN_OBJ_PSYSTEM);

  render.SetUseShadows(2);
  render.volumetric = 1;
  Trace().clear();
  w->PreRender();
  w->PostRender();
  EXPECT_EQ((Strings{"RenderSunShadow", "BeginVolumetric", "fog.Render", "EndVolumetric",
                     "bg.PreRender", "sparks.Render", "ApplyVolumetric"}),
            Trace());

  render.SetUseShadows(0);
  render.volumetric = 0;
  // With volumetric at 0, BeginVolumetric is still called, but fog.Render and EndVolumetric drop
  // out of the trace.
  Trace().clear();
  w->PreRender();
  w->PostRender();
  // The volumetric buffer, once used, is applied every frame.
  EXPECT_EQ((Strings{"BeginVolumetric", "bg.PreRender", "sparks.Render", "ApplyVolumetric"}),
            Trace());
}

// An animated model or a path extension puts an object in the dynamic pass, a still one goes to
// the static pass, and no object is in both. cam, ghost and lamp have the animated model and bare
// has a path extension, so the flag, the type or the lack of a model is what keeps them out.
TEST_F(PassesTest, ShadowCasterFilters)
{
  FakeModel still("still", 1.0f, 0), animated("anim", 1.0f, 2), background("bg", 1.0f, 0);
  background.SetFlag(0x1);
  struct Case {
    const char* name;
    int type;
    unsigned flags;
    ModelD3D* model;
    bool pathExt;
    float z;
    bool dynamic, fixed; // cast in RenderSM, in RenderSM_Static
  };
  const Case cases[] = {
      {"still", ZRN_OBJ_SIMPLE, 0x3, &still, false, 0.0f, false, true},
      {"anim", ZRN_OBJ_ANIMATED, 0x3, &animated, false, 0.0f, true, false},
      {"walker", ZRN_OBJ_SIMPLE, 0x3, &still, true, 0.0f, true, false},
      {"sunk", ZRN_OBJ_SIMPLE, 0x3, &still, false, -1.9f, false, false},
      {"justabove", ZRN_OBJ_SIMPLE, 0x3, &still, false, -1.89f, false, true},
      {"ripple", ZRN_OBJ_SIMPLE, 0x3, &background, false, 0.0f, false, false},
      {"cam", ZRN_OBJ_SIMPLE, 0x3 | 0x4, &animated, true, 0.0f, false, false},
      {"ghost", ZRN_OBJ_SIMPLE, 0x3 | 0x20000000, &animated, false, 0.0f, false, false},
      {"lamp", ZRN_OBJ_LIGHT, 0x3, &animated, false, 0.0f, false, false},
      {"bare", ZRN_OBJ_SIMPLE, 0x3, nullptr, true, 0.0f, false, false},
  };
  Strings dynamic, fixed;
  for (const Case& c : cases) {
    RecordingObject* o = Add(c.name, c.type, c.flags);
    o->SetModel(c.model);
    // Height counts as well: at z -1.9 the object casts in neither pass, at -1.89 it does, so the
    // limit itself is excluded.
    Place(o, 0.0f, 0.0f, c.z);
    if (c.pathExt)
      o->CreateExt(0);
    if (c.dynamic)
      dynamic.push_back(std::string(c.name) + ".RenderSM");
    if (c.fixed)
      fixed.push_back(std::string(c.name) + ".RenderSM_Static");
  }
  ++World::m_nTimeKey;
  Trace().clear();
  w->RenderSM();
  dynamic.insert(dynamic.begin(), "SetupShadowMapStates");
  EXPECT_EQ(dynamic, Trace());
  Trace().clear();
  w->RenderSM_Static();
  fixed.insert(fixed.begin(), "SetupShadowMapStates");
  EXPECT_EQ(fixed, Trace());
}

// The ray is the z axis, so z has no part in the distance: far is 5 away, first and twin are 2
// away. A later object must be strictly nearer to replace the one already found.
TEST_F(PassesTest, SelectObjPicksTheObjectNearestTheRay)
{
  Vector3 a(0.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 10.0f);
  EXPECT_EQ(nullptr, w->SelectObj(a, b));
  RecordingObject* far = Add("far");
  RecordingObject* first = Add("first");
  RecordingObject* twin = Add("twin");
  Place(far, 5.0f, 0.0f, 3.0f);
  Place(first, 0.0f, 2.0f, -50.0f); // the line is infinite: behind a counts too
  Place(twin, -2.0f, 0.0f, 7.0f);
  ++World::m_nTimeKey;
  EXPECT_FLOAT_EQ(5.0f, w->DistRay(far, a, b));
  EXPECT_EQ(first, w->SelectObj(a, b)); // equal distances: the first in table order
}

// FindObject_Start keeps the search and FindObject_Next carries it on in table order. plain sits
// at the very centre but lacks 0x2000; far has no model to widen the search, so 7.5 is beyond the
// radius 3.
TEST_F(PassesTest, ProximitySearch)
{
  FakeModel big("big", 2.0f);
  RecordingObject* near = Add("near", ZRN_OBJ_SIMPLE, 0x3 | 0x2000);
  RecordingObject* plain = Add("plain");
  RecordingObject* reach = Add("reach", ZRN_OBJ_SIMPLE, 0x2000);
  RecordingObject* far = Add("far", ZRN_OBJ_SIMPLE, 0x2000);
  Place(near, 1.0f, 0.0f, 0.0f);
  Place(plain, 0.0f, 0.0f, 0.0f);
  Place(reach, 7.0f, 0.0f, 0.0f); // 7 away; model radius 2 x scale 2 plus search radius 3
  Vector3 two(2.0f, 2.0f, 2.0f);
  reach->SetScale(two);
  reach->SetModel(&big);
  Place(far, 7.5f, 0.0f, 0.0f);
  ++World::m_nTimeKey;

  Vector3 origin(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(near, w->FindObject_Start(0x2000, origin, 3.0f));
  EXPECT_EQ(reach, w->FindObject_Next());
  EXPECT_EQ(nullptr, w->FindObject_Next());
  EXPECT_EQ(nullptr, w->FindObject_Next()); // past the end stays there

  // A search that finds nothing leaves nothing for FindObject_Next.
  Vector3 away(1000.0f, 0.0f, 0.0f);
  // The search above had matches, so a miss must also replace its stored state, or FindObject_Next
  // could go on with the old one.
  EXPECT_EQ(nullptr, w->FindObject_Start(0x2000, away, 1.0f));
  EXPECT_EQ(nullptr, w->FindObject_Next());
}

// Stderr shows a repeated fault once until RemoveAllObjects starts a new scene, while the log
// takes every report. Of the five calls, three reach stderr and all five reach the log.
TEST_F(PassesTest, FrameLoopFaultsShowOnceEachPerScene)
{
  const std::string logName = std::string(ZRN_TEST_OUT) + "/scene_faults.log";
  ASSERT_TRUE(g_Log.Open(logName.c_str()));
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i)
    World::ReportSceneFault("ZRN_ExtPath", 10, LOG_PATH, "{Path} Node ERROR!", "node 4");
  World::ReportSceneFault("ZRN_ExtPath", 11, LOG_PATH, "{Path} Node ERROR!", "node 5");
  w->RemoveAllObjects(false); // a new scene
  World::ReportSceneFault("ZRN_ExtPath", 10, LOG_PATH, "{Path} Node ERROR!", "node 4");
  const std::string shown = testing::internal::GetCapturedStderr();
  // Closed before the file is read back, so that buffered lines are in it.
  g_Log.Close();

  EXPECT_EQ("[{Path} Node ERROR!] node 4\n[{Path} Node ERROR!] node 5\n"
            "[{Path} Node ERROR!] node 4\n",
            shown);
  std::ifstream in(logName);
  std::stringstream log;
  log << in.rdbuf();
  const std::string line = "ERROR: Path - File: ZRN_ExtPath, Line: 10 > node 4\n";
  EXPECT_EQ(line + line + line + "ERROR: Path - File: ZRN_ExtPath, Line: 11 > node 5\n" + line,
            log.str());
}
