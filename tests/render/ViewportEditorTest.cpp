// The in-engine editor, driven frame by frame through Viewport::Update with the input mask:
// object picking, locking, dragging, lifting, scaling, turning, copying and deleting, and
// path nodes inserted, picked, dragged, linked and unlinked.
#include <cmath>
#include <memory>

#include "../scene/WorldTestKit.h"
#include "ViewportTestKit.h"
#include "ZRN_ExtPath.h"

using vptest::Near;
using vptest::ViewportProbe;

namespace {

const int kObjects = 1; // Update's editMode that edits
const int kTargetObjects = 0, kTargetNodes = 1;

SimpleObject* g_picked = nullptr;
int g_pickCalls = 0;
void OnPick(SimpleObject* o)
{
  g_picked = o;
  ++g_pickCalls;
}

// A 200 x 200 view with a 90-degree lens whose camera stays where the test puts it.
class ViewportEditor : public ::testing::Test {
protected:
  void SetUp() override
  {
    world = World::Instance();
    worldtest::CleanWorld(world);
    view.SetScreen(200, 200);
    view.SetFOV(90.0f, 1.0f);
    view.ToggleCameraUpdate(0);
    g_picked = nullptr;
    g_pickCalls = 0;
  }
  void TearDown() override
  {
    worldtest::CleanWorld(world); // before the objects of the test go
    Path::SetCurPath(nullptr);
    Path::ClearNodes();
    Path::SetSelNode(0, -1);
    Path::SetSelNode(1, -1);
    Viewport::UseDefNode(0);
    Viewport::SetAutoLink(0);
  }

