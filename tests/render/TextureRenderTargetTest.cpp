// Render-target records, Set on a stage, and the references a record gives back: drawn and
// counted on a headless device.
#include <gtest/gtest.h>

#include <string>

#include "TextureFixtures.h"
#include "ZRN_LogFile.h"
#include "ZRN_TextureD3D.h"

namespace {

// Makes render-target records on a headless Direct3D 8 device and checks their formats, their
// drawing and their reference counts. Records reach the device through the static
// TextureD3D::m_Device, so SetUp creates the device and sets that pointer before a test makes a
// target. The drawing test begins a target, clears it, ends it and reads back the pixels of both
// surfaces. TearDown resets the pointer before the device member is destroyed.
class TextureRenderTargetTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_logPath = std::string(ZRN_TEST_OUT) + "/texture_target.log";
    ASSERT_TRUE(g_Log.Open(m_logPath.c_str()));
    ASSERT_TRUE(m_device.Create(16, 16));
    TextureD3D::m_Device = m_device.Get();
  }
  void TearDown() override
  {
    TextureD3D::m_Device = nullptr;
    g_Log.Close();
  }
  IDirect3DDevice8* Device() { return m_device.Get(); }
  // Gives a borrowed pointer for comparing and counting: GetRenderTarget adds a reference, which
  // is dropped here, so callers must not release the result.
  IDirect3DSurface8* CurrentTarget()
  {
    IDirect3DSurface8* s = nullptr;
    Device()->GetRenderTarget(&s);
    s->Release(); // the device still holds it
    return s;
  }

  texfix::HeadlessDevice m_device;
  std::string m_logPath;
};

struct TargetCase {
  int bits;
  bool depth;
  D3DFORMAT colour;
  D3DFORMAT depthFormat; // D3DFMT_UNKNOWN: no depth surface
};

class TextureTargetFormatTest : public TextureRenderTargetTest,
                                public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TextureTargetFormatTest, FormatsFollowTheBitsPerPixel)
{
  const TargetCase& c = GetParam();
  TextureD3D t;
  t.SetName("target");
  ASSERT_TRUE(t.CreateRenderTarget(32, 16, c.bits, c.depth));
  D3DSURFACE_DESC desc;
  ASSERT_EQ(t.GetTexture()->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, c.colour);
  EXPECT_EQ(desc.Usage, (DWORD)D3DUSAGE_RENDERTARGET);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(t.GetTexture()->GetLevelCount(), 1u);
  EXPECT_EQ(t.GetDesc().Width, 0u); // the description is not touched
  if (c.depthFormat == D3DFMT_UNKNOWN) {
    EXPECT_EQ(t.GetDepthSurface(), nullptr);
  } else {
    // Fatal on failure, because the next line calls through the pointer.
    ASSERT_NE(t.GetDepthSurface(), nullptr);
    t.GetDepthSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Format, c.depthFormat);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_NONE);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, TextureTargetFormatTest,
                         ::testing::Values(TargetCase{16, true, D3DFMT_R5G6B5, D3DFMT_D16},
                                           TargetCase{32, true, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
                                           TargetCase{16, false, D3DFMT_R5G6B5, D3DFMT_UNKNOWN}),
                         [](const ::testing::TestParamInfo<TargetCase>& info) {
                           // Gives names such as 16BitsWithDepth; two rows with the same bits and
                           // depth would clash.
                           return std::to_string(info.param.bits) + (info.param.depth ? "BitsWithDepth" : "BitsNoDepth");
                         });

TEST_F(TextureRenderTargetTest, ATargetWithoutDepthCannotBeBegun)
{
  TextureD3D t;
  ASSERT_TRUE(t.CreateRenderTarget(16, 16, 32, false));
  IDirect3DSurface8* before = CurrentTarget();
  // Creation without depth succeeds; it is Begin that refuses, and it must do so before changing
  // the device's target.
  EXPECT_FALSE(t.BeginRenderTarget());
  EXPECT_EQ(CurrentTarget(), before);
}

