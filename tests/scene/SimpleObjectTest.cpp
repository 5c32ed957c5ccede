// SimpleObject: world matrix caching and the parent chain, flags, names, attachment,
// extensions and their stored block, the per-frame update and the render pass entries.
#include <gtest/gtest.h>

#include <cstdio>

#include "WorldTestKit.h"
#include "ZRN_ExtBase.h"
#include "ZRN_Path.h"

using namespace worldtest;

namespace {
// The World is one shared instance, so it is cleaned both before and after a test. The visibility
// rule is static on SimpleObject and survives CleanWorld's work on the table, so TearDown sets it
// back to 1, the default.
class SimpleObjectTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    w = World::Instance();
    CleanWorld(w);
  }
  void TearDown() override
  {
    CleanWorld(w);
    SimpleObject::SetHonorVisFlag(1);
  }
  // World matrices are cached against this key. After SetMatrix, a test must move the key on
  // before GetMatrix or GetWorldLoc shows the new placement.
  static void NextFrame() { ++World::m_nTimeKey; }
  World* w = nullptr;
};

// Vectors are rows here: the translation sits in row 3, so x, y and z are read back as _41, _42
// and _43.
Matrix44 Translation(float x, float y, float z)
{
  Matrix44 m;
  m.Identity();
  m.SetVector(Vector3(x, y, z), 3);
  return m;
}
} // namespace

TEST_F(SimpleObjectTest, WorldMatrixIsCachedPerFrameKey)
{
  SimpleObject o;
  Matrix44 m = Translation(1.0f, 2.0f, 3.0f);
  o.SetMatrix(m);
  NextFrame();
  EXPECT_FLOAT_EQ(2.0f, o.GetMatrix()._42); // unit scale, no parent: the local matrix

  Matrix44 moved = Translation(5.0f, 0.0f, 0.0f);
  o.SetMatrix(moved);
  EXPECT_FLOAT_EQ(1.0f, o.GetWorldLoc().x); // same key: the cached matrix
  Matrix44* cache = nullptr;
  // This overload hands out the address of the object's own cache, which still holds x = 1
  // although the local matrix already says 5.
  o.GetMatrix(&cache);
  ASSERT_NE(nullptr, cache);
  EXPECT_FLOAT_EQ(1.0f, cache->_41);
  NextFrame();
  EXPECT_FLOAT_EQ(5.0f, o.GetWorldLoc().x);
}

TEST_F(SimpleObjectTest, ScaleAndParentChain)
{
  SimpleObject grand, parent, child;
  Matrix44 g = Translation(100.0f, 0.0f, 0.0f);
  grand.SetMatrix(g);
  Matrix44 p;
  p.EulerToMatrix(0.0f, 0.0f, 1.5707963f); // a quarter turn about z
  p.SetVector(Vector3(0.0f, 10.0f, 0.0f), 3);
  parent.SetMatrix(p);
  Vector3 two(2.0f, 2.0f, 2.0f);
  parent.SetScale(two); // reaches the children through the parent's world matrix
  Matrix44 c = Translation(1.0f, 0.0f, 0.0f);
  child.SetMatrix(c);
  Vector3 s(3.0f, 1.0f, 1.0f);
  child.SetScale(s);
  // Index -1 names no attach point, so the child is linked without being snapped to one.
  grand.AttachObject(&parent, -1);
  parent.AttachObject(&child, -1);
  // AttachObject keeps the world placement; put the local matrices back for the test.
  parent.SetMatrix(p);
  child.SetMatrix(c);
  NextFrame();

  // Traced by hand: the child's x axis (1,0,0) is scaled by 3 and then by the parent's 2, and the
  // quarter turn makes it (0,6,0). Its origin (1,0,0) becomes (2,0,0), turns to (0,2,0), moves to
  // (0,12,0) and ends at (100,12,0). The child's own scale of 3 does not stretch its own
  // translation.
  Matrix44 wm = child.GetMatrix();
  // child = S(3,1,1) · T(1,0,0) · [S(2) · Rz(90°) · T(0,10,0)] · T(100,0,0)
  Vector3 x = wm.GetVector(0), loc = wm.GetVector(3);
  EXPECT_NEAR(0.0f, x.x, 1e-4f);
  EXPECT_NEAR(6.0f, x.y, 1e-4f);
  EXPECT_NEAR(100.0f, loc.x, 1e-3f);
  EXPECT_NEAR(12.0f, loc.y, 1e-3f);
  // The level counts the ancestors: grand is 0, parent 1 and child 2.
  EXPECT_EQ(2, child.GetObjLevel());
  EXPECT_EQ(&grand, parent.GetParent());

  // Taken off its parent, the child stays where it was, with its own scale still separate.
  child.SeperateObject();
  EXPECT_EQ(nullptr, child.GetParent());
  NextFrame();
  Matrix44 after = child.GetMatrix();
  // Compares the three axes and the position with the matrix taken before the separation. The
  // fourth column carries no placement and is left out.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(wm.m[r][k], after.m[r][k], 1e-3f) << r << "," << k;
}

