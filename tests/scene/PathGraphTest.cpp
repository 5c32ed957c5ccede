// The shared node graph and the named paths over it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "ZRN_Path.h"

namespace {

// The node pool, selections, visibility and highlight flags are static in Path, so these tests
// share one graph. SetUp empties it, which makes ids start at 0 and follow the order of adding. A
// link is a one-way node id in one of four slots, with -1 for a free slot. Link does not check
// what GetNode returns, so it needs an id inside the pool.
class PathGraph : public ::testing::Test {
protected:
  void SetUp() override
  {
    Path::ClearNodes();
    Path::SetSelNode(0, -1);
    Path::SetSelNode(1, -1);
  }
  static int Add(float x, float y, float z)
  {
    Vector3 p(x, y, z);
    return Path::AddNode(p);
  }
  static short Link(int node, int k) { return Path::GetNode(node)->m_sLink[k]; }
};

TEST_F(PathGraph, AddNodeFromPositionTakesDefaults)
{
  // A recycled record must not leak the previous scene's data into a new node.
  Path::sNode junk;
  junk.m_vPos = Vector3(9, 9, 9);
  junk.m_sLink[0] = 3;
  junk.m_bHold = 1;
  std::strcpy(junk.m_szSkin[0], "old");
  std::strcpy(junk.m_szSkin[4], "stale");
  junk.m_fSpdMax = 7.0f;
  // Adding and then clearing leaves used data in record 0, and the id check below confirms that
  // the next node takes that same record.
  Path::AddNode(junk);
  Path::ClearNodes();

  int id = Add(1, 2, 3);
  ASSERT_EQ(0, id);
  Path::sNode* n = Path::GetNode(id);
  ASSERT_NE(nullptr, n);
  EXPECT_FLOAT_EQ(1.0f, n->m_vPos.x);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(-1, n->m_cAnim[i]);
    EXPECT_EQ(-1, n->m_sLink[i]);
  }
  EXPECT_FLOAT_EQ(1.0f, n->m_fSpdMin);
  EXPECT_FLOAT_EQ(1.0f, n->m_fSpdMax);
  EXPECT_FLOAT_EQ(1.0f, n->m_fAnimSpdMin);
  EXPECT_FLOAT_EQ(10.0f, n->m_fMaxOffsetStep);
  EXPECT_FLOAT_EQ(1.0f, n->m_fLinkWeight);
  EXPECT_EQ(0, n->m_bHold);
  EXPECT_EQ(0, n->m_bOccupied);
  EXPECT_EQ(-1, n->m_sReleaseNode);
  EXPECT_EQ(nullptr, n->m_pWaitingExt);
  for (int i = 0; i < PATH_NUM_SKINS; ++i)
    EXPECT_EQ(0, n->m_szSkin[i][0]) << "skin command " << i;
}

TEST_F(PathGraph, AddNodeReusesANodeWithinTolerance)
{
  int a = Add(1, 2, 3);
  struct {
    float dx;
    bool same;
  } cases[] = { { 0.0f, true }, { 0.00005f, true }, { -0.00009f, true }, { 0.0002f, false } };
  // Offsets are measured from node a, and the one case that adds a node stands last. The tolerance
  // lies between 0.00009 and 0.0002.
  for (auto& c : cases) {
    int before = Path::GetNumNodes();
    int id = Add(1 + c.dx, 2, 3);
    if (c.same) {
      EXPECT_EQ(a, id) << c.dx;
      EXPECT_EQ(before, Path::GetNumNodes()) << c.dx;
    } else {
      EXPECT_NE(a, id) << c.dx;
      EXPECT_EQ(before + 1, Path::GetNumNodes()) << c.dx;
    }
  }
}

