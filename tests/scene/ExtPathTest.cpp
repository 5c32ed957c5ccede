// Path following: objects moved along small node graphs by their path-follow extension at
// the World's constant frame step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "WorldTestKit.h"
#include "ZRN_AnimatedObject.h"
#include "ZRN_ExtPath.h"
#include "ZRN_LogFile.h"
#include "ZRN_Path.h"
#include "ZRN_Spline.h"

namespace {

// Moves objects along small node graphs and checks position, speed, node order and the commands
// that nodes carry. A test builds its graph with Node and Loop, attaches an extension with Follow
// and then calls Update by hand, one call a frame. The extension keeps a window of four node ids:
// entries 1 and 2 bound the current segment, and 0 and 3 shape the curve at its ends. Nodes live
// in a global pool, so a node pointer is good only until the next ClearNodes.
int CountOf(const std::string& hay, const std::string& needle)
{
  int n = 0;
  // Searching on from at + 1 also counts matches that overlap.
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
    ++n;
  return n;
}

// Fixes what would make a run vary: the frame step, the random seed and the contents of the node
// pool.
class PathFollow : public ::testing::Test {
protected:
  void SetUp() override
  {
    World* w = World::Instance();
    World::Pause(0);
    w->SetConstant(1);
    w->UpdateFloatTime();   // every frame now steps by the constant 1/30 s
    // Expected distances are derived from this step: 30 units per second move an object 1 unit a
    // frame, and 3000 move it 100.
    dt = w->GetSplitTime();
    Path::ClearNodes();
    // Link and skin choices are random, so a fixed seed makes each run pick alike.
    std::srand(1);
  }
  void TearDown() override
  {
    // The constant step is a setting of the one World instance and would otherwise carry over into
    // later tests.
    World::Instance()->SetConstant(0);
    Path::ClearNodes();
  }

  // A node whose speed (units per second) is fixed, so that picking it draws nothing.
  static int Node(float x, float y, float speed = 30.0f)
  {
    Vector3 p(x, y, 0.0f);
    int id = Path::AddNode(p);
    Path::sNode* n = Path::GetNode(id);
    n->m_fSpdMin = n->m_fSpdMax = speed;
    return id;
  }
  // Links each node to the next and, through the modulo, the last to the first: with four nodes, i
  // = 3 links d to a. No node is then a dead end.
  static void Loop(std::vector<int> ids)
  {
    for (size_t i = 0; i < ids.size(); ++i)
      Path::ConnectNodes(ids[i], ids[(i + 1) % ids.size()]);
  }
  // Extension slot 0 holds the path follower, and its value 0 is the start node. The result is
  // null if the slot holds another kind of extension. RemoveExt ends the pointer's life.
  static ExtPath* Follow(SimpleObject& obj, int start)
  {
    obj.CreateExt(0);
    obj.SetExtValue(0, 0, start);
    return dynamic_cast<ExtPath*>(obj.GetExt(0));
  }
  static Vector3 Pos(int id) { return Path::GetNode(id)->m_vPos; }