TEST_F(SimpleObjectTest, ParentLoopEndsAtTheCache)
{
  SimpleObject a, b;
  Matrix44 m = Translation(1.0f, 0.0f, 0.0f);
  a.SetMatrix(m);
  b.SetMatrix(m);
  a.AttachObject(&b, -1);
  b.AttachObject(&a, -1); // a damaged hierarchy
  NextFrame();
  // Each object is the other's parent, so a walk towards the root finds no end by itself. The
  // level must also stay within the table size.
  a.GetMatrix(); // must return
  EXPECT_LE(a.GetObjLevel(), World::MAX_OBJECTS);
}

TEST_F(SimpleObjectTest, ResolveHeirarchyLinksStoredNames)
{
  SimpleObject tree, bird, nest, lost;
  tree.SetName((char*)"Tree");
  bird.SetName((char*)"Bird");
  nest.SetName((char*)"Nest");
  lost.SetName((char*)"Lost");
  for (SimpleObject* o : {&tree, &bird, &nest, &lost})
    w->AddObject(o);
  // The lookup ignores case: "TREE" finds "Tree". It searches the World's table, which is why the
  // objects are added before any name is resolved.
  bird.SetParentName((char*)"TREE");
  tree.SetAttachName((char*)"nest", 4);
  tree.SetAttachName((char*)"nowhere", 5);
  tree.SetAttachName((char*)"bird", 16); // no such point: ignored
  lost.SetParentName((char*)"Gone");
  for (SimpleObject* o : {&tree, &bird, &nest, &lost})
    o->ResolveHeirarchy();
  EXPECT_EQ(&tree, bird.GetParent());
  EXPECT_EQ(nullptr, tree.GetParent()); // "None"
  EXPECT_EQ(nullptr, lost.GetParent());
  // Only the bird, linked by its parent name, counts as a child; the attach names set at 4 and 5
  // do not add to this number.
  EXPECT_EQ(1, tree.GetNumChild());
  EXPECT_EQ(&bird, tree.GetChild(0));
  EXPECT_EQ(nullptr, tree.GetChild(1));
  // The table points at objects on this stack frame, so it is emptied before they go out of scope.
  w->RemoveAllObjects(false);
}

TEST_F(SimpleObjectTest, AttachObjectSnapsOnlyToExistingAttachPoints)
{
  // The last argument gives the model three attach points, so 0 to 2 are valid indices and 3 is
  // the first one outside.
  FakeModel threePoints("m", 1.0f, 0, 3);
  SimpleObject host, snapped, placed;
  host.SetModel(&threePoints);
  Matrix44 h = Translation(10.0f, 0.0f, 0.0f);
  host.SetMatrix(h);
  Matrix44 at = Translation(12.0f, 0.0f, 0.0f);
  snapped.SetMatrix(at);
  placed.SetMatrix(at);
  // A new key lets the attach below work from the matrices just set.
  NextFrame();
  host.AttachObject(&snapped, 2);
  host.AttachObject(&placed, 3); // index 3 is past the three points
  // Snapping discards the old placement: the local position becomes the origin of the attach
  // point. The other object keeps world x = 12, which under a host at x = 10 is a local x of 2.
  EXPECT_FLOAT_EQ(0.0f, snapped.GetLoc().x);
  NextFrame();
  EXPECT_NEAR(12.0f, placed.GetWorldLoc().x, 1e-4f); // kept its world place
  EXPECT_NEAR(2.0f, placed.GetLoc().x, 1e-4f);
}