TEST_F(PathGraph, AddNodeFromTemplateCopiesSettingsButNotLinks)
{
  Path::sNode t;
  t.m_cAnim[1] = 5;
  t.m_fSpdMin = 2;
  t.m_fSpdMax = 3;
  t.m_fLinkWeight = 4;
  t.m_vOffsetMax = Vector2(1, 2);
  std::strcpy(t.m_szSkin[2], "moss");
  t.m_uSkinWeight[2] = 7;
  // Links, hold flag and release node get values other than the defaults, so a plain copy of the
  // whole template would show.
  t.m_sLink[0] = 4;
  t.m_bHold = 1;
  t.m_sReleaseNode = 2;
  Vector3 p(5, 6, 7);
  int id = Path::AddNode(t, p);
  Path::sNode* n = Path::GetNode(id);
  ASSERT_NE(nullptr, n);
  EXPECT_FLOAT_EQ(5.0f, n->m_vPos.x);
  EXPECT_EQ(5, n->m_cAnim[1]);
  EXPECT_FLOAT_EQ(3.0f, n->m_fSpdMax);
  EXPECT_FLOAT_EQ(4.0f, n->m_fLinkWeight);
  EXPECT_FLOAT_EQ(2.0f, n->m_vOffsetMax.y);
  EXPECT_STREQ("moss", n->m_szSkin[2]);
  EXPECT_EQ(7, n->m_uSkinWeight[2]);
  EXPECT_EQ(-1, n->m_sLink[0]);
  EXPECT_EQ(0, n->m_bHold);
  EXPECT_EQ(-1, n->m_sReleaseNode);
}

TEST_F(PathGraph, FullPoolRefusesNewNodes)
{
  Path::sNode n;
  // This overload does not look for a node nearby, so equal records can fill the pool, each with
  // the next id.
  for (int i = 0; i < PATH_MAX_NODES; ++i)
    ASSERT_EQ(i, Path::AddNode(n));
  EXPECT_EQ(-1, Path::AddNode(n));
  Vector3 p(1e5f, 0, 0);
  // The position overload can reuse a nearby node, so a far-off point is used to make it need a
  // new one.
  EXPECT_EQ(-1, Path::AddNode(p));
  EXPECT_EQ(-1, Path::AddCommandNode(Path::GetNode(0), Path::GetNode(1)));
  EXPECT_EQ(PATH_MAX_NODES, Path::GetNumNodes());
}

// The limit is the number of nodes in use and not the capacity: with one node added, id 1 is
// already refused.
TEST_F(PathGraph, GetNodeRejectsIdsOutsideThePool)
{
  Add(0, 0, 0);
  EXPECT_EQ(nullptr, Path::GetNode(-1));
  EXPECT_EQ(nullptr, Path::GetNode(1));
  EXPECT_NE(nullptr, Path::GetNode(0));
  Path::sNode outside;
  EXPECT_EQ(-1, Path::GetNodeID(&outside));
  EXPECT_EQ(0, Path::GetNodeID(Path::GetNode(0)));
}

TEST_F(PathGraph, ConnectNodesAddsEachLinkOnceAndAtMostFour)
{
  int a = Add(0, 0, 0);
  int b[5];
  for (int i = 0; i < 5; ++i)
    b[i] = Add(1.0f + i, 0, 0);
  Path::ConnectNodes(a, b[0]);
  Path::ConnectNodes(a, b[0]);
  EXPECT_EQ(b[0], Link(a, 0));
  EXPECT_EQ(-1, Link(a, 1));
  for (int i = 1; i < 5; ++i)
    Path::ConnectNodes(a, b[i]);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(b[k], Link(a, k));   // the fifth is ignored

  // A freed slot is reused: the first negative link takes the new one.
  Path::GetNode(a)->m_sLink[1] = -1;
  // Slot 1 is the only gap, so b[4], refused a moment ago, now lands between b[0] and b[2].
  Path::ConnectNodes(a, b[4]);
  EXPECT_EQ(b[4], Link(a, 1));

  // Ids outside the pool are refused.
  Path::ConnectNodes(b[0], 999);
  Path::ConnectNodes(999, b[0]);
  // b[0] has no links of its own although a links to it, since ConnectNodes writes only to the
  // first node.
  EXPECT_EQ(-1, Link(b[0], 0));
}

