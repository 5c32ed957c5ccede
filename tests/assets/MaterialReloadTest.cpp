// Material texture reloads through the texture manager (listed names are shared, others loaded
// as "<name>.dds"), and the material list: names without regard to case, duplicates, removal,
// deletion and the full table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "MaterialTestKit.h"
#include "TextureFixtures.h"
#include "ZRN_FileSystem.h"
#include "ZRN_MaterialManagerD3D.h"
#include "ZRN_TextureManagerD3D.h"

namespace {

// The parameter picks the reload method, true for ReloadTexData and false for ReloadTex; both must
// meet the same expectations.
class MaterialReloadTest : public ::testing::TestWithParam<bool> {
protected:
  // The directory is changed before the file system is created on ".", so that files the tests
  // write under relative names are found. The device must exist before its pointer is shared with
  // the textures.
  void SetUp() override
  {
    ASSERT_EQ(chdir(ZRN_TEST_OUT), 0);
    CreateFileSystem(true, ".", false);
    ASSERT_TRUE(m_device.Create());
    TextureD3D::m_Device = m_device.Get();
  }
  // The manager is emptied while the device pointer is still set, since textures loaded during a
  // test belong to that device.
  void TearDown() override
  {
    m_textures.Clear();
    TextureD3D::m_Device = nullptr;
    DestroyFileSystem();
  }
  // Gives the slot a texture name without a texture, as a model file leaves it.
  static void NameSlot(MaterialD3D& m, int slot, const char* name)
  {
    TextureD3D named;
    named.SetName(name);
    m.SetTexture(0, &named, slot);
    // Clearing the pointer leaves the name in place and keeps the material from pointing at the
    // local texture, which dies on return.
    m.SetTexture(0, nullptr, slot);
  }

