// Material keys: defaults, interpolation by time, the key 0 rule of the setters, growing the key
// array, the dark-material bit and Reset.
#include <gtest/gtest.h>

#include <memory>

#include "ZRN_MaterialD3D.h"
#include "ZRN_TextureD3D.h"

namespace {

// Three keys at 0, 1 and 3 s with diffuse red 0, 1, 0.5 and a texture of their own in slot 0.
class MaterialKeysTest : public ::testing::Test {
protected:
  // Gives every key distinct values, so a wrong key or weight shows: power is 0, 10, 20, opacity
  // 1, 0.75, 0.5, spare 0, 1, 2 and bumpScale 0, 2, 4. The keys are unevenly spaced, 1 s and then
  // 2 s, so a weight that ignored the length of the interval would fail.
  void SetUp() override
  {
    m.SetNumFrames(3);
    const float times[3] = {0.0f, 1.0f, 3.0f};
    const float reds[3] = {0.0f, 1.0f, 0.5f};
    for (int k = 0; k < 3; ++k) {
      MaterialD3D::FRAME& f = m.GetFrames()[k];
      f.time = times[k];
      f.diffuse[0] = reds[k];
      f.power = 10.0f * k;
      f.opacity = 1.0f - 0.25f * k;
      f.spare = float(k);
      f.bumpScale = 2.0f * k;
      // Tests recognise the key a texture came from by its address, so these textures need neither
      // a name nor a surface.
      f.textures[0] = &tex[k];
      f.texGen[1].values[0] = float(k + 1);
    }
    // Key 0 is made current only after the array is filled, because the loop writes the keys
    // directly and not through the setters.
    m.SetCurFrame(0);
    m.GetCurValues().time = -7.0f; // the current values' own time is never rewritten
  }

  MaterialD3D m;
  TextureD3D tex[3];
};

// Key 0 can be read although the key count is 0: a static material keeps its values there.
TEST(MaterialDefaults, AFreshMaterialIsStaticWithDefaultKey0)
{
  MaterialD3D m;
  EXPECT_EQ(m.GetNumFrames(), 0);
  EXPECT_EQ(m.GetSettings(), 0x10u);
  EXPECT_EQ(m.GetScale(), 1.0f);
  const MaterialD3D::FRAME& k0 = m.GetFrames()[0];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(k0.diffuse[i], 1.0f);
    EXPECT_EQ(k0.ambient[i], 1.0f);
    EXPECT_EQ(k0.specular[i], 0.0f);
    EXPECT_EQ(k0.emissive[i], 0.0f);
  }
  EXPECT_EQ(k0.opacity, 1.0f);
  EXPECT_EQ(k0.bumpScale, 1.0f);
  EXPECT_EQ(k0.texGen[7].values[3], 1.0f);
  EXPECT_EQ(k0.texGen[7].values[4], 1.0f);
  EXPECT_EQ(m.GetCurValues().textures[15], nullptr);
  EXPECT_EQ(m.GetBlend().enable, 0u);
  EXPECT_EQ(m.GetNumPasses(), 0);
  EXPECT_EQ(m.GetVShader(0), nullptr);
}

// One moment and what the current values must hold after it; the key index and texture index are
// stated apart from the blended numbers because those two step and don't blend.
struct TimeCase {
  float t;
  int key;       // current key index afterwards
  float red;     // diffuse red
  float power;
  int texKey;    // whose textures
};

class MaterialTimeTest : public MaterialKeysTest, public ::testing::WithParamInterface<TimeCase> {};

// Colours and power are blended between two keys, while textures and texGen are taken whole from
// the earlier one, so at 0.5 s red is 0.5 but the texture is still that of key 0.
TEST_P(MaterialTimeTest, SetCurTimeInterpolatesColoursAndTakesTexturesOfTheKeyBefore)
{
  const TimeCase& c = GetParam();
  m.SetCurTime(c.t);
  const MaterialD3D::FRAME& cur = m.GetCurValues();
  EXPECT_EQ(m.GetCurFrame(), c.key);
  EXPECT_EQ(m.GetCurTime(), c.t);
  EXPECT_FLOAT_EQ(cur.diffuse[0], c.red);
  EXPECT_FLOAT_EQ(cur.power, c.power);
  EXPECT_EQ(cur.textures[0], &tex[c.texKey]);
  EXPECT_EQ(cur.texGen[1].values[0], float(c.texKey + 1));
  // The marker from SetUp must survive, which shows that blending leaves out the time field of the
  // keys.
  EXPECT_EQ(cur.time, -7.0f);
}

// At 2 s the weight is (2 - 1) / (3 - 1) = 0.5, so red is 1 + 0.5 * (0.5 - 1) = 0.75 and power is
// 15. Times outside the keys are not extrapolated: both -1 and 9 give key 2.
INSTANTIATE_TEST_SUITE_P(Times, MaterialTimeTest,
                         ::testing::Values(TimeCase{0.5f, 0, 0.5f, 5.0f, 0},   // halfway: the mean
                                           TimeCase{1.0f, 1, 1.0f, 10.0f, 1},  // on a key: that key
                                           TimeCase{2.0f, 1, 0.75f, 15.0f, 1}, // between keys 1 and 2
                                           TimeCase{-1.0f, 2, 0.5f, 20.0f, 2}, // before the first: the last
                                           TimeCase{3.0f, 2, 0.5f, 20.0f, 2},  // on the last key
                                           TimeCase{9.0f, 2, 0.5f, 20.0f, 2}));