  // Camera at (0, -50, 0) looking along +y: the screen centre sees the origin, and 20 world
  // units to the right at the origin's distance are 40 pixels right of the centre.
  // The first frame sets the view matrix and the previous mouse position, so that a pick
  // at (x, y) next drags nothing.
  void LookAlongY(float x = 100, float y = 100)
  {
    view.SetCamera(Vector3(0, -50, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    Frame(x, y, 0, 0);
  }
  // Camera 50 above the origin looking down, screen up = +y.
  void LookDown()
  {
    view.SetCamera(Vector3(0, 0, 50), Vector3(0, 0, 0), Vector3(0, 1, 0));
    Frame(100, 100, 0, 0, kTargetNodes);
  }
  void Frame(float x, float y, int buttons, int editMode = kObjects,
             int target = kTargetObjects)
  {
    view.Update(x, y, buttons, editMode, target);
    ++World::m_nTimeKey; // objects recompute their world matrix next frame
  }
  SimpleObject* Add(const char* name, const Vector3& at)
  {
    objects.emplace_back(new SimpleObject);
    SimpleObject* o = objects.back().get();
    o->SetName(const_cast<char*>(name));
    Vector3 loc = at;
    o->SetLoc(loc);
    world->AddObject(o);
    return o;
  }

  World* world = nullptr;
  ViewportProbe view;
  std::vector<std::unique_ptr<SimpleObject>> objects;
};

TEST_F(ViewportEditor, RightClickPicksTheObjectUnderTheCursorAndLocksIt)
{
  SimpleObject* a = Add("a", Vector3(0, 0, 0));
  SimpleObject* b = Add("b", Vector3(20, 0, 0));
  view.SetObjSelectCallback(OnPick);
  LookAlongY();

  Frame(140, 100, VP_MOUSE_RIGHT);
  EXPECT_EQ(view.GetSelObj(), b);
  EXPECT_TRUE(b->IsFlagSet(ZRN_OF_SELECTED));
  EXPECT_EQ(g_picked, b);
  EXPECT_EQ(g_pickCalls, 1);

  Frame(140, 100, 0); // released: b stays as the last selected object
  EXPECT_EQ(view.GetSelObj(), b);
  EXPECT_EQ(view.m_pSelObj, nullptr);

  // The lock holds: another pick returns b although a is under the cursor.
  Frame(100, 100, VP_MOUSE_RIGHT);
  EXPECT_EQ(view.GetSelObj(), b);
  Frame(100, 100, 0);

  view.LockObject(nullptr);
  Frame(100, 100, VP_MOUSE_RIGHT);
  EXPECT_EQ(view.GetSelObj(), a);
  EXPECT_FALSE(b->IsFlagSet(ZRN_OF_SELECTED));
  EXPECT_TRUE(a->IsFlagSet(ZRN_OF_SELECTED));
}

TEST_F(ViewportEditor, NothingIsEditedOutsideEditModeOneOrWithTheLeftButton)
{
  Add("a", Vector3(0, 0, 0));
  LookAlongY();
  Frame(100, 100, VP_MOUSE_RIGHT, 0);
  EXPECT_EQ(view.GetSelObj(), nullptr);
  Frame(100, 100, VP_MOUSE_RIGHT | VP_MOUSE_LEFT);
  EXPECT_EQ(view.GetSelObj(), nullptr);
}

// One pick frame, then one frame with the mouse moved by (dx, dy) and the keys held.
struct DragCase {
  const char* name;
  int keys;
  float dx, dy;
  Vector3 loc;   // location after the drag
  Vector3 scale; // scale after the drag
};

TEST_F(ViewportEditor, DraggingMovesLiftsAndScales)
{
  // Rows 0 and 1 of the view matrix turn a drag to the right into +x; the step is
  // 0.003 x the distance to the camera (50) per pixel.
  const DragCase cases[] = {
      {"drag right", 0, 10, 0, Vector3(1.5f, 0, 0), Vector3(1, 1, 1)},
      {"Z lifts by -dy / 10", VP_KEY_Z, 3, 10, Vector3(0, 0, -1), Vector3(1, 1, 1)},
      {"S grows by -dy / 10", VP_KEY_S, 0, -5, Vector3(0, 0, 0), Vector3(1.5f, 1.5f, 1.5f)},
      {"S stops at 0.1", VP_KEY_S, 0, 100, Vector3(0, 0, 0), Vector3(0.1f, 0.1f, 0.1f)},
      {"S without vertical movement", VP_KEY_S, 30, 0, Vector3(0, 0, 0), Vector3(1, 1, 1)},
  };
  for (const DragCase& c : cases) {
    SimpleObject* a = Add(c.name, Vector3(0, 0, 0));
    view.LockObject(nullptr);
    view.ClearSelected();
    LookAlongY();
    Frame(100, 100, VP_MOUSE_RIGHT);
    ASSERT_EQ(view.GetSelObj(), a) << c.name;
    Frame(100 + c.dx, 100 + c.dy, VP_MOUSE_RIGHT | c.keys);
    EXPECT_TRUE(Near(a->GetLoc(), c.loc)) << c.name;
    EXPECT_TRUE(Near(a->GetScale(), c.scale)) << c.name;
    Frame(100 + c.dx, 100 + c.dy, 0);
    world->RemoveObject(a->GetID(), true);
  }
}

// Y, P and R turn the object about its own location by 0.1 radian per pixel; each keeps
// a different axis of the object fixed.
TEST_F(ViewportEditor, TurnKeysRotateAboutTheObjectsLocation)
{
  struct Case {
    const char* name;
    int key;
    float dx, dy;
    int fixedRow; // the row of the local matrix the turn leaves alone
  } cases[] = {
      {"Y turns with dx", VP_KEY_Y, 10, 0, 2},
      {"P turns with dy", VP_KEY_P, 0, 10, 0},
      {"R turns with dx", VP_KEY_R, 10, 0, 1},
  };
  for (const Case& c : cases) {
    SimpleObject* a = Add(c.name, Vector3(3, 0, 2));
    view.LockObject(nullptr);
    view.ClearSelected();
    LookAlongY(106, 96);
    Frame(106, 96, VP_MOUSE_RIGHT); // over (3, 0, 2)
    ASSERT_EQ(view.GetSelObj(), a) << c.name;

    // Movement along the other axis turns nothing.
    const float wx = c.dx != 0 ? 0.0f : 10.0f, wy = c.dx != 0 ? 10.0f : 0.0f;
    Frame(106 + wx, 96 + wy, VP_MOUSE_RIGHT | c.key);
    Matrix44 same = a->GetMatrix_NoScale();
    EXPECT_TRUE(Near(same.GetVector(0), Vector3(1, 0, 0))) << c.name;
    EXPECT_TRUE(Near(same.GetVector(1), Vector3(0, 1, 0))) << c.name;

    Frame(106 + wx + c.dx, 96 + wy + c.dy, VP_MOUSE_RIGHT | c.key);
    Matrix44 m = a->GetMatrix_NoScale();
    EXPECT_TRUE(Near(m.GetVector(3), Vector3(3, 0, 2))) << c.name;
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    for (int row = 0; row < 3; ++row) {
      const bool same = Near(m.GetVector(row), axes[row], 1e-3f);
      EXPECT_EQ(same, row == c.fixedRow) << c.name << ", row " << row;
    }
    Frame(0, 0, 0);
    world->RemoveObject(a->GetID(), true);
  }
}

TEST_F(ViewportEditor, DeleteAndInsertActOnTheEditedObject)
{
  SimpleObject* a = Add("a", Vector3(0, 0, 0));
  Add("b", Vector3(20, 0, 0));
  LookAlongY();

  Frame(100, 100, VP_MOUSE_RIGHT);
  ASSERT_EQ(view.GetSelObj(), a);
  Frame(100, 100, VP_MOUSE_RIGHT | VP_KEY_INSERT);
  EXPECT_EQ(world->GetNumObjs(), 3);
  SimpleObject* copy = world->FindObject(2);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(Near(copy->GetLoc(), Vector3(0, 0, 0)));
  EXPECT_EQ(view.GetSelObj(), nullptr);

  // The lock still returns a; DELETE takes it out of the table.
  Frame(100, 100, 0);
  Frame(100, 100, VP_MOUSE_RIGHT);
  ASSERT_EQ(view.GetSelObj(), a);
  Frame(100, 100, VP_MOUSE_RIGHT | VP_KEY_DELETE);
  EXPECT_EQ(a->GetID(), -1);
  EXPECT_EQ(world->GetNumObjs(), 2);
  EXPECT_EQ(world->FindObject(const_cast<char*>("a")), nullptr);
  EXPECT_EQ(view.GetSelObj(), nullptr);
}

// DELETE without the right button removes the last selected object.
TEST_F(ViewportEditor, DeleteRemovesTheLastSelectedObject)
{
  SimpleObject* a = Add("a", Vector3(0, 0, 0));
  LookAlongY();
  Frame(100, 100, VP_MOUSE_RIGHT);
  Frame(100, 100, 0);
  ASSERT_EQ(view.GetSelObj(), a);
  Frame(100, 100, VP_KEY_DELETE);
  EXPECT_EQ(a->GetID(), -1);
  EXPECT_EQ(world->GetNumObjs(), 0);
  EXPECT_EQ(view.GetSelObj(), nullptr);
}

TEST_F(ViewportEditor, PathExtensionIsAttachedByMessageAndRemovedWithU)
{
  SimpleObject* a = Add("a", Vector3(0, 0, 0));
  Vector3 p0(0, 0, 0), p1(10, 0, 0);
  const int n0 = Path::AddNode(p0);
  const int n1 = Path::AddNode(p1);
  Path::ConnectNodes(n0, n1);
  LookAlongY();

  view.SendViewportMessage(1); // nothing selected
  EXPECT_EQ(a->GetExt(0), nullptr);

  Frame(100, 100, VP_MOUSE_RIGHT);
  Frame(100, 100, 0);
  Path::SetSelNode(0, -1);
  view.SendViewportMessage(1); // no node selected
  EXPECT_EQ(a->GetExt(0), nullptr);
  Path::SetSelNode(0, n0);
  view.SendViewportMessage(2); // not the attach message
  EXPECT_EQ(a->GetExt(0), nullptr);
  view.SendViewportMessage(1);
  ExtPath* ext = static_cast<ExtPath*>(a->GetExt(0));
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->GetStartNode(), n0);

  Frame(100, 100, VP_KEY_U);
  EXPECT_EQ(a->GetExt(0), nullptr);
}

TEST_F(ViewportEditor, InsertPutsNodesOnTheGroundAndAutoLinksThem)
{
  Path::ClearNodes();
  std::unique_ptr<Path> path(new Path);
  path->Init();
  Path::SetCurPath(path.get());
  Viewport::SetAutoLink(1);
  LookDown();

  Frame(150, 100, VP_KEY_INSERT, kObjects, kTargetNodes); // 25 to the right of the origin
  Frame(100, 50, VP_KEY_INSERT, kObjects, kTargetNodes);  // 25 up the screen: +y
  ASSERT_EQ(Path::GetNumNodes(), 2);
  EXPECT_TRUE(Near(Path::GetNode(0)->m_vPos, Vector3(25, 0, 0), 1e-2f));
  EXPECT_TRUE(Near(Path::GetNode(1)->m_vPos, Vector3(0, 25, 0), 1e-2f));
  EXPECT_EQ(path->GetNumLocalNodes(), 2);
  EXPECT_EQ(Path::GetNodeHighlight(1), 1);
  EXPECT_EQ(Path::GetNode(0)->m_sLink[0], 1);
  EXPECT_EQ(view.m_bPickNext, 1);

  // The template node gives its fields and its height.
  Path::sNode tmpl;
  tmpl.m_vPos = Vector3(0, 0, 7);
  tmpl.m_fSpdMin = 42.0f;
  Viewport::SetDefNode(tmpl);
  Viewport::UseDefNode(1);
  Frame(50, 100, VP_KEY_INSERT, kObjects, kTargetNodes);
  ASSERT_EQ(Path::GetNumNodes(), 3);
  EXPECT_TRUE(Near(Path::GetNode(2)->m_vPos, Vector3(-25, 0, 7), 1e-2f));
  EXPECT_FLOAT_EQ(Path::GetNode(2)->m_fSpdMin, 42.0f);
  EXPECT_EQ(Path::GetNode(1)->m_sLink[0], 2);
}

TEST_F(ViewportEditor, NodesArePickedDraggedLinkedAndUnlinked)
{
  Path::ClearNodes();
  Vector3 pa(25, 0, 0), pb(0, 25, 0);
  const int a = Path::AddNode(pa);
  const int b = Path::AddNode(pb);
  LookDown();

  // Hovering selects the second node; a right click then picks the first.
  Frame(100, 50, 0, kObjects, kTargetNodes);
  EXPECT_EQ(Path::GetSelNode(1), b);
  Frame(150, 100, VP_MOUSE_RIGHT, kObjects, kTargetNodes);
  EXPECT_EQ(Path::GetSelNode(0), a);
  EXPECT_EQ(view.m_bPickNext, 0);

  // Held: the node follows the mouse (right: +x, down: -y), by 0.003 x its distance.
  const float d = std::sqrt(25.0f * 25.0f + 50.0f * 50.0f);
  Frame(160, 104, VP_MOUSE_RIGHT, kObjects, kTargetNodes);
  EXPECT_TRUE(Near(Path::GetNode(a)->m_vPos, Vector3(25 + 10 * d * 0.003f, -4 * d * 0.003f, 0),
                   1e-3f));
  const float x = Path::GetNode(a)->m_vPos.x;
  Frame(160, 114, VP_MOUSE_RIGHT | VP_KEY_Z, kObjects, kTargetNodes);
  EXPECT_NEAR(Path::GetNode(a)->m_vPos.z, -1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(Path::GetNode(a)->m_vPos.x, x);

  Frame(160, 114, VP_MOUSE_RIGHT | VP_KEY_L, kObjects, kTargetNodes);
  EXPECT_EQ(Path::GetNode(a)->m_sLink[0], b);
  Frame(160, 114, VP_MOUSE_RIGHT | VP_KEY_U, kObjects, kTargetNodes);
  EXPECT_EQ(Path::GetNode(a)->m_sLink[0], -1);
}

TEST_F(ViewportEditor, CommandNodesGoOnTheEdgeAndSlideWithinIt)
{
  Path::ClearNodes();
  Vector3 pa(0, 0, 0), pb(25, 0, 0);
  const int a = Path::AddNode(pa);
  const int b = Path::AddNode(pb);
  Path::ConnectNodes(a, b);
  LookDown();

  // The selection runs against the link: the node that links becomes the from-node.
  Path::SetSelNode(0, b);
  Path::SetSelNode(1, a);
  view.SetNodeType(1);
  Frame(100, 100, VP_KEY_INSERT, kObjects, kTargetNodes);
  ASSERT_EQ(Path::GetNumNodes(), 3);
  Path::sNode* c = Path::GetNode(2);
  EXPECT_TRUE(Path::IsCommandNode(c));
  EXPECT_EQ(c->m_sLink[0], a);
  EXPECT_EQ(c->m_sLink[1], b);
  view.SetNodeType(0);

  // Pick it at the middle of its edge, then drag far to the right: it stops at the end.
  Frame(125, 100, 0, kObjects, kTargetNodes);
  Frame(125, 100, VP_MOUSE_RIGHT, kObjects, kTargetNodes);
  ASSERT_EQ(Path::GetSelNode(0), 2);
  Frame(425, 100, VP_MOUSE_RIGHT, kObjects, kTargetNodes);
  EXPECT_FLOAT_EQ(c->m_vPos.y, 1.0f);
  EXPECT_FLOAT_EQ(c->m_vPos.x, PATH_COMMAND_X);
  Frame(-500, 100, VP_MOUSE_RIGHT, kObjects, kTargetNodes);
  EXPECT_FLOAT_EQ(c->m_vPos.y, 0.0f);
}

} // namespace
