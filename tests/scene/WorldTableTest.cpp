// The World's object table, pools, name tables, start points and camera helpers.
#include <gtest/gtest.h>

#include <memory>

#include "WorldTestKit.h"
#include "ZRN_FogVolume.h"
#include "ZRN_Light.h"

using namespace worldtest;

namespace {
// All tests share the one World, so it is cleaned on both sides of each test. That also empties
// the table of pointers to objects the test owned.
class WorldTableTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    w = World::Instance();
    CleanWorld(w);
  }
  void TearDown() override { CleanWorld(w); }

  // Names of the table entries, "-" for an empty one.
  std::string Table()
  {
    // Each entry adds its name and a space, so a removed second entry reads "a - c d ". Every
    // object met on the way must also carry its table index as its ID, which checks the
    // renumbering at each call.
    std::string s;
    for (int i = 0; i < w->GetNumObjs(); ++i) {
      SimpleObject* o = w->FindObject(i);
      s += o ? std::string(o->GetName()) : std::string("-");
      if (o) {
        EXPECT_EQ(i, o->GetID()) << o->GetName();
      }
      s += " ";
    }
    return s;
  }
  World* w = nullptr;
};

// The object comes from the heap because the caller hands it to a removal that deletes it; an
// object on the stack must not go that way.
SimpleObject* Named(const char* name)
{
  SimpleObject* o = new SimpleObject();
  o->SetName(const_cast<char*>(name));
  return o;
}
} // namespace

TEST_F(WorldTableTest, AddRemoveAndCompaction)
{
  SimpleObject a, b, c, d;
  a.SetName((char*)"a");
  b.SetName((char*)"b");
  c.SetName((char*)"c");
  d.SetName((char*)"d");
  EXPECT_EQ(0, w->AddObject(&a));
  EXPECT_EQ(1, w->AddObject(&b));
  EXPECT_EQ(1, w->AddObject(&b)); // already in the table
  EXPECT_EQ(2, w->AddObject(&c));
  EXPECT_EQ(3, w->AddObject(&d));
  EXPECT_EQ("a b c d ", Table());

  w->RemoveObject(1, false); // leaves a hole every walk skips
  EXPECT_EQ(-1, b.GetID());
  EXPECT_EQ("a - c d ", Table());
  // Lookup ignores case, as the search for "D" shows, so this null result comes from the removal
  // and not from the spelling.
  EXPECT_EQ(nullptr, w->FindObject((char*)"B"));

  // Entries after index 0 move down by one: the old hole goes to 0, c to 1 and d to 2. The hole
  // itself is kept. Removal by index does not delete the object, since a lives on the stack and is
  // read again next.
  w->RemoveObject(0, true); // closes up and renumbers
  EXPECT_EQ(-1, a.GetID());
  EXPECT_EQ("- c d ", Table());
  EXPECT_EQ(&d, w->FindObject((char*)"D"));

  w->RemoveObject(-1, true);
  w->RemoveObject(99, true); // past the used entries: nothing
  EXPECT_EQ("- c d ", Table());
  w->RemoveAllObjects(false);
}

TEST_F(WorldTableTest, RemoveObjectByPointerDeletesOnlyWithCompaction)
{
  SimpleObject keep;
  keep.SetName((char*)"keep");
  w->AddObject(&keep);
  SimpleObject* single = Named("single");
  w->AddObject(single);
  SimpleObject* last = Named("last");
  w->AddObject(last);

  // This one is on the stack, so it is removed without compaction; with true the World would
  // delete it.
  w->RemoveObject(&keep, false);
  EXPECT_EQ(-1, keep.GetID());
  w->RemoveObject(&keep, false); // no longer in the table: nothing
  w->RemoveObject(single, true); // deleted, the table closes up
  // The hole left by keep stays at 0, and last moves from index 2 into the place of the deleted
  // object.
  EXPECT_EQ("- last ", Table());
  w->RemoveObject(last, true);
  EXPECT_EQ("- ", Table());
}