  float dt = 0.0f;
};

TEST_F(PathFollow, StartsAtItsNodeHeadingForTheFirstLink)
{
  int a = Node(0, 0), b = Node(10, 0), c = Node(10, 10), d = Node(0, 10);
  Loop({ a, b, c, d });
  SimpleObject obj;
  ExtPath* ext = Follow(obj, a);
  ASSERT_NE(nullptr, ext);
  EXPECT_EQ(a, ext->GetStartNode());
  // The odd start value shows that GetValue writes through the pointer as well as returning the
  // node.
  int v = -5;
  EXPECT_EQ(a, ext->GetValue(0, &v));
  EXPECT_EQ(a, v);
  // There is no node before the start, so the start node stands in twice, as the curve's first
  // control point and as the segment's beginning.
  int expectWindow[4] = { a, a, b, c };
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(expectWindow[i], ext->GetNodeID(i)) << i;
  EXPECT_TRUE(obj.GetLoc() == Pos(a));

  ext->Update();
  Vector3 loc = obj.GetLoc();
  EXPECT_NEAR(1.0f, loc.x, 0.05f);   // 30 units/s for 1/30 s along the first segment
  EXPECT_NEAR(0.0f, loc.z, 1e-6f);
  // Y along the travel direction (+x), X to the side, Z up.
  Matrix44& m = obj.GetMatrix_NoScale();
  // With Y along +x and Z up, a right-handed frame has X = Y x Z = (0, -1, 0), hence the -1
  // expected in ax.y.
  Vector3 ax = m.GetVector(0), ay = m.GetVector(1), az = m.GetVector(2);
  EXPECT_NEAR(1.0f, ay.x, 0.01f);
  EXPECT_NEAR(-1.0f, ax.y, 0.01f);
  EXPECT_NEAR(1.0f, az.z, 1e-4f);
  EXPECT_NEAR(0.0f, ax.Dot(ay), 1e-5f);
}

TEST_F(PathFollow, GoesRoundALoopNodeByNode)
{
  int a = Node(0, 0), b = Node(10, 0), c = Node(10, 10), d = Node(0, 10);
  Loop({ a, b, c, d });
  SimpleObject obj;
  ExtPath* ext = Follow(obj, a);
  std::vector<int> reached;
  // Six segments of about 10 units at 1 unit a frame need far fewer than 300 frames; the limit
  // only ends the loop if the object gets stuck.
  for (int frame = 0; frame < 300 && reached.size() < 6; ++frame) {
    int before = ext->GetLastNode();
    ext->Update();
    if (ext->GetLastNode() != before) {
      reached.push_back(ext->GetLastNode());
      // The node just reached starts the segment now being travelled.
      EXPECT_EQ(ext->GetLastNode(), ext->GetNodeID(1));
      // A frame covers about 1 unit, so on arrival the object can be at most about that far beyond
      // the node.
      EXPECT_LT(obj.GetLoc().Distance(Pos(ext->GetLastNode())), 1.5f);
    }
  }
  // The second b and c show that the walk continues past the start node.
  std::vector<int> expect = { b, c, d, a, b, c };
  EXPECT_EQ(expect, reached);
}

TEST_F(PathFollow, ASegmentShorterThanOneFrameCarriesTheOvershoot)
{
  int a = Node(0, 0, 60.0f), b = Node(0.5f, 0), c = Node(10, 0), d = Node(10, 10);
  Loop({ a, b, c, d });
  SimpleObject obj;
  ExtPath* ext = Follow(obj, a);
  float travel = dt * 60.0f;   // 2 units
  Vector3 pa = Pos(a), pb = Pos(b), pc = Pos(c);
  // The first control point is doubled, as in the follower's own window, so that both measure the
  // same curve.
  float first = SplineSegmentLength(pa, pa, pb, pc);
  ASSERT_LT(first, travel);

  ext->Update();
  EXPECT_EQ(b, ext->GetLastNode());
  // The segment is about 0.5 long and the step 2, so about 1.5 units are carried into the segment
  // from b to c. That one is about 9.5 long, so no second node is reached.
  EXPECT_NEAR(travel - first, ext->GetDistance(), 1e-4f);
  EXPECT_GT(ext->GetT(), 0.0f);
  EXPECT_GT(obj.GetLoc().x, pb.x);   // already past b on the way to c
}

TEST_F(PathFollow, SpeedEasesBetweenTheTwoNodesSpeeds)
{
  int a = Node(0, 0, 2.0f), b = Node(100, 0, 4.0f), c = Node(100, 100), d = Node(0, 100);
  Loop({ a, b, c, d });
  SimpleObject obj;
  ExtPath* ext = Follow(obj, a);
  EXPECT_FLOAT_EQ(2.0f, ext->GetSpeed());
  float prev = 2.0f;
  bool sawMiddle = false;
  while (ext->GetLastNode() != b) {
    ext->Update();
    // On arrival the speed belongs to the next segment, so it must not be compared with this one's
    // limits.
    if (ext->GetLastNode() == b)
      break;
    float s = ext->GetSpeed();
    EXPECT_GE(s, prev);
    EXPECT_LE(s, 4.0f);
    // Halfway between 2 and 4 the speed is 3. At about 0.1 units a frame over 100 units, t grows
    // by about 0.001, so several frames fall into this band; sawMiddle proves that at least one
    // did.
    if (ext->GetT() > 0.49f && ext->GetT() < 0.51f) {
      EXPECT_NEAR(3.0f, s, 0.05f);
      sawMiddle = true;
    }
    prev = s;
  }
  EXPECT_TRUE(sawMiddle);
  EXPECT_GT(prev, 3.99f);
}

TEST_F(PathFollow, SpeedMultiplierScalesTheTravel)
{
  int a = Node(0, 0), b = Node(100, 0), c = Node(100, 100);
  Loop({ a, b, c });
  SimpleObject obj;
  ExtPath* ext = Follow(obj, a);
  // Extension value 1 is the speed multiplier: 1/30 s * 30 * 2 gives 2 units in the first frame.
  obj.SetExtValue(0, 1, 2.0f);
  EXPECT_FLOAT_EQ(2.0f, ext->GetSpeedMul());
  ext->Update();
  EXPECT_NEAR(dt * 30.0f * 2.0f, ext->GetDistance(), 1e-5f);
}

// The next node after the node being headed for is chosen by the links' weights.
TEST_F(PathFollow, NextNodeIsChosenByLinkWeight)
{
  // At 3000 units per second one frame covers 100 units, far more than the first segment, so a
  // single Update reaches w. The tests that use this speed count on one Update passing just one
  // node, even though the rest of the step is longer than the next segment.
  int v = Node(0, 0, 3000.0f), w = Node(10, 0), x = Node(20, 0);
  int light = Node(30, 5), heavy = Node(30, -5);
  Path::ConnectNodes(v, w);
  Path::ConnectNodes(w, x);
  Path::ConnectNodes(x, light);
  Path::ConnectNodes(x, heavy);
  Path::GetNode(light)->m_fLinkWeight = 1.0f;
  Path::GetNode(heavy)->m_fLinkWeight = 3.0f;
  Path::ConnectNodes(light, v);
  Path::ConnectNodes(heavy, v);

  std::srand(1234);
  const int trials = 4000;
  int heavyCount = 0, lightCount = 0;
  for (int i = 0; i < trials; ++i) {
    // A new object for each trial makes exactly one weighted choice: reaching w shifts the window
    // to v, w, x and a node picked from x's links.
    SimpleObject obj;
    ExtPath* ext = Follow(obj, v);
    ext->Update();   // reaches w: the window now ends x -> chosen
    ASSERT_EQ(w, ext->GetLastNode());
    int chosen = ext->GetNodeID(3);
    heavyCount += chosen == heavy;
    lightCount += chosen == light;
  }
  EXPECT_EQ(trials, heavyCount + lightCount);
  // The heavy link's share is 3 / (1 + 3) = 0.75. Over 4000 trials the standard deviation is about
  // 0.007, so 0.03 leaves more than four of them.
  EXPECT_NEAR(0.75, heavyCount / double(trials), 0.03);

  // Every link naming the same node always leads there.
  for (int k = 0; k < 4; ++k)
    Path::GetNode(x)->m_sLink[k] = (short)light;
  for (int i = 0; i < 200; ++i) {
    SimpleObject obj;
    ExtPath* ext = Follow(obj, v);
    ext->Update();
    ASSERT_EQ(light, ext->GetNodeID(3));
  }
}

TEST_F(PathFollow, HoldNodeHidesAndStopsUntilTheReleaseNodeIsReached)
{
  // Object 1 runs a -> h -> c; h holds until someone reaches r on the other loop.
  int a = Node(0, 0, 3000.0f), h = Node(10, 0), c = Node(20, 0);
  Loop({ a, h, c });
  int r0 = Node(0, 50, 3000.0f), r = Node(10, 50), r2 = Node(20, 50);
  Loop({ r0, r, r2 });
  Path::GetNode(h)->m_bHold = 1;
  Path::GetNode(h)->m_sReleaseNode = (short)r;

  SimpleObject waiter, releaser;
  ExtPath* held = Follow(waiter, a);
  held->Update();
  ASSERT_EQ(h, held->GetLastNode());
  EXPECT_EQ(1, held->IsHeld());
  EXPECT_FALSE(waiter.IsVisible());
  // The waiting extension registers itself at the release node, not at the node that holds it.
  // Whoever reaches r finds it there, so the two objects need not know each other.
  EXPECT_EQ(1, Path::GetNode(r)->m_bOccupied);
  EXPECT_EQ(held, Path::GetNode(r)->m_pWaitingExt);

  Vector3 parked = waiter.GetLoc();
  for (int i = 0; i < 10; ++i)
    held->Update();
  // The comparison is exact because a held object must not move at all, not even by rounding.
  EXPECT_TRUE(waiter.GetLoc() == parked);

  ExtPath* other = Follow(releaser, r0);
  other->Update();
  ASSERT_EQ(r, other->GetLastNode());
  // The release happens inside the other follower's Update; the held extension has not been
  // updated in between.
  EXPECT_EQ(0, held->IsHeld());
  EXPECT_TRUE(waiter.IsVisible());
  // The registration is cleared on release, so a later arrival at r has nobody to release.
  EXPECT_EQ(0, Path::GetNode(r)->m_bOccupied);
  EXPECT_EQ(nullptr, Path::GetNode(r)->m_pWaitingExt);

  held->Update();
  EXPECT_FALSE(waiter.GetLoc() == parked);
  EXPECT_EQ(c, held->GetLastNode());
}

TEST_F(PathFollow, AHeldExtensionThatIsDeletedIsForgottenByItsReleaseNode)
{
  int a = Node(0, 0, 3000.0f), h = Node(10, 0), c = Node(20, 0);
  Loop({ a, h, c });
  int r0 = Node(0, 50, 3000.0f), r = Node(10, 50), r2 = Node(20, 50);
  Loop({ r0, r, r2 });
  Path::GetNode(h)->m_bHold = 1;
  Path::GetNode(h)->m_sReleaseNode = (short)r;

  SimpleObject waiter, releaser;
  Follow(waiter, a)->Update();
  ASSERT_EQ(Path::GetNode(r)->m_pWaitingExt, waiter.GetExt(0));
  // The node stores a plain pointer to the extension. Removal has to clear it, or the next arrival
  // at r would use a deleted object.
  waiter.RemoveExt(0);
  EXPECT_EQ(nullptr, Path::GetNode(r)->m_pWaitingExt);
  EXPECT_EQ(0, Path::GetNode(r)->m_bOccupied);

  ExtPath* other = Follow(releaser, r0);
  other->Update();   // reaches r: nothing left to release
  EXPECT_EQ(r, other->GetLastNode());
}

TEST_F(PathFollow, HoldWithoutAnExistingReleaseNodeKeepsGoing)
{
  int a = Node(0, 0, 3000.0f), h = Node(10, 0), c = Node(20, 0);
  Loop({ a, h, c });
  Path::GetNode(h)->m_bHold = 1;
  // No node has this id, so nobody could ever release the object; the hold is then ignored.
  Path::GetNode(h)->m_sReleaseNode = 999;
  SimpleObject obj;
  ExtPath* ext = Follow(obj, a);
  ext->Update();
  EXPECT_EQ(h, ext->GetLastNode());
  EXPECT_EQ(0, ext->IsHeld());
  EXPECT_TRUE(obj.IsVisible());
}

TEST_F(PathFollow, SkinCommandsOfAReachedNode)
{
  int fakeTexture = 0;
  // Just an address to compare with. There is no texture behind it, so nothing run here may read
  // through it.
  TextureD3D* oldSkin = reinterpret_cast<TextureD3D*>(&fakeTexture);
  struct Command {
    const char* name;
    unsigned char weight;
    unsigned int colour;
  };
  // A weight of 0 followed by 10 must always pick the second command, and a first weight of 100
  // the first. If all weights are 0, the first is taken. A picked empty name changes nothing, so
  // the preset 0x123456 stays. "clear" matches in any case, removes the skin and sets the colour
  // to 0xFFFFFFFF.
  struct {
    const char* what;
    Command cmd[3];
    bool skinCleared;
    unsigned int expectColour;
  } cases[] = {
    { "clear in capitals", { { "CLEAR", 100, 0 } }, true, 0xFFFFFFFF },
    { "weights choose the second",
      { { "clear", 0, 0 }, { "Moss", 10, 0x00FF00 } }, false, 0x00FF00 },
    { "first at 100 is empty", { { "", 100, 0 }, { "clear", 50, 0 } }, false, 0x123456 },
    { "no weights: the first", { { "Moss", 0, 0xABCDEF }, { "clear", 0, 0 } }, false, 0xABCDEF },
  };
  for (auto& c : cases) {
    Path::ClearNodes();
    int a = Node(0, 0, 3000.0f), b = Node(10, 0), d = Node(20, 0);
    Loop({ a, b, d });
    Path::sNode* n = Path::GetNode(b);
    for (int i = 0; i < 3; ++i) {
      // Commands left out of a table row have a null name, which must not reach the format call.
      std::snprintf(n->m_szSkin[i], PATH_SKIN_NAME_LEN, "%s", c.cmd[i].name ? c.cmd[i].name : "");
      n->m_uSkinWeight[i] = c.cmd[i].weight;
      n->m_uSkinClr[i] = c.cmd[i].colour;
    }
    SimpleObject obj;
    // Skin and colour start with values that no command sets, so an untouched object can be told
    // from a cleared or recoloured one.
    obj.SetSkin(oldSkin);
    obj.SetLightClrOverride(0x123456);
    ExtPath* ext = Follow(obj, a);
    ext->Update();
    ASSERT_EQ(b, ext->GetLastNode()) << c.what;
    EXPECT_EQ(c.skinCleared ? nullptr : oldSkin, obj.GetSkin()) << c.what;
    EXPECT_EQ(c.expectColour, obj.GetLightClrOverride()) << c.what;
  }
}

TEST_F(PathFollow, CommandNodeOnTheEdgeFiresWhenPassed)
{
  int a = Node(0, 0), b = Node(10, 0), c = Node(10, 10);
  Loop({ a, b, c });
  // The command node sits on the link from a to b and is not a stop of its own: passing it does
  // not count as reaching a node.
  Path::sNode* cmd = Path::GetNode(Path::AddCommandNode(Path::GetNode(a), Path::GetNode(b)));
  ASSERT_NE(nullptr, cmd);
  // For a command node, y holds the fraction of the segment at which it fires, here halfway, and
  // not a coordinate.
  cmd->m_vPos.y = 0.5f;
  std::snprintf(cmd->m_szSkin[0], PATH_SKIN_NAME_LEN, "clear");
  cmd->m_uSkinWeight[0] = 100;

  SimpleObject obj;
  obj.SetLightClrOverride(0x00FF00);
  ExtPath* ext = Follow(obj, a);
  // The last node stays -1 until b is reached, so the loop ends at the halfway point or, failing
  // that, at b. The colour is checked before each step to show that the command does not fire
  // early.
  while (ext->GetT() < 0.5f && ext->GetLastNode() < 0) {
    EXPECT_EQ(0x00FF00u, obj.GetLightClrOverride()) << "t " << ext->GetT();
    ext->Update();
  }
  EXPECT_EQ(-1, ext->GetLastNode());   // still on the first segment
  EXPECT_EQ(0xFFFFFFFFu, obj.GetLightClrOverride());
}

TEST_F(PathFollow, AnimatedObjectGetsTheNodesAnimationsAndSpeeds)
{
  worldtest::FakeModel model("fairy", 1.0f, 8);
  int a = Node(0, 0, 3000.0f), b = Node(10, 0), c = Node(20, 0);
  Loop({ a, b, c });
  Path::sNode* na = Path::GetNode(a);
  // Entry 1 stays unset between two used ones, and the queue must skip it: two entries, 2 and then
  // 5.
  na->m_cAnim[0] = 2;
  na->m_cAnim[2] = 5;
  na->m_fAnimSpdMin = na->m_fAnimSpdMax = 1.5f;
  Path::sNode* nb = Path::GetNode(b);
  nb->m_cAnim[1] = 3;
  nb->m_fAnimSpdMin = nb->m_fAnimSpdMax = 3.5f;

  AnimatedObject obj;
  obj.SetModel(&model);
  ExtPath* ext = Follow(obj, a);
  ASSERT_EQ(2, obj.GetQueCount());
  EXPECT_EQ(2, obj.GetQueEntry(0));
  EXPECT_EQ(5, obj.GetQueEntry(1));
  EXPECT_FLOAT_EQ(1.5f, obj.GetGlobalAnimSpd());

  ext->Update();   // reaches b
  ASSERT_EQ(b, ext->GetLastNode());
  ASSERT_EQ(3, obj.GetQueCount());
  // Reaching b appends to the queue, so its animation 3 comes after the two from a.
  EXPECT_EQ(3, obj.GetQueEntry(2));
  // Between b (3.5) and c (1.0) the animation speed follows t linearly.
  EXPECT_NEAR(3.5f + (1.0f - 3.5f) * ext->GetT(), obj.GetGlobalAnimSpd(), 1e-5f);
}

TEST_F(PathFollow, LeaderDrivesItsLinkedFollower)
{
  int a = Node(0, 0), b = Node(10, 0), c = Node(10, 10);
  Loop({ a, b, c });
  int a2 = Node(0, 20), b2 = Node(10, 20), c2 = Node(10, 30);
  Loop({ a2, b2, c2 });
  SimpleObject camera, target;
  ExtPath* cam = Follow(camera, a);
  ExtPath* tgt = Follow(target, a2);
  // The link is set from both sides: the leader learns whom to drive, and the follower learns that
  // it must not advance by itself.
  cam->SetLinkedObject(&target);
  tgt->SetLeader(&camera);
  for (int i = 0; i < 5; ++i) {
    // The leader goes first, so that the follower is placed with the same frame's t.
    cam->Update();
    tgt->Update();
    EXPECT_FLOAT_EQ(cam->GetT(), tgt->GetT());
  }
  EXPECT_EQ(0.0f, tgt->GetDistance());   // it does not advance by itself
  Vector3 expect;
  // The follower keeps its own curve and takes just t from the leader. Five frames cover about 5
  // of 10 units, so both are still on their first segment and this window holds.
  Vector3 ctrl[4] = { Pos(a2), Pos(a2), Pos(b2), Pos(c2) };
  SplinePoint(expect, ctrl, cam->GetT());
  EXPECT_TRUE(target.GetLoc() == expect);
}

TEST_F(PathFollow, AStartNodeThatDoesNotExistIsRefused)
{
  int a = Node(0, 0), b = Node(10, 0);
  Loop({ a, b });
  SimpleObject obj;
  Vector3 home(5, 5, 5);
  obj.SetLoc(home);
  ExtPath* ext = Follow(obj, 77);
  // The id is refused when it is set, leaving -1, and Update then leaves the object where it was.
  EXPECT_EQ(-1, ext->GetStartNode());
  ext->Update();
  EXPECT_TRUE(obj.GetLoc() == home);
}

// A broken graph is met again every frame: each distinct fault gets one box per scene, the
// log gets every occurrence.
TEST_F(PathFollow, PathFaultsAreShownOncePerSceneAndAlwaysLogged)
{
  std::string logName = std::string(ZRN_TEST_OUT) + "/extpath_faults.log";
  ASSERT_TRUE(g_Log.Open(logName.c_str()));
  World::Instance()->RemoveAllObjects(false);   // a new scene

  // Rebuilds the same graph on each call, so node ids and fault texts repeat exactly and only the
  // scene differs. At 300 units per second the object gets to the faulty end within a few frames.
  // Message boxes are read from the captured stderr.
  auto run = [&](int frames) {
    Path::ClearNodes();
    int a = Node(0, 0, 300.0f), b = Node(10, 0), c = Node(20, 0);   // c is a dead end
    Path::ConnectNodes(a, b);
    Path::ConnectNodes(b, c);
    SimpleObject obj;
    ExtPath* ext = Follow(obj, a);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < frames; ++i)
      ext->Update();
    return ::testing::internal::GetCapturedStderr();
  };