  // Declared first and so destroyed last, after the textures that depend on it.
  texfix::HeadlessDevice m_device;
  TextureD3D m_listed;
  TextureManagerD3D m_textures;
};

// Slot 0 has a name the manager already lists, in other letter case, and must share that record.
// Slot 4 has an unlisted name and must be loaded from rl_leaf.dds.
TEST_P(MaterialReloadTest, NamedSlotsOfKey0AreLookedUpOrLoaded)
{
  const bool fromData = GetParam();
  texfix::WriteBytes("rl_leaf.dds", texfix::FlatTga(4, 4, 0xFF00FF00u));
  m_listed.SetName("RL_BARK");
  m_textures.AddTexture(&m_listed);

  MaterialD3D m;
  m.SetNumFrames(2);
  TextureD3D keep;
  // The same marker texture goes into a slot of key 1 and into an unnamed slot of key 0, two
  // places a reload must not touch.
  m.GetFrames()[1].textures[0] = &keep;
  m.GetFrames()[0].textures[2] = &keep;
  m.SetCurFrame(0);
  NameSlot(m, 0, "rl_bark");
  NameSlot(m, 4, "rl_leaf");

  if (fromData)
    m.ReloadTexData(&m_textures);
  else
    m.ReloadTex(&m_textures);

  EXPECT_EQ(m.GetFrames()[0].textures[0], &m_listed);
  EXPECT_EQ(m.GetCurValues().textures[0], &m_listed);
  EXPECT_STREQ(m.GetTexName(0), "RL_BARK"); // rewritten from the listed record
  TextureD3D* leaf = m.GetCurValues().textures[4];
  ASSERT_NE(leaf, nullptr);
  // The loaded texture is entered in the manager, so a later lookup of the name finds this same
  // object.
  EXPECT_EQ(m_textures.GetTexture("rl_leaf"), leaf);
  ASSERT_NE(leaf->GetTexture(), nullptr);
  EXPECT_EQ(texfix::FirstTexel32(leaf->GetTexture()), 0xFF00FF00u);
  EXPECT_EQ(m.GetFrames()[0].textures[2], &keep); // a slot without a name is left alone
  EXPECT_EQ(m.GetFrames()[1].textures[0], &keep); // only key 0 is updated
}

// The slot is named while key 0 is current, then key 1 becomes current. The reload must still
// write key 0, but the current values must keep the empty slot of key 1.
TEST_P(MaterialReloadTest, PastKey0OnlyKey0Changes)
{
  m_listed.SetName("rl_moss");
  m_textures.AddTexture(&m_listed);
  MaterialD3D m;
  NameSlot(m, 1, "rl_moss");
  m.SetNumFrames(2);
  m.SetCurFrame(1);
  if (GetParam())
    m.ReloadTexData(&m_textures);
  else
    m.ReloadTex(&m_textures);
  EXPECT_EQ(m.GetFrames()[0].textures[1], &m_listed);
  EXPECT_EQ(m.GetCurValues().textures[1], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Both, MaterialReloadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Data" : "Tex"; });

// ---- the material list ----------------------------------------------------------------------

class MaterialListTest : public ::testing::Test {
protected:
  // The cast is needed because SetName takes a non-const pointer; returning the address lets the
  // call sit inside AddMaterial.
  MaterialD3D* Named(MaterialD3D& m, const char* name)
  {
    m.SetName(const_cast<char*>(name));
    return &m;
  }
  MaterialD3D a, b, c;
  // Declared after the materials, so the list is destroyed while they still exist.
  MaterialManagerD3D list;
};

// With 0 as second argument AddMaterial returns the entry that already has the name, so b is not
// added. With 1 it adds b in spite of the equal name, and a lookup by name still finds the first
// entry.
TEST_F(MaterialListTest, NamesDifferingOnlyInCaseAreOneEntryUnlessDuplicatesAreAsked)
{
  EXPECT_EQ(list.AddMaterial(Named(a, "Bark"), 0), &a);
  EXPECT_EQ(list.AddMaterial(Named(b, "BARK"), 0), &a);
  EXPECT_EQ(list.GetNumMaterials(), 1);
  EXPECT_EQ(list.AddMaterial(&b, 1), &b);
  EXPECT_EQ(list.GetNumMaterials(), 2);
  // The starting value 5 is no valid answer, so both the 0 for a hit and the -1 for a miss must
  // have been written by the call.
  int index = 5;
  char name[] = "bark";
  EXPECT_EQ(list.GetMaterial(name, &index), &a);
  EXPECT_EQ(index, 0);
  char other[] = "leaf";
  EXPECT_EQ(list.GetMaterial(other, &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(list.FindMatIdx(&b), 1);
  EXPECT_EQ(list.FindMatIdx(&c), -1);
  EXPECT_EQ(list.GetMaterialIndex(2), nullptr);
  EXPECT_EQ(list.GetMaterialIndex(-1), nullptr);
}

TEST_F(MaterialListTest, RemovingTheMiddleEntryKeepsTheOthersInOrder)
{
  list.AddMaterial(Named(a, "a"), 0);
  list.AddMaterial(Named(b, "b"), 0);
  list.AddMaterial(Named(c, "c"), 0);
  EXPECT_TRUE(list.RemoveMaterial(&b));
  EXPECT_EQ(list.GetNumMaterials(), 2);
  EXPECT_EQ(list.GetMaterialIndex(0), &a);
  // The entry behind the gap moves down from index 2 to 1, so indices held by callers change on
  // removal.
  EXPECT_EQ(list.GetMaterialIndex(1), &c);
  EXPECT_FALSE(list.RemoveMaterial(&b));
}

// The first material lives on the stack and must not be deleted, hence the 0; the two from new are
// handed over to the list and are freed by the 1.
TEST(MaterialListDelete, RemoveAllDeletesTheMaterialsOnlyWhenAsked)
{
  MaterialManagerD3D list;
  MaterialD3D kept;
  list.AddMaterial(&kept, 1);
  list.RemoveAllMaterials(0);
  EXPECT_EQ(list.GetNumMaterials(), 0);
  list.AddMaterial(new MaterialD3D(), 1);
  list.AddMaterial(new MaterialD3D(), 1);
  list.RemoveAllMaterials(1); // deleted through the virtual destructor (a leak checker sees it)
  EXPECT_EQ(list.GetNumMaterials(), 0);
}

TEST(MaterialListFull, A1001stMaterialIsRefused)
{
  std::unique_ptr<MaterialManagerD3D> list(new MaterialManagerD3D());
  static MaterialD3D materials[MaterialManagerD3D::MAX_MATERIALS + 1];
  // None of these materials is given a name, so duplicates must be allowed or they would fold into
  // one entry.
  for (int i = 0; i < MaterialManagerD3D::MAX_MATERIALS; ++i)
    ASSERT_EQ(list->AddMaterial(&materials[i], 1), &materials[i]);
  // A full table answers null and leaves the count as it was.
  EXPECT_EQ(list->AddMaterial(&materials[MaterialManagerD3D::MAX_MATERIALS], 1), nullptr);
  EXPECT_EQ(list->GetNumMaterials(), MaterialManagerD3D::MAX_MATERIALS);
}

} // namespace