// Link slots 0 and 1 of a command node hold the two ends of its edge, so ConnectNodes refuses such
// a node on either side.
TEST_F(PathGraph, CommandNodesTakeNoLinks)
{
  int a = Add(0, 0, 0), b = Add(10, 0, 0), c = Add(0, 10, 0);
  Path::ConnectNodes(a, b);
  int cmd = Path::AddCommandNode(Path::GetNode(a), Path::GetNode(b));
  Path::ConnectNodes(cmd, c);
  Path::ConnectNodes(c, cmd);
  EXPECT_EQ(a, Link(cmd, 0));   // from-node and to-node as they were
  EXPECT_EQ(b, Link(cmd, 1));
  EXPECT_EQ(-1, Link(c, 0));
}

// The stored m_vPos of a command node is not a place: x holds the marker PATH_COMMAND_X and y the
// fraction along the edge, 0.5 at first. GetRealLoc works the place out from the two ends: halfway
// from (0, 0, 0) to (10, 4, 2) is (5, 2, 1).
TEST_F(PathGraph, AddCommandNodeSitsHalfwayOnTheEdge)
{
  int a = Add(0, 0, 0), b = Add(10, 4, 2);
  Path::GetNode(a)->m_fSpdMax = 6.0f;
  int cmd = Path::AddCommandNode(Path::GetNode(a), Path::GetNode(b));
  Path::sNode* n = Path::GetNode(cmd);
  ASSERT_NE(nullptr, n);
  EXPECT_TRUE(Path::IsCommandNode(n));
  EXPECT_FALSE(Path::IsCommandNode(Path::GetNode(a)));
  EXPECT_FLOAT_EQ(0.5f, n->m_vPos.y);
  EXPECT_FLOAT_EQ(6.0f, n->m_fSpdMax);   // copied from the from-node
  Vector3 loc = Path::GetRealLoc(n);
  EXPECT_FLOAT_EQ(5.0f, loc.x);
  EXPECT_FLOAT_EQ(2.0f, loc.y);
  EXPECT_FLOAT_EQ(1.0f, loc.z);

  // An end outside the pool gives link -1; its real location is then its stored position
  // rather than a read outside the pool.
  Path::sNode outside;
  int lone = Path::AddCommandNode(Path::GetNode(a), &outside);
  EXPECT_EQ(-1, Link(lone, 1));
  EXPECT_FLOAT_EQ(PATH_COMMAND_X, Path::GetRealLoc(Path::GetNode(lone)).x);
}

// p starts with the links x, n, y and q with n, y. Taking n out closes the gap and keeps the
// order, so p becomes x, y and q becomes y. The link from n to x goes as well.
TEST_F(PathGraph, UnlinkNodeRemovesItFromEveryOtherNode)
{
  int n = Add(0, 0, 0);
  int p = Add(1, 0, 0), q = Add(2, 0, 0), x = Add(3, 0, 0), y = Add(4, 0, 0);
  Path::ConnectNodes(n, x);
  Path::ConnectNodes(p, x);
  Path::ConnectNodes(p, n);
  Path::ConnectNodes(p, y);
  Path::ConnectNodes(q, n);
  Path::ConnectNodes(q, y);
  Path::UnlinkNode(n);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(-1, Link(n, k));
  short expectP[4] = { (short)x, (short)y, -1, -1 };
  short expectQ[4] = { (short)y, -1, -1, -1 };
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(expectP[k], Link(p, k)) << k;
    EXPECT_EQ(expectQ[k], Link(q, k)) << k;
  }
}

TEST_F(PathGraph, RemoveChildMovesLaterLinksDown)
{
  int a = Add(0, 0, 0);
  Path::sNode* n = Path::GetNode(a);
  short links[4] = { 5, 6, 7, 8 };
  // These ids name no existing nodes, which is fine here: RemoveChild shifts the slots down and
  // puts -1 in the last.
  std::memcpy(n->m_sLink, links, sizeof(links));
  Path::RemoveChild(n, 1);
  short expect[4] = { 5, 7, 8, -1 };
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(expect[k], n->m_sLink[k]);
  Path::RemoveChild(n, 4);   // no such slot: nothing
  EXPECT_EQ(8, n->m_sLink[2]);
}