TEST_F(WorldTableTest, RemoveAllObjectsResetsEntriesAndRestartsPools)
{
  SimpleObject src;
  src.SetName((char*)"Rock");
  w->AddObject(&src);
  SimpleObject* copy = w->CopyObject(&src);
  ASSERT_NE(nullptr, copy);
  // Copies are taken from a static pool in order, not from the heap, so the World owns them and
  // the test must not delete them.
  EXPECT_EQ(&World::m_aSimpleObjPool[0], copy);
  EXPECT_EQ(1, World::m_uNumObjAlloc[World::POOL_SIMPLE]);
  // Moves the speed off its default so that the reset to 1.0 below can be seen.
  w->ModCameraSpd(0.5f);

  w->RemoveAllObjects(false);
  EXPECT_EQ(0, w->GetNumObjs());
  EXPECT_EQ(-1, src.GetID());
  EXPECT_EQ(0u, src.GetFlags()); // Reset leaves no flags
  EXPECT_EQ(0, World::m_uNumObjAlloc[World::POOL_SIMPLE]);
  EXPECT_FLOAT_EQ(1.0f, w->GetCameraSpd());
  EXPECT_EQ(&World::m_aSimpleObjPool[0], w->CopyObject(&src)); // the pool starts again
}

TEST_F(WorldTableTest, FullPoolsAndTableAreRefused)
{
  SimpleObject src;
  src.SetName((char*)"Rock");
  // The source is not in the table, so after this loop the object count equals the pool size. The
  // next copy fails because the pool is used up.
  for (int i = 0; i < World::NUM_SIMPLE_POOL; ++i)
    ASSERT_NE(nullptr, w->CopyObject(&src)) << i;
  EXPECT_EQ(nullptr, w->CopyObject(&src));
  EXPECT_EQ(World::NUM_SIMPLE_POOL, w->GetNumObjs());

  w->RemoveAllObjects(false);
  // The vector is sized once and does not grow while the table points into it; reallocation would
  // leave those pointers dangling.
  std::vector<SimpleObject> many(World::MAX_OBJECTS);
  for (SimpleObject& o : many)
    w->AddObject(&o);
  SimpleObject extra;
  EXPECT_EQ(-1, w->AddObject(&extra));
  EXPECT_EQ(-1, extra.GetID());
  LightInit_t init{0, 1.0f, {1.0f, 1.0f, 1.0f}, Vector3(0.0f, 0.0f, 0.0f)};
  // With no free entry AddLight must fail as a whole, and the object count below stays at the
  // maximum.
  EXPECT_FALSE(World::AddLight(&init));
  EXPECT_EQ(World::MAX_OBJECTS, w->GetNumObjs());
  // Empties the table before the vector and its objects are destroyed.
  w->RemoveAllObjects(false);
}

TEST_F(WorldTableTest, FindCameraTargetPrecedence)
{
  // Bit 0x4 marks a camera, 0x8 a plain target and 0x20 a preferred one. The order in flags is the
  // order in the table, which decides between equals.
  struct Case {
    std::vector<unsigned> flags;
    int camera, target; // table index, -1 for none
  };
  const Case cases[] = {
      {{0x8, 0x20}, -1, 1},        // a preferred target beats an earlier plain one
      {{0x20, 0x8}, -1, 0},        // and a later plain one
      {{0x8, 0x8}, -1, 0},         // of two plain targets the first
      {{0x20, 0x20}, -1, 1},       // of two preferred targets the last
      {{0x4, 0x8, 0x4}, 2, 1},     // of two cameras the last
      {{0x4 | 0x20, 0x8}, 0, 1},   // a camera is never also the target
      {{0x1, 0x2}, -1, -1},
  };
  for (const Case& c : cases) {
    w->RemoveAllObjects(false);
    std::vector<std::unique_ptr<SimpleObject>> objs;
    for (unsigned f : c.flags) {
      objs.emplace_back(new SimpleObject());
      objs.back()->SetFlags(f);
      w->AddObject(objs.back().get());
    }
    // Presets both pointers, so a case that expects -1 proves that FindCameraTarget clears an old
    // result when it finds nothing.
    w->SetCameraObj(objs[0].get(), objs[0].get());
    w->FindCameraTarget();
    EXPECT_EQ(c.camera < 0 ? nullptr : objs[c.camera].get(), w->GetCameraObj());
    EXPECT_EQ(c.target < 0 ? nullptr : objs[c.target].get(), w->GetCameraTarget());
    // The table must drop its pointers before objs frees the objects at the end of this pass.
    w->RemoveAllObjects(false);
  }
}