  std::string boxes = run(120);
  // The log is closed before it is read, so that buffered lines are in the file.
  g_Log.Close();
  EXPECT_EQ(1, CountOf(boxes, "[{Path} Node Connection ERROR!] NodeID = 1 or 2"));
  // Every distinct fault at most once, however many frames meet it.
  EXPECT_LE(CountOf(boxes, "[{Path} Node"), 4);
  EXPECT_GE(CountOf(boxes, "[{Path} Node ERROR!] m_NodeID[2] (-1) or m_Object"), 1);

  std::ifstream in(logName);
  std::stringstream log;
  log << in.rdbuf();
  // Of 120 frames only the first few come before the fault, so 50 is a loose lower limit.
  EXPECT_GT(CountOf(log.str(), "ERROR: Path - File: ZRN_ExtPath, Line: "), 50);
  // Unlike the fault lines, the dead-end notice is expected once in the whole run.
  EXPECT_EQ(1, CountOf(log.str(), "NodeID 2: There are no connections from this node! Its a "
                                  "dead end!!!\n"));
  EXPECT_GT(CountOf(log.str(), "> m_NodeID[2] (-1) or m_Object"), 50);

  // The same faults in the next scene are shown again.
  World::Instance()->RemoveAllObjects(false);
  // The new scene has forgotten which faults were shown, so ten frames are enough to bring the box
  // back once.
  boxes = run(10);
  EXPECT_EQ(1, CountOf(boxes, "[{Path} Node Connection ERROR!] NodeID = 1 or 2"));
}

} // namespace