// b is linked first, but a has the lower id and is returned: the search goes by id and not by the
// age of the link.
TEST_F(PathGraph, GetNodeParentIsTheFirstNodeLinkingToIt)
{
  int a = Add(0, 0, 0), b = Add(1, 0, 0), c = Add(2, 0, 0);
  EXPECT_EQ(nullptr, Path::GetNodeParent(Path::GetNode(c)));
  Path::ConnectNodes(b, c);
  Path::ConnectNodes(a, c);
  EXPECT_EQ(Path::GetNode(a), Path::GetNodeParent(Path::GetNode(c)));
}

// m_vPos.y is tested as t0 <= y < t1, and both ends must match in order. From 0.3 to 0.6 on a ->
// b, reverse sits at 0.3 but runs b -> a, so at05 is found.
TEST_F(PathGraph, FindCommandNodesUsesAHalfOpenRange)
{
  int a = Add(0, 0, 0), b = Add(10, 0, 0);
  int at02 = Path::AddCommandNode(Path::GetNode(a), Path::GetNode(b));
  Path::GetNode(at02)->m_vPos.y = 0.2f;
  int at05 = Path::AddCommandNode(Path::GetNode(a), Path::GetNode(b));
  Path::GetNode(at05)->m_vPos.y = 0.5f;
  int reverse = Path::AddCommandNode(Path::GetNode(b), Path::GetNode(a));
  Path::GetNode(reverse)->m_vPos.y = 0.3f;

  struct {
    float t0, t1;
    int from, to, expect;
  } cases[] = {
    { 0.2f, 0.5f, a, b, at02 },   // lower bound included
    { 0.21f, 0.5f, a, b, -1 },    // upper bound excluded
    { 0.3f, 0.6f, a, b, at05 },
    { 0.0f, 1.0f, a, b, at02 },   // the lowest id wins
    { 0.0f, 1.0f, b, a, reverse },
    { 0.0f, 1.0f, a, a, -1 },
  };
  for (auto& c : cases)
    EXPECT_EQ(c.expect, Path::FindCommandNodes(c.t0, c.t1, c.from, c.to))
        << c.t0 << ".." << c.t1 << " " << c.from << "->" << c.to;
}

// The node is at (5, 5, 1). With both offsets 2, a heading to east takes x from 5 to 7 and a
// heading to north takes y from 5 to 7, while the second offset takes z from 1 to 3.
TEST_F(PathGraph, GetNodeLocPlacesTheOffsetAcrossTheHeading)
{
  int origin = Add(0, 0, 0);
  int east = Add(10, 0, 0);
  int north = Add(0, 10, 0);
  int node = Add(5, 5, 1);
  Path::sNode* n = Path::GetNode(node);
  // Bounds 4 to 10, step 1, previous 0: any draw is at least 4, so the change is cut to 1 and the
  // result then raised to the bound 4. The bounds win over the step, and the outcome does not hang
  // on the random draw. From 5 with both bounds 0, the cut gives 4 and the bound brings it to 0.
  struct {
    float lo, hi, step, prev;   // the same bounds on both offsets
    int a, b;
    Vector3 expect;
    float expectOffset;
  } cases[] = {
    // Equal bounds draw nothing: the offset is the bound.
    { 2, 2, 10, 0, origin, east, Vector3(7, 5, 3), 2 },
    { 2, 2, 10, 0, origin, north, Vector3(5, 7, 3), 2 },
    // A change larger than the step is cut to the step, then held within the bounds.
    { 4, 10, 1, 0, origin, east, Vector3(9, 5, 5), 4 },
    { -10, -4, 1, 0, origin, east, Vector3(1, 5, -3), -4 },
    { 0, 0, 1, 5, origin, east, Vector3(5, 5, 1), 0 },
    // No heading without two distinct nodes: only z takes the second offset.
    { 2, 2, 10, 0, origin, origin, Vector3(5, 5, 3), 2 },
    { 2, 2, 10, 0, origin, -1, Vector3(5, 5, 3), 2 },
  };
  for (auto& c : cases) {
    n->m_vOffsetMin = Vector2(c.lo, c.lo);
    n->m_vOffsetMax = Vector2(c.hi, c.hi);
    n->m_fMaxOffsetStep = c.step;
    // The offset goes in as the previous value and comes back as the one used, so each case needs
    // a fresh one.
    Vector3 offset(c.prev, c.prev, 0);
    Vector3 p = Path::GetNodeLoc(node, c.a, c.b, offset);
    EXPECT_NEAR(c.expect.x, p.x, 1e-5f) << c.lo << " " << c.hi << " b=" << c.b;
    EXPECT_NEAR(c.expect.y, p.y, 1e-5f) << c.lo << " " << c.hi << " b=" << c.b;
    EXPECT_NEAR(c.expect.z, p.z, 1e-5f) << c.lo << " " << c.hi << " b=" << c.b;
    EXPECT_FLOAT_EQ(c.expectOffset, offset.x);
    EXPECT_FLOAT_EQ(c.expectOffset, offset.y);
  }
}