TEST_F(WorldTableTest, CopyObjectNamesModelAndFlags)
{
  struct Case {
    const char* source;
    const char* copy; // with the object count at the time of the copy: 1
  };
  // The name is cut at a 'C' near its end and "C" plus the count is added. "TreeC12" becomes
  // "Tree" and then "TreeC1". "BC" is cut to "B" and gives "BC1"; uncut it would have been "BCC1".
  const Case cases[] = {
      {"Tree", "TreeC1"},
      {"TreeC12", "TreeC1"},   // a copy of a copy keeps the base name
      {"TreeC7", "TreeC1"},
      {"TreeC123", "TreeC123C1"}, // 'C' too far from the end: part of the name
      {"Cairn", "CairnC1"},    // first-letter 'C' is not a suffix
      {"BC", "BC1"},
  };
  FakeModel model("tree");
  for (const Case& c : cases) {
    // Restarts table and pool, so the source takes entry 0 and the count is 1 when the copy is
    // named.
    w->RemoveAllObjects(false);
    SimpleObject src;
    src.SetName(const_cast<char*>(c.source));
    src.SetModel(&model);
    Vector3 scale(2.0f, 2.0f, 2.0f), loc(1.0f, 2.0f, 3.0f);
    src.SetScale(scale);
    src.SetLoc(loc);
    w->AddObject(&src);
    SimpleObject* copy = w->CopyObject(&src);
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ(c.copy, copy->GetName());
    EXPECT_EQ(&model, copy->GetModel());
    EXPECT_EQ(1, copy->GetID());
    EXPECT_FLOAT_EQ(2.0f, copy->GetScaleX());
    EXPECT_FLOAT_EQ(3.0f, copy->GetLoc().z);
    w->RemoveAllObjects(false);
  }

  SimpleObject hidden;
  hidden.SetName((char*)"Bush");
  hidden.SetFlags(0x1000 | 0x2 | 0x1);
  // The 0x1 passed in is dropped because 0x1000 is set with it, and the copy must end with the
  // same flags.
  EXPECT_EQ(0x1002u, hidden.GetFlags());
  SimpleObject* copy = w->CopyObject(&hidden);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(0x1002u, copy->GetFlags());
  EXPECT_EQ(ZRN_OBJ_SIMPLE, copy->GetType());
}

TEST_F(WorldTableTest, AddLightAndGodRays)
{
  // Takes entry 0, so the light is expected at index 1.
  SimpleObject first;
  w->AddObject(&first);
  LightInit_t init{0, 2.0f, {0.25f, 0.5f, 1.0f}, Vector3(1.0f, 2.0f, 3.0f)};
  ASSERT_TRUE(World::AddLight(&init));
  Light* l = static_cast<Light*>(w->FindObject(1));
  ASSERT_NE(nullptr, l);
  EXPECT_STREQ("LIGHT01", l->GetName());
  EXPECT_EQ(ZRN_OBJ_LIGHT, l->GetType());
  float a0, a1, a2;
  // The 2.0 from the init block comes back as the return value, while a2 receives 0.00005, which
  // is not part of that block.
  EXPECT_FLOAT_EQ(2.0f, l->GetAttenParam(a0, a1, a2));
  EXPECT_FLOAT_EQ(0.00005f, a2);
  EXPECT_FLOAT_EQ(0.5f, l->GetSpecularColor().g);
  EXPECT_FLOAT_EQ(3.0f, l->GetLoc().z);
  EXPECT_EQ(1, w->GetNLights());

  w->AddGodRays();
  // The second call adds nothing: the first object, the light and one fog volume make three.
  w->AddGodRays();
  EXPECT_EQ(3, w->GetNumObjs());
  FogVolume* fv = static_cast<FogVolume*>(w->FindObject((char*)"godrays"));
  ASSERT_NE(nullptr, fv);
  EXPECT_EQ(ZRN_OBJ_FOGVOLUME, fv->GetType());
  Color3 clr;
  // GetColor fills the colour through its argument and returns a separate value, the one checked
  // here.
  EXPECT_FLOAT_EQ(3.0f, fv->GetColor(clr));
  EXPECT_FLOAT_EQ(40.0f, fv->GetScale().z);
  EXPECT_FLOAT_EQ(-106.0f, fv->GetLoc().y);
  EXPECT_EQ(1, fv->GetUseCaustics());
  w->RemoveAllObjects(false);
}