TEST_F(SimpleObjectTest, FlagsAndNames)
{
  SimpleObject o;
  EXPECT_EQ(0x3u, o.GetFlags());
  EXPECT_EQ(-1, o.GetID());
  o.SetFlags(0x1001);
  // Setting 0x1000 drops 0x1 from the same call, so 0x1001 is stored as 0x1000. SetFlag keeps the
  // same rule below, where the 0x1 already stored disappears.
  EXPECT_EQ(0x1000u, o.GetFlags());
  o.SetFlags(0x1);
  o.SetFlag(0x1000 | 0x400);
  EXPECT_EQ(0x1400u, o.GetFlags());
  EXPECT_TRUE(o.IsTranslucent());

  struct Case {
    const char* name;
    unsigned flags;
  };
  const Case cases[] = {{"CAIRN_MOSSY_9.CMF", 0x100}, {"outcrop_5.cmf", 0x200}, {"Cairn", 0}};
  for (const Case& c : cases) {
    SimpleObject n;
    // The default flags 0x3 are cleared first, so what remains after SetName was set by the name
    // alone. Upper and lower case give the same result, and "Cairn" on its own sets nothing.
    n.ClearFlags();
    n.SetName(const_cast<char*>(c.name));
    EXPECT_EQ(c.flags, n.GetFlags()) << c.name;
  }
  SimpleObject longName;
  longName.SetName((char*)"a_name_that_is_much_longer_than_thirty_one_characters");
  EXPECT_EQ(31u, std::strlen(longName.GetName()));
}

TEST_F(SimpleObjectTest, ChildOfInvisibleParentFollowsTheVisibilityRule)
{
  SimpleObject parent, child;
  parent.AttachObject(&child, -1);
  parent.ClearFlag(0x1);
  child.SetFlag(0x10);
  child.Update(); // default: the parent's visibility is not honoured
  // 0x13 is the default 0x3 plus the in-view bit 0x10, untouched although the parent has lost 0x1.
  EXPECT_EQ(0x13u, child.GetFlags());
  // Mind the sense of the argument: 0 is what makes the child follow its parent. The next Update
  // then clears both 0x1 and 0x10 and leaves 0x2.
  SimpleObject::SetHonorVisFlag(0);
  child.Update();
  EXPECT_EQ(0x2u, child.GetFlags());
}

TEST_F(SimpleObjectTest, ExtensionsAddFindRemove)
{
  SimpleObject o;
  EXPECT_FALSE(o.CreateExt(3)); // always false; found through GetExt
  // Asking again for a type the object already has adds no second extension, so the count stays at
  // 1.
  o.CreateExt(3);
  EXPECT_EQ(1, o.GetNumExt());
  ExtBase* e3 = o.GetExt(3);
  ASSERT_NE(nullptr, e3);
  EXPECT_EQ(&o, e3->GetOwner());
  o.CreateExt(5);
  o.CreateExt(6);
  o.CreateExt(7);
  o.CreateExt(8); // a fifth is refused
  EXPECT_EQ(4, o.GetNumExt());
  EXPECT_EQ(nullptr, o.GetExt(8));
  // The pointer is kept to show that removing type 3 leaves the remaining extensions as the same
  // objects, still found by type.
  ExtBase* e5 = o.GetExt(5);
  EXPECT_TRUE(o.RemoveExt(3));
  EXPECT_FALSE(o.RemoveExt(3));
  EXPECT_EQ(e5, o.GetExt(5));
  EXPECT_EQ(3, o.GetNumExt());
  EXPECT_TRUE(o.SetExtValue(5, 1, 2.0f));
  // No extension of type 9 exists, so there is nothing to take the value and the call reports
  // false.
  EXPECT_FALSE(o.SetExtValue(9, 1, 2.0f));

  SimpleObject copy(o); // a copy owns no extension
  EXPECT_EQ(0, copy.GetNumExt());
  o.Reset();
  EXPECT_EQ(0, o.GetNumExt());
  EXPECT_EQ(nullptr, o.GetExt(5));
}

namespace {
// The current position is taken as the length, so call this right after writing, with the position
// at the end. Reading leaves the position at the end again, so a caller that wants to load the
// block must rewind first.
std::vector<unsigned char> FileBytes(FILE* f)
{
  std::fflush(f);
  long n = std::ftell(f);
  std::vector<unsigned char> b((size_t)n);
  std::rewind(f);
  EXPECT_EQ((size_t)n, std::fread(b.data(), 1, b.size(), f));
  return b;
}

// Writes the low byte first whatever the host's byte order, the layout that LoadExt reads: -4
// becomes FC FF FF FF. The final rewind lets a load start at the first value.
void PutInts(FILE* f, const std::vector<int>& values)
{
  for (int v : values)
    for (int k = 0; k < 4; ++k)
      std::fputc(((unsigned)v >> (8 * k)) & 0xFF, f);
  std::rewind(f);
}
} // namespace