TEST_F(PathGraph, GetNodeLocOfAMissingNodeIsTheOrigin)
{
  Add(3, 3, 3);
  Vector3 offset(1, 1, 0);
  for (int id : { -1, 1, 5000 }) {
    Vector3 p = Path::GetNodeLoc(id, 0, 0, offset);
    EXPECT_EQ(0.0f, p.x);
    EXPECT_EQ(0.0f, p.y);
    EXPECT_EQ(0.0f, p.z);
  }
  // Without a node no new offset is worked out, so the caller's previous value is kept.
  EXPECT_FLOAT_EQ(1.0f, offset.x);
}

TEST_F(PathGraph, RandomValue)
{
  std::srand(11);
  // The first number after the seed. Had the equal-bounds calls drawn one, rand() would return a
  // later number of the sequence instead.
  int expectNext = std::rand();
  std::srand(11);
  EXPECT_EQ(3, Path::RandomValue(3, 3));
  EXPECT_FLOAT_EQ(2.5f, Path::RandomValue(2.5f, 2.5f));
  EXPECT_EQ(expectNext, std::rand()) << "equal bounds must not draw";

  std::srand(5);
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) {
    // Whole numbers leave out the upper bound, so 0 to 4 are the five values counted below.
    int v = Path::RandomValue(0, 5);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 5);
    seen.insert(v);
    float f = Path::RandomValue(-1.0f, 3.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 3.0f);
  }
  EXPECT_EQ(5u, seen.size());

  // The engine's draws span 0..32767 whatever the runtime's own range is.
  int lo = 32767, hi = 0;
  for (int i = 0; i < 20000; ++i) {
    int r = Path::Rand();
    lo = r < lo ? r : lo;
    hi = r > hi ? r : hi;
  }
  EXPECT_GE(lo, 0);
  EXPECT_LE(hi, 32767);
  // In 20000 draws over the full span a value above 32000 is as good as certain, so a narrower
  // range would show here.
  EXPECT_GT(hi, 32000);
}

TEST_F(PathGraph, SCurveIsFlatAtBothEnds)
{
  EXPECT_NEAR(0.0f, Path::SCurve(0.0f), 1e-6f);
  EXPECT_NEAR(0.5f, Path::SCurve(0.5f), 1e-6f);
  EXPECT_NEAR(1.0f, Path::SCurve(1.0f), 1e-6f);
  // A straight line would give 0.05 and 0.95 at these points, so the bounds show how the curve
  // flattens.
  EXPECT_LT(Path::SCurve(0.05f), 0.01f);
  EXPECT_GT(Path::SCurve(0.95f), 0.99f);
}