TEST_F(WorldTableTest, ModelNameReplacement)
{
  w->AddMdlReplace((char*)"Oak", (char*)"OAK"); // same name in another case: nothing
  w->AddMdlReplace((char*)"Oak", (char*)"Birch");
  w->AddMdlReplace((char*)"oak", (char*)"Pine"); // never reached: the first pair wins
  // The name is replaced in place, and the new one can be longer than the old, so the buffer needs
  // room to spare beyond "OAK".
  char name[32] = "OAK";
  w->SwapMdlName(name);
  EXPECT_STREQ("Birch", name);
  char other[32] = "Fern";
  w->SwapMdl(nullptr, other);
  EXPECT_STREQ("Fern", other);

  // Without this the pairs added above would still take up places, and m19 would no longer fit.
  w->ClearMdlReplace();
  // Offers 25 pairs to a table of 20: m0 to m19 are kept and m20 to m24 are refused.
  for (int i = 0; i < World::MAX_MDL_REPLACE + 5; ++i) {
    char from[32];
    std::snprintf(from, sizeof(from), "m%d", i);
    w->AddMdlReplace(from, (char*)"x");
  }
  char last[32] = "m24";
  w->SwapMdlName(last); // refused: the table holds twenty pairs
  EXPECT_STREQ("m24", last);
  char kept[32] = "m19";
  w->SwapMdlName(kept);
  EXPECT_STREQ("x", kept);
}

TEST_F(WorldTableTest, StartPointOverrides)
{
  EXPECT_EQ(7, w->GetOverride(1, 7)); // no start points
  w->SetNumStartPoints(2);
  w->GetCameraStartNodes()[1] = 11;
  w->GetTargetStartNodes()[1] = 12;
  World::m_nCurStartPoint = 1;
  // Kind 1 reads the camera's start node and kind 2 the target's, both for the current start
  // point. Another kind gets the passed value back, as does a current start point out of range.
  EXPECT_EQ(11, w->GetOverride(1, 7));
  EXPECT_EQ(12, w->GetOverride(2, 7));
  EXPECT_EQ(7, w->GetOverride(3, 7));
  World::m_nCurStartPoint = 5; // outside the scene's start points
  EXPECT_EQ(7, w->GetOverride(1, 7));
  w->SetNumStartPoints(40);
  EXPECT_EQ(World::MAX_START_POINTS, w->GetNumStartPoints());
  // The index is static, so it is put back to 0 for the tests that follow.
  World::m_nCurStartPoint = 0;
}

TEST_F(WorldTableTest, CameraSpeedStaysWithinItsRange)
{
  // Starting from 1.0, the third step would reach 2.3 and stops at 2.0. The fifth would go below
  // zero and stops at 0.6. The last step counts from that limit, giving 0.7, so the excess is not
  // remembered.
  const float deltas[] = {0.3f, 0.5f, 0.5f, -0.2f, -3.0f, 0.1f};
  const float expect[] = {1.3f, 1.8f, 2.0f, 1.8f, 0.6f, 0.7f};
  for (int i = 0; i < 6; ++i) {
    w->ModCameraSpd(deltas[i]);
    EXPECT_NEAR(expect[i], w->GetCameraSpd(), 1e-6f) << i;
  }
}

TEST_F(WorldTableTest, ViewTogglesSwitchTheViewsCameraModes)
{
  RecordingView view;
  w->SetCurView(&view);
  w->ToggleTopView(true);
  EXPECT_EQ(1, view.GetTopView());
  EXPECT_EQ(1, view.GetCameraUpdate());
  // Turning one mode on turns the previous one off, so the steps build on each other and their
  // order matters. The top view set above must be gone after this call.
  w->ToggleCamView(true);
  EXPECT_TRUE(w->GetCamView());
  EXPECT_EQ(0, view.GetCameraUpdate()); // the scene camera drives the view
  EXPECT_EQ(0, view.GetTopView());
  w->ToggleObjView(true);
  EXPECT_FALSE(w->GetCamView());
  EXPECT_EQ(1, view.GetObjView());
  w->ToggleMdlView(true);
  EXPECT_EQ(0, view.GetObjView());
  EXPECT_EQ(1, view.GetMdlView());
  // The World keeps a pointer to the local view, so it is cleared before the view goes out of
  // scope.
  w->SetCurView(nullptr);
}