TEST_F(SimpleObjectTest, ExtensionBlockBytes)
{
  // The path nodes are static and shared between tests. Clearing them makes the new indices start
  // at 0, so n2 is 2, the value expected in the saved bytes.
  Path::ClearNodes();
  Vector3 p0(0.0f, 0.0f, 0.0f), p1(10.0f, 0.0f, 0.0f), p2(10.0f, 10.0f, 0.0f);
  Path::AddNode(p0);
  Path::AddNode(p1);
  const int n2 = Path::AddNode(p2);
  Path::ConnectNodes(0, 1);
  Path::ConnectNodes(1, 2);
  Path::ConnectNodes(2, 0);

  SimpleObject empty;
  FILE* f = std::tmpfile();
  ASSERT_NE(nullptr, f);
  ASSERT_TRUE(empty.SaveExt(f));
  // Without extensions the block is still written: a single four-byte count of zero.
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), FileBytes(f));
  std::fclose(f);

  SimpleObject o;
  o.CreateExt(0);
  o.SetExtValue(0, 0, n2);
  f = std::tmpfile();
  ASSERT_TRUE(o.SaveExt(f));
  // Four integers: one extension, type 0, one value, and the start node 2.
  EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}),
            FileBytes(f));
  std::rewind(f);
  SimpleObject loaded;
  ASSERT_TRUE(loaded.LoadExt(f, 0));
  std::fclose(f);
  ASSERT_NE(nullptr, loaded.GetExt(0));
  // Starts at -1, which is no node index, so a GetValue that wrote nothing would be noticed.
  int start = -1;
  loaded.GetExt(0)->GetValue(0, &start);
  EXPECT_EQ(n2, start);

  // A start point remaps the stored node.
  w->SetNumStartPoints(1);
  // The current start point is 0 and its camera node is 1, so the node 2 stored in the block below
  // must come back as 1.
  w->GetCameraStartNodes()[0] = 1;
  World::m_nCurStartPoint = 0;
  f = std::tmpfile();
  PutInts(f, {1, -4, 1, 2}); // a negative type id becomes 0
  SimpleObject remapped;
  ASSERT_TRUE(remapped.LoadExt(f, 1));
  std::fclose(f);
  ASSERT_NE(nullptr, remapped.GetExt(0));
  remapped.GetExt(0)->GetValue(0, &start);
  EXPECT_EQ(1, start);

  EXPECT_FALSE(loaded.SaveExt(nullptr));
  EXPECT_FALSE(loaded.LoadExt(nullptr, 0));
  EXPECT_FALSE(loaded.LoadExtData(0, 0));
}

TEST_F(SimpleObjectTest, DamagedExtensionBlocksAreRefused)
{
  Path::ClearNodes();
  Vector3 p0(0.0f, 0.0f, 0.0f), p1(10.0f, 0.0f, 0.0f);
  Path::AddNode(p0);
  Path::AddNode(p1);
  Path::ConnectNodes(0, 1);
  Path::ConnectNodes(1, 0);
  // The fields are the extension count, then type, value count and values. The first block
  // promises two billion values and holds one; the last promises three and holds one.
  const std::vector<std::vector<int>> blocks = {
      {1, 0, 2000000000, 5}, // absurd value count
      {-3},                  // negative extension count
      {1, 0, 3, 0},          // ends inside the values
  };
  for (const auto& b : blocks) {
    FILE* f = std::tmpfile();
    PutInts(f, b);
    SimpleObject o;
    EXPECT_FALSE(o.LoadExt(f, 0));
    std::fclose(f);
  }
}