// Halfway between keys 0 and 1, opacity is the mean of 1 and 0.75, spare that of 0 and 1, and
// bumpScale that of 0 and 2.
TEST_F(MaterialKeysTest, InterpolationCoversOpacitySpareAndBumpScale)
{
  m.SetCurTime(0.5f);
  EXPECT_FLOAT_EQ(m.GetCurValues().opacity, 0.875f);
  EXPECT_FLOAT_EQ(m.GetCurValues().spare, 0.5f);
  EXPECT_FLOAT_EQ(m.GetCurValues().bumpScale, 1.0f);
}

TEST(MaterialStatic, SetCurTimeKeepsTheValuesOfAMaterialWithoutKeys)
{
  MaterialD3D m;
  float red[3] = {1.0f, 0.0f, 0.0f};
  m.SetColor(0, red, MaterialD3D::COLOR_DIFFUSE);
  m.SetCurTime(4.0f);
  EXPECT_EQ(m.GetCurFrame(), 0);
  EXPECT_EQ(m.GetCurTime(), 4.0f);
  // The default green is 1, so 0 here proves that the colour set above was not replaced by
  // defaults when the time changed.
  EXPECT_EQ(m.GetCurValues().diffuse[1], 0.0f);
}

// Each setter is called twice for key 0, first with key 0 current and then with key 1 current. The
// key itself changes both times, the current values only the first time.
TEST_F(MaterialKeysTest, Key0SettersWriteTheCurrentValuesOnlyWhileKey0IsCurrent)
{
  TextureD3D named;
  named.SetName("fern");
  float blue[3] = {0.0f, 0.0f, 1.0f};

  m.SetColor(0, blue, MaterialD3D::COLOR_SPECULAR);
  m.SetLevel(0, 3.5f, MaterialD3D::LEVEL_OPACITY);
  m.SetTexture(0, &named, 9);
  m.SetBumpScale(0, 4.0f);
  EXPECT_EQ(m.GetCurValues().specular[2], 1.0f);
  EXPECT_EQ(m.GetCurValues().opacity, 3.5f);
  EXPECT_EQ(m.GetCurValues().textures[9], &named);
  EXPECT_STREQ(m.GetTexName(9), "fern");
  EXPECT_EQ(m.GetTexture(0, 9), &named);
  EXPECT_EQ(m.GetBumpScale(0), 4.0f);

  // From here the current values come from key 1, whose specular green and slot 9 still hold the
  // defaults 0 and null.
  m.SetCurFrame(1);
  float green[3] = {0.0f, 1.0f, 0.0f};
  m.SetColor(0, green, MaterialD3D::COLOR_SPECULAR);
  m.SetTexture(0, &tex[2], 9);
  m.SetBumpScale(0, 6.0f);
  EXPECT_EQ(m.GetCurValues().specular[1], 0.0f);
  EXPECT_EQ(m.GetCurValues().textures[9], nullptr);
  // The name recorded with the first texture stays, even though slot 9 of key 0 now points to
  // another one.
  EXPECT_STREQ(m.GetTexName(9), "fern");
  float out[3];
  m.GetColor(0, out, MaterialD3D::COLOR_SPECULAR);
  EXPECT_EQ(out[1], 1.0f);
  // Past key 0 the getters read the keys, not the current values.
  EXPECT_EQ(m.GetTexture(0, 9), &tex[2]);
  EXPECT_EQ(m.GetBumpScale(0), 6.0f);
  EXPECT_EQ(m.GetLevel(1, MaterialD3D::LEVEL_POWER), 10.0f);
  // A selector of 5 reads as 0, although the power of key 1 is 10 and its opacity 0.75.
  EXPECT_EQ(m.GetLevel(1, 5), 0.0f);
}

struct DarkCase {
  float diffuse[3];
  bool dark;
};

class MaterialDarkTest : public ::testing::TestWithParam<DarkCase> {};

// The diffuse colour is set first because the bit is decided when the emissive colour arrives,
// from the diffuse held at that moment.
TEST_P(MaterialDarkTest, SettingTheEmissiveOfADarkDiffuseMarksNoCaustics)
{
  MaterialD3D m;
  float d[3] = {GetParam().diffuse[0], GetParam().diffuse[1], GetParam().diffuse[2]};
  m.SetColor(0, d, MaterialD3D::COLOR_DIFFUSE);
  float glow[3] = {0.5f, 0.0f, 0.0f};
  m.SetColor(0, glow, MaterialD3D::COLOR_EMISSIVE);
  EXPECT_EQ((m.GetSettings() & 0x40000000u) != 0, GetParam().dark);
}

