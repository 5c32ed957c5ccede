// Viewport cameras: the derived yaw and pitch of SetViewLook, mouse look, the camera modes,
// the model orbit, orthographic pan and zoom, and when Update rebuilds the view matrix.
#include <cmath>

#include "ViewportTestKit.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_World.h"

using vptest::Near;
using vptest::Unit;
using vptest::ViewportProbe;

namespace {

const float kPi = 3.14159265f;

// The free camera of a following frame looks the way SetViewLook pointed it.
TEST(ViewportCamera, FreeFlyContinuesFromSetViewLook)
{
  struct Case {
    Vector3 eye, at;
  } cases[] = {
      {Vector3(0, -5, 0), Vector3(0, 0, 0)}, // along +y: yaw -pi/2
      {Vector3(0, 5, 0), Vector3(0, 0, 0)},  // along -y
      {Vector3(-5, 0, 0), Vector3(0, 0, 0)}, // along +x
      {Vector3(5, 0, 0), Vector3(0, 0, 0)},  // along -x
      {Vector3(3, -4, 2), Vector3(0, 0, 0)},
      {Vector3(0, -5, 5), Vector3(0, 0, 0)}, // 45 degrees down
  };
  for (const Case& c : cases) {
    ViewportProbe v;
    Vector3 eye = c.eye, at = c.at, up(0, 0, 1);
    v.SetViewLook(eye, at, up);
    v.Update(0, 0, 0, 0, 0);
    EXPECT_TRUE(Near(Unit(v.GetCamLookAt() - v.GetCamLoc()), Unit(at - eye)))
        << "eye " << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_TRUE(Near(v.GetCamLoc(), eye));
  }
  ViewportProbe v;
  Vector3 eye(0, -5, 0), at(0, 0, 0), up(0, 0, 1);
  v.SetViewLook(eye, at, up);
  EXPECT_NEAR(v.m_fCamPitch, 0.0f, 1e-6f);
  EXPECT_NEAR(v.m_fCamYaw, -kPi / 2, 1e-5f);
}

TEST(ViewportCamera, MouseLookClampsPitchAndKeepsTheSignOfYaw)
{
  ViewportProbe v;
  ViewportProbe::SetAngles(0.0f, 1.4f);
  v.Update(0, 0, 0, 0, 0);
  v.Update(0, 20, VP_MOUSE_LEFT, 0, 0); // dy = 20: 1.4 + 0.128
  EXPECT_FLOAT_EQ(v.m_fCamPitch, 1.5f);

  ViewportProbe::SetAngles(-6.25f, 0.0f);
  v.Update(10, 20, VP_MOUSE_LEFT, 0, 0); // dx = 10
  EXPECT_FLOAT_EQ(v.m_fCamYaw, std::fmod(-6.25f - 0.064f, 6.2831855f));
  EXPECT_LT(v.m_fCamYaw, 0.0f);

  // Without the left button the mouse does not turn the camera.
  ViewportProbe::SetAngles(0.5f, 0.2f);
  v.Update(100, 100, 0, 0, 0);
  EXPECT_FLOAT_EQ(v.m_fCamYaw, 0.5f);
  EXPECT_FLOAT_EQ(v.m_fCamPitch, 0.2f);
}

enum Mode { FREE, WALK, TOP, OBJECT, OBJECT_ABOVE };

struct MoveCase {
  const char* name;
  Mode mode;
  int buttons;
  Vector3 move;     // expected change of the camera location
  Vector3 lookDir;  // expected look-at minus location, normalised
  Vector3 up;
};

// Moves of one UpdateCamera frame. The free and walking cameras face +x (yaw pi, pitch 0:
// f = (-1, 0, 0), so the right vector f x z is (0, 1, 0)); the object sits at (10, 0, 0),
// or straight above the camera.
TEST(ViewportCamera, CameraModesMoveByTheirSteps)
{
  const Vector3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  const MoveCase cases[] = {
      {"free down arrow", FREE, VP_KEY_DOWN, Vector3(-10, 0, 0), X, Z},
      {"free up arrow", FREE, VP_KEY_UP, Vector3(10, 0, 0), X, Z},
      {"free Z down", FREE, VP_KEY_Z | VP_KEY_DOWN, Vector3(0, 0, -10), X, Z},
      {"free Z up", FREE, VP_KEY_Z | VP_KEY_UP, Vector3(0, 0, 10), X, Z},
      {"free left", FREE, VP_KEY_LEFT, Vector3(0, 8, 0), X, Z},
      {"free right", FREE, VP_KEY_RIGHT, Vector3(0, -8, 0), X, Z},
      {"walk up arrow", WALK, VP_KEY_UP, Vector3(0.05f, 0, 0), X, Z},
      {"walk Z up", WALK, VP_KEY_Z | VP_KEY_UP, Vector3(0, 0, 1), X, Z},
      {"walk left", WALK, VP_KEY_LEFT, Vector3(0, 0.04f, 0), X, Z},
      {"top up arrow", TOP, VP_KEY_UP, Vector3(0, 10, 0), -Z, Y},
      {"top Z down", TOP, VP_KEY_Z | VP_KEY_DOWN, Vector3(0, 0, -10), -Z, Y},
      {"top left", TOP, VP_KEY_LEFT, Vector3(-8, 0, 0), -Z, Y},
      {"orbit up arrow", OBJECT, VP_KEY_UP, Vector3(0, 0, 2), X, Z},
      {"orbit Z up", OBJECT, VP_KEY_Z | VP_KEY_UP, Vector3(10, 0, 0), X, Z},
      {"orbit left", OBJECT, VP_KEY_LEFT, Vector3(0, -2, 0), X, Z},
      {"orbit straight up", OBJECT_ABOVE, VP_KEY_UP, Vector3(0, 2, 0), Z, Y},
  };
  for (const MoveCase& c : cases) {
    ViewportProbe v;
    SimpleObject target;
    Vector3 at = c.mode == OBJECT_ABOVE ? Vector3(0, 0, 10) : Vector3(10, 0, 0);
    target.SetLoc(at);
    ++World::m_nTimeKey;
    ViewportProbe::SetAngles(kPi, 0.0f);
    v.SetCamera(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
    v.CollisionMoveCam(c.mode == WALK);
    v.FixToTopView(c.mode == TOP);
    v.FixToObjView(c.mode == OBJECT || c.mode == OBJECT_ABOVE);
    v.m_pLastSelObj = &target;
    v.UpdateCamera(0, 0, 0, c.buttons);
    EXPECT_TRUE(Near(v.GetCamLoc(), c.move)) << c.name;
    Vector3 dir = Unit(v.GetCamLookAt() - v.GetCamLoc());
    if (c.mode == OBJECT || c.mode == OBJECT_ABOVE) {
      EXPECT_TRUE(Near(v.GetCamLookAt(), at)) << c.name;
      EXPECT_TRUE(Near(v.GetCamUp(), c.up)) << c.name;
    } else {
      EXPECT_TRUE(Near(dir, c.lookDir)) << c.name;
      EXPECT_TRUE(Near(v.GetCamUp(), c.up)) << c.name;
    }
  }
}

// The first switch that is set decides; the object orbit needs an object.
TEST(ViewportCamera, ModeSwitchesHaveAPriority)
{
  ViewportProbe v;
  ViewportProbe::SetAngles(kPi, 0.0f);
  v.SetCamera(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
  v.CollisionMoveCam(1);
  v.FixToTopView(1);
  v.UpdateCamera(0, 0, 0, VP_KEY_UP);
  EXPECT_TRUE(Near(v.GetCamLoc(), Vector3(0.05f, 0, 0))); // walking, not the top view

  v.CollisionMoveCam(0);
  v.FixToTopView(0);
  v.FixToObjView(1); // no object selected: free fly
  v.SetCamera(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
  v.UpdateCamera(0, 0, 0, VP_KEY_UP);
  EXPECT_TRUE(Near(v.GetCamLoc(), Vector3(10, 0, 0)));
}

// The model orbit turns by five degrees for any mouse delta beyond one pixel.
TEST(ViewportCamera, ModelOrbitTurnsInFiveDegreeSteps)
{
  const float c5 = 10.0f * std::cos(5.0f * kPi / 180.0f);
  const float s5 = 10.0f * std::sin(5.0f * kPi / 180.0f);
  struct Case {
    const char* name;
    Vector3 start;
    float dx, dy;
    int buttons;
    Vector3 end;
  } cases[] = {
      {"one pixel", Vector3(10, 0, 0), 1, 0, VP_MOUSE_LEFT, Vector3(10, 0, 0)},
      {"two pixels", Vector3(10, 0, 0), 2, 0, VP_MOUSE_LEFT, Vector3(c5, s5, 0)},
      {"fifty pixels", Vector3(10, 0, 0), 50, 0, VP_MOUSE_LEFT, Vector3(c5, s5, 0)},
      {"back", Vector3(10, 0, 0), -2, 0, VP_MOUSE_LEFT, Vector3(c5, -s5, 0)},
      {"vertical", Vector3(0, 10, 0), 0, 3, VP_MOUSE_LEFT, Vector3(0, c5, s5)},
      {"without the button", Vector3(10, 0, 0), 50, 50, 0, Vector3(10, 0, 0)},
      {"up arrow", Vector3(10, 0, 0), 0, 0, VP_KEY_UP, Vector3(9.75f, 0, 0)},
      {"down arrow", Vector3(10, 0, 0), 0, 0, VP_KEY_DOWN, Vector3(10.25f, 0, 0)},
  };
  for (const Case& c : cases) {
    ViewportProbe v;
    v.FixToMdlView(1);
    v.SetCamera(c.start, Vector3(0, 0, 0), Vector3(0, 0, 1));
    v.Update(100, 100, 0, 0, 0);
    v.Update(100 + c.dx, 100 + c.dy, c.buttons, 0, 0); // through Update's mouse delta
    EXPECT_TRUE(Near(v.GetCamLoc(), c.end, 1e-3f)) << c.name;
    EXPECT_TRUE(Near(v.GetCamLookAt(), Vector3(0, 0, 0))) << c.name;
  }
}

// Orthographic views pan their origin by 1 / scale per frame and project about it.
TEST(ViewportCamera, OrthographicPanAndZoom)
{
  struct Case {
    const char* name;
    int type;
    int buttons;
    float scale;
    Vector3 origin; // after two frames
    float scaleAfter;
  } cases[] = {
      {"y-z view, up arrow", 4, VP_KEY_UP, 2.0f, Vector3(0, 0, -1), 2.0f},
      {"y-z view, left", 5, VP_KEY_LEFT, 1.0f, Vector3(0, -2, 0), 1.0f},
      {"x-z view, down", 2, VP_KEY_DOWN, 1.0f, Vector3(0, 0, 2), 1.0f},
      {"x-z view, right", 3, VP_KEY_RIGHT, 0.5f, Vector3(4, 0, 0), 0.5f},
      {"x-y view, left and up", 6, VP_KEY_LEFT | VP_KEY_UP, 1.0f, Vector3(-2, -2, 0), 1.0f},
      {"x-y view, zoom in", 7, VP_KEY_ZOOMIN, 1.0f, Vector3(0, 0, 0), 1.02f},
      {"x-y view, zoom out", 7, VP_KEY_ZOOMOUT, 1.0f, Vector3(0, 0, 0), 0.98f},
      {"zoom out stops at 0.01", 7, VP_KEY_ZOOMOUT, 0.015f, Vector3(0, 0, 0), 0.01f},
      {"type 1 does not pan", 1, VP_KEY_LEFT | VP_KEY_ZOOMIN, 1.0f, Vector3(0, 0, 0), 1.0f},
      {"type 8 does not pan", 8, VP_KEY_UP, 1.0f, Vector3(0, 0, 0), 1.0f},
  };
  for (const Case& c : cases) {
    ViewportProbe v;
    v.SetScreen(200, 100);
    v.m_nViewType = c.type;
    v.SetScale(c.scale);
    v.Update(0, 0, c.buttons, 0, 0);
    v.Update(0, 0, c.buttons, 0, 0);
    EXPECT_TRUE(Near(v.GetOrigin(), c.origin)) << c.name;
    EXPECT_NEAR(v.GetScale(), c.scaleAfter, 1e-5f) << c.name;
  }

  // The projection centres on the panned origin: with view type 4 (origin y, z) the view
  // point (-origin y, origin z) lands in the middle, and the width spans client / scale.
  ViewportProbe v;
  v.SetScreen(200, 100);
  v.m_nViewType = 4;
  v.SetScale(2.0f);
  Vector3 origin(0, 3, 4);
  v.SetOrigin(origin);
  v.Update(0, 0, 0, 0, 0);
  Vector3 centre = Vector3(-3, 4, -5) * v.GetProjMtx();
  EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
  EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
  Vector3 edge = Vector3(-3 + 50, 4, -5) * v.GetProjMtx(); // half of 200 / 2
  EXPECT_NEAR(edge.x, 1.0f, 1e-5f);
}

// Edit modes other than 0 and 1 rebuild the view matrix only while a button or DELETE or
// INSERT is down.
TEST(ViewportCamera, ViewMatrixRebuildDependsOnTheEditMode)
{
  ViewportProbe v;
  v.ToggleCameraUpdate(0);
  v.SetCamera(Vector3(0, -5, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
  v.Update(0, 0, 0, 0, 0);
  Vector3 p(0, 0, 0);
  EXPECT_TRUE(Near(p * v.GetViewMtx(), Vector3(0, 0, -5)));

  v.SetCamera(Vector3(0, -9, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
  v.Update(0, 0, 0, 2, 0);
  EXPECT_TRUE(Near(p * v.GetViewMtx(), Vector3(0, 0, -5))) << "kept";
  v.Update(0, 0, VP_KEY_INSERT, 2, 0);
  EXPECT_TRUE(Near(p * v.GetViewMtx(), Vector3(0, 0, -9))) << "rebuilt";

  // The eye is scaled and moved by the origin; the target only moved.
  v.SetScale(2.0f);
  Vector3 origin(1, 0, 0);
  v.SetOrigin(origin);
  v.Update(0, 0, 0, 1, 0);
  EXPECT_TRUE(Near(Vector3(1, 0, 0) * v.GetViewMtx(), Vector3(0, 0, -18)));
}

} // namespace