TEST_F(SimpleObjectTest, RenderQueuesAVisibleModelWithItsPlacement)
{
  RecordingRender r;
  FakeModel model("m", 2.0f, 0);
  SimpleObject o;
  o.SetModel(&model);
  o.SetName((char*)"Outcrop_5.cmf");
  Matrix44 m = Translation(1.0f, 2.0f, 3.0f);
  o.SetMatrix(m);
  NextFrame();
  o.Render(&r); // not in view yet: nothing queued
  EXPECT_TRUE(r.queue.empty());
  o.Update();   // no viewport: inside
  ASSERT_TRUE(o.IsFlagSet(0x10));
  // This bit reaches the queue entry as m_bSelected.
  o.SetFlag(0x40000000);
  o.Render(&r);
  ASSERT_EQ(1u, r.queue.size());
  const RenderQueEntry& e = r.queue[0];
  EXPECT_EQ(&o, e.m_pObject);
  EXPECT_EQ(&model, e.m_pModel);
  Matrix44* cache = nullptr;
  o.GetMatrix(&cache);
  // The entry holds the address of the object's cached matrix, not a copy, so the object must
  // outlive the queue that refers to it.
  EXPECT_EQ(cache, e.m_pWorld);
  EXPECT_EQ(1, e.m_bSelected);
  EXPECT_EQ(2, e.m_cVariant);
  EXPECT_FLOAT_EQ(1.0f, e.m_fFade);
  EXPECT_FLOAT_EQ(3.0f, e.m_vCenter.z);
  EXPECT_FLOAT_EQ(2.0f, e.m_vAxes[1].y); // half extent (1, 2, 3) along each axis
  EXPECT_FLOAT_EQ(3.0f, e.m_vAxes[2].z);
  EXPECT_EQ(0, e.m_bAnimated);

  model.SetFlag(0x20); // a disabled model is neither updated nor drawn
  // The in-view bit is cleared so that Update would have to set it again; with the model disabled
  // it does not. It is then set by hand, which leaves the model's flag as the reason Render queues
  // nothing.
  o.ClearFlag(0x10);
  o.Update();
  EXPECT_FALSE(o.IsFlagSet(0x10));
  o.SetFlag(0x10);
  o.Render(&r);
  EXPECT_EQ(1u, r.queue.size());
}

TEST_F(SimpleObjectTest, UpdateMarksWhatTheViewSees)
{
  RecordingView view;
  // The camera looks along +y from y = -10. An object at -20 is ten units behind it, while one at
  // -10.5 has its centre only half a unit behind, so part of it reaches past the plane.
  Vector3 eye(0.0f, -10.0f, 0.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
  view.SetViewLook(eye, at, up);
  w->SetCurView(&view);
  FakeModel model("m", 1.0f);
  struct Case {
    float y;        // along the view direction; the eye is at y = -10
    unsigned flags;
    bool inView, inFront;
  };
  const Case cases[] = {
      {0.0f, 0x3, true, true},
      {-20.0f, 0x3, false, false},         // behind the camera
      {-20.0f, 0x3 | 0x4000, true, false}, // never culled
      {-10.5f, 0x3, true, true},           // straddles the camera plane
  };
  for (const Case& c : cases) {
    SimpleObject o;
    o.SetModel(&model);
    o.SetFlags(c.flags);
    Matrix44 m = Translation(0.0f, c.y, 0.0f);
    o.SetMatrix(m);
    NextFrame();
    o.Update();
    EXPECT_EQ(c.inView, o.IsFlagSet(0x10)) << c.y;
    EXPECT_EQ(c.inFront, o.InFrontCam()) << c.y;
  }
  // The view is local to this test, so the World must let go of it before it is destroyed.
  w->SetCurView(nullptr);
}

TEST_F(SimpleObjectTest, CameraAndTargetMarkers)
{
  RecordingRender r;
  SimpleObject cam, target;
  cam.SetFlags(0x1 | 0x4);
  target.SetFlags(0x1 | 0x8 | 0x40000000);
  Matrix44 a = Translation(1.0f, 0.0f, 0.0f), b = Translation(0.0f, 5.0f, 0.0f);
  cam.SetMatrix(a);
  target.SetMatrix(b);
  cam.Render(&r); // without a camera target only the box
  EXPECT_EQ((std::vector<std::string>{"RenderCube"}), Trace());
  w->SetCameraObj(&cam, &target);
  // Only the shared call log is cleared. The recorder keeps its cubes, so cubes[0] is from the
  // first call and the next two are at 1 and 2.
  Trace().clear();
  cam.Render(&r);
  target.Render(&r);
  EXPECT_EQ((std::vector<std::string>{"RenderCube", "RenderLine", "RenderCube"}), Trace());
  ASSERT_EQ(3u, r.cubes.size());
  EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.5f, 1, 0, 0, 1, 1, 0, 1}), r.cubes[1]);
  // The first three floats, the line's start, are skipped. What is left is the end, at the
  // target's position (0,5,0), and the colour.
  EXPECT_EQ((std::vector<float>{0, 5, 0, 1, 1, 0, 1}),
            std::vector<float>(r.lines[0].begin() + 3, r.lines[0].end()));
  EXPECT_EQ((std::vector<float>{0.4f, 0.4f, 0.4f, 0, 5, 0, 1, 0, 0.5f, 1}), r.cubes[2]);
  w->SetCameraObj(nullptr, nullptr);
}