// The limit applies to each channel and not to their sum: 0.2, 0.2, 0.2 adds up to 0.6 and is
// dark, while 0.25, 0, 0 adds up to less and is not. One channel of 0.25 or 0.3 is enough to clear
// it.
INSTANTIATE_TEST_SUITE_P(Diffuse, MaterialDarkTest,
                         ::testing::Values(DarkCase{{0.2f, 0.2f, 0.2f}, true}, DarkCase{{0.2f, 0.3f, 0.2f}, false},
                                           DarkCase{{0.25f, 0.0f, 0.0f}, false}));

TEST(MaterialFrames, GrowingAStaticMaterialKeepsKey0AndGivesNewKeysTheDefaults)
{
  MaterialD3D m;
  TextureD3D base;
  m.SetTexture(0, &base, 0);
  float grey[3] = {0.5f, 0.5f, 0.5f};
  m.SetColor(0, grey, MaterialD3D::COLOR_AMBIENT);
  m.SetNumFrames(3);
  ASSERT_EQ(m.GetNumFrames(), 3);
  EXPECT_EQ(m.GetFrames()[0].textures[0], &base);
  EXPECT_EQ(m.GetFrames()[0].ambient[0], 0.5f);
  EXPECT_EQ(m.GetFrames()[2].textures[0], nullptr);
  EXPECT_EQ(m.GetFrames()[2].diffuse[0], 1.0f);

  // The address is kept to show that shrinking does not reallocate the array.
  MaterialD3D::FRAME* frames = m.GetFrames();
  m.SetNumFrames(2); // shrinking only changes the count
  EXPECT_EQ(m.GetFrames(), frames);
  EXPECT_EQ(m.GetNumFrames(), 2);

  // A copy shares its source's keys.
  MaterialD3D copy(m);
  EXPECT_EQ(copy.GetFrames(), frames);
}

// Three materials hold one key array, by copy and by assignment. It must outlive the material that
// created it and last until its final holder lets go.
TEST(MaterialFrames, SharedKeysStayWithTheLastMaterialHoldingThem)
{
  std::unique_ptr<MaterialD3D> source(new MaterialD3D());
  source->SetNumFrames(2);
  source->GetFrames()[1].power = 42.0f;
  MaterialD3D copy(*source);
  MaterialD3D assigned;
  assigned = *source;
  source.reset();
  EXPECT_EQ(copy.GetFrames()[1].power, 42.0f);
  EXPECT_EQ(assigned.GetFrames(), copy.GetFrames());
  // Self-assignment must not release the shared keys before taking them again; the reads below
  // would then fail.
  assigned = assigned;
  // Growing needs a new array, so the copy leaves the shared one and takes the old keys along, key
  // 1 with power 42 included. The other holder keeps the old array untouched.
  copy.SetNumFrames(3); // the copy moves to keys of its own
  EXPECT_NE(copy.GetFrames(), assigned.GetFrames());
  EXPECT_EQ(copy.GetFrames()[1].power, 42.0f);
  EXPECT_EQ(assigned.GetFrames()[1].power, 42.0f);
}

// Every kind of state is moved off its default first, so that what Reset restores can be told from
// what it keeps, namely the name and the tween flag.
TEST(MaterialReset, ResetRestoresTheDefaultsAndKeepsNameAndFlags)
{
  MaterialD3D m;
  char name[] = "moss";
  m.SetName(name);
  TextureD3D t;
  m.SetTexture(0, &t, 4);
  m.AddSetting(0x20000000);
  m.SetTexBlend(0x400);
  MaterialD3D::BLEND blend = {1, 0, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD};
  m.SetBlend(blend);
  m.SetTweenFlag(1);
  m.SetAsGround(true);
  m.SetNumFrames(1);
  m.SetCurTime(2.0f);

  m.Reset();
  EXPECT_EQ(m.GetSettings(), 0x10u);
  EXPECT_EQ(m.GetBlend().enable, 0u);
  EXPECT_EQ(m.GetBlend().srcBlend, (DWORD)D3DBLEND_ONE);
  EXPECT_EQ(m.GetNumFrames(), 0);
  EXPECT_EQ(m.GetCurTime(), 0.0f);
  EXPECT_FALSE(m.HasEnvMap());
  EXPECT_STREQ(m.GetTexName(4), "");
  EXPECT_FALSE(m.IsSetAsGround());
  EXPECT_EQ(m.GetTweenFlag(), 1);
  EXPECT_STREQ(m.GetName(), "moss");
  EXPECT_EQ(m.GetFrames()[0].textures[4], nullptr);
}

// The result lacks both the first blend value 0x200 and the default bit 0x10, so old bits are
// cleared and not merged. AddSetting, in contrast, only adds: 0x800 + 0x8 + 0x40000000.
TEST(MaterialSettings, TexBlendAndEnvTypeReplaceTheirBitsAsAWhole)
{
  MaterialD3D m;
  m.SetTexBlend(0x200);
  m.SetTexBlend(0x800);
  m.SetEnvType(0x8);
  m.AddSetting(0x40000000);
  EXPECT_EQ(m.GetSettings(), 0x40000808u);
}

} // namespace