TEST_F(PathGraph, SelectNodePicksTheShownNodeNearestTheRay)
{
  // The distances to the x axis are 1, 0.1, 3 and 1 in order of id. The hidden node is nearest, so
  // it would win if visibility were not checked.
  int near = Add(0, 1, 0), hidden = Add(0, 0.1f, 0);
  Add(0, -3, 0);
  Add(0, -1, 0);   // as near as the first: the first wins
  Path::m_NodeVis[hidden] = 0;
  Vector3 p0(-10, 0, 0), p1(10, 0, 0);   // the x axis
  EXPECT_EQ(near, Path::SelectNode(p0, p1));
  for (int i = 0; i < Path::GetNumNodes(); ++i)
    Path::m_NodeVis[i] = 0;
  EXPECT_EQ(-1, Path::SelectNode(p0, p1));
}

TEST_F(PathGraph, LocalNodesVisibilityAndHighlight)
{
  for (int i = 0; i < 6; ++i)
    Add((float)i, 0, 0);
  Path a, b;
  a.Init();
  b.Init();
  a.AddLocalNode(0);
  a.AddLocalNode(1);
  a.AddLocalNode(1);   // listed once
  b.AddLocalNode(4);
  b.AddLocalNode(PATH_MAX_NODES);   // outside the pool: refused
  b.AddLocalNode(-2);
  int count = 0;
  unsigned short* ids = a.GetLocalNodes(count);
  ASSERT_EQ(2, count);
  EXPECT_EQ(0, ids[0]);
  EXPECT_EQ(1, ids[1]);
  b.GetLocalNodes(count);
  EXPECT_EQ(1, count);

  // Each call replaces the highlight before it: after b only node 4 is lit, and a's nodes 0 and 1
  // are dark again.
  a.Highlight();
  b.Highlight();
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(i == 4 ? 1 : 0, Path::GetNodeHighlight(i)) << i;

  // The path's own flag and its listed nodes change together. Node 2 is in neither list and stays
  // shown.
  a.SetVis(false);
  EXPECT_EQ(0, a.IsVisible());
  EXPECT_EQ(0, Path::GetNodeVis(0));
  EXPECT_EQ(0, Path::GetNodeVis(1));
  EXPECT_EQ(1, Path::GetNodeVis(2));
  a.ToggleVis();
  EXPECT_EQ(1, a.IsVisible());
  EXPECT_EQ(1, Path::GetNodeVis(1));

  Path::ClearNodes();
  EXPECT_EQ(0, Path::GetNodeHighlight(4));
  EXPECT_EQ(0, Path::GetNumNodes());
}

TEST_F(PathGraph, NamesAreCutToTheField)
{
  Path p;
  p.Init();
  char longName[80];
  std::memset(longName, 'n', sizeof(longName) - 1);
  longName[sizeof(longName) - 1] = 0;
  p.SetName(longName);
  // The 79 characters are cut to leave room for the closing zero.
  EXPECT_EQ(PATH_NAME_LEN - 1, (int)std::strlen(p.GetName()));

  // The pool is empty here, yet id 3 is taken: a local node is checked against the pool's
  // capacity, not the nodes in use.
  p.AddLocalNode(3);
  Path copy(p);
  int count = 0;
  EXPECT_EQ(3, copy.GetLocalNodes(count)[0]);
  EXPECT_EQ(1, count);
  EXPECT_STREQ(p.GetName(), copy.GetName());
}

// With 8-byte pointers the sum is 8 + 32 + 4 + 20000 + 4 = 20048, a multiple of 8, so no padding
// is added at the end. A new member or another id count would break the match.
TEST(PathLayout, SizeIsSharedWithTheProgram)
{
  // virtual table, name, count, 10000 ids, visible flag
  EXPECT_EQ(sizeof(void*) + 32 + 4 + 2 * 10000 + 4, sizeof(Path));
}

} // namespace