TEST_F(TextureRenderTargetTest, DrawingGoesIntoTheTargetAndEndRestoresTheDevice)
{
  TextureD3D t;
  ASSERT_TRUE(t.CreateRenderTarget(16, 16, 32, true));
  IDirect3DSurface8* backBuffer = CurrentTarget();
  // Taken before Begin, so an equal count after End shows that the switch left no reference
  // behind.
  const ULONG backBufferRefs = texfix::RefCount(backBuffer);
  Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);

  ASSERT_TRUE(t.BeginRenderTarget());
  EXPECT_NE(CurrentTarget(), backBuffer);
  // Clearing the z-buffer needs a depth surface on the device, here the one made with the target.
  Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00u, 1.0f, 0);
  TextureD3D::EndRenderTarget();

  EXPECT_EQ(CurrentTarget(), backBuffer);
  EXPECT_EQ(texfix::RefCount(backBuffer), backBufferRefs);
  IDirect3DSurface8* level = nullptr;
  // GetSurfaceLevel adds a reference, given back once the pixels are read.
  ASSERT_EQ(t.GetTexture()->GetSurfaceLevel(0, &level), D3D_OK);
  const std::vector<uint32_t> target = texfix::ReadSurface(level);
  level->Release();
  // 16 x 16 pixels; also guards the access to target[0].
  ASSERT_EQ(target.size(), 256u);
  EXPECT_EQ(target[0], 0xFF00FF00u);
  // Still the first clear's blue, so the green went only into the texture.
  EXPECT_EQ(texfix::ReadSurface(backBuffer)[0], 0xFF0000FFu);
}

TEST_F(TextureRenderTargetTest, SetBindsTheTextureOrLogsWhyNot)
{
  TextureD3D empty;
  empty.SetName("nothing");
  // The record has no texture yet, so Set logs one error that carries the record's name.
  empty.Set(1);
  EXPECT_EQ(texfix::CountOf(texfix::ReadText(m_logPath),
                            "ERROR: Texture - File: ZRN_TextureD3D, Line: "),
            1);
  EXPECT_EQ(texfix::CountOf(texfix::ReadText(m_logPath), "> Attempting to set invalid texture: nothing\n"), 1);

  TextureD3D t;
  ASSERT_TRUE(t.CreateRenderTarget(8, 8, 32, false));
  t.Set(2);
  IDirect3DBaseTexture8* bound = nullptr;
  ASSERT_EQ(Device()->GetTexture(2, &bound), D3D_OK);
  EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture8*>(t.GetTexture()));
  // GetTexture on the device added a reference for the caller.
  bound->Release();
  // Takes the texture off the stage, so the device does not keep it alive after the record is
  // gone.
  Device()->SetTexture(2, nullptr);
}

TEST_F(TextureRenderTargetTest, ARecordGivesBackOnlyItsOwnReferences)
{
  TextureD3D* t = new TextureD3D();
  ASSERT_TRUE(t->CreateRenderTarget(8, 8, 32, true));
  IDirect3DTexture8* texture = t->GetTexture();
  t->Set(0); // the device holds a reference of its own
  // Keeps the pointer valid after the record is deleted.
  texture->AddRef();
  // One reference each for the record, stage 0 and the test. Deleting the record leaves 2,
  // clearing the stage leaves 1, and the test's own Release reaches 0.
  ASSERT_EQ(texfix::RefCount(texture), 3u);
  delete t;
  EXPECT_EQ(texfix::RefCount(texture), 2u);
  Device()->SetTexture(0, nullptr);
  EXPECT_EQ(texture->Release(), 0u);

  TextureD3D r;
  ASSERT_TRUE(r.CreateRenderTarget(8, 8, 16, true));
  // Both pointers are null afterwards, which lets a repeated call, and later the destructor, find
  // nothing to give back.
  r.Release();
  EXPECT_EQ(r.GetTexture(), nullptr);
  EXPECT_EQ(r.GetDepthSurface(), nullptr);
  r.Release(); // a second release does nothing
}

TEST_F(TextureRenderTargetTest, WithoutDeviceNoTargetIsMade)
{
  // Undoes what SetUp set. Both calls must then report failure instead of using the null device.
  TextureD3D::m_Device = nullptr;
  TextureD3D t;
  EXPECT_FALSE(t.CreateRenderTarget(8, 8, 32, true));
  EXPECT_FALSE(t.BeginRenderTarget());
}

} // namespace
