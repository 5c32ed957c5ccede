// The facade under an X server: Init as a child of a test window, a model file added with
// AddObject, frames driven with Update and Render, and what they draw read back from the
// screenshot BMP files: the model where the camera puts it, overlay strings inside their box,
// the fade, text boxes, Destroy and a second Init, and every capability level of the layer.
#include "ZarnithTestKit.h"

#include <cstdlib>
#include <cstring>

#include "ZRN_AnimatedObject.h"
#include "ZRN_FileSystem.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_ModelManagerD3D.h"
#include "ZRN_PostProcessFX.h"
#include "ZRN_Path.h"
#include "ZRN_Render3D.h"
#include "ZRN_ScriptSystem.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_TextBoxes.h"
#include "ZRN_Viewport.h"
#include "ZRN_World.h"

using namespace zrntest;

namespace {

const Pixel kBack{30, 60, 200};

bool IsBack(const Pixel& p) { return Close(p, kBack, 3); }
bool IsYellow(const Pixel& p) { return p.r > 128 && p.g > 128 && p.b < 110; }

class ZarnithFrames : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!PlatformDisplay())
      GTEST_SKIP() << "no X11 display (run under xvfb-run)";
    unsetenv("ZRN_D3D_CAPS_LEVEL");
    ASSERT_TRUE(host_.Create());
    ASSERT_TRUE(StartEngine());
  }
  void TearDown() override
  {
    if (Zarnith::m_ZRN.m_pViewportMgr)
      Zarnith::m_ZRN.Destroy();
    unsetenv("ZRN_D3D_CAPS_LEVEL");
  }

  // Init as a child of the host window, the file layer in direct mode, a plain scene: the
  // name text off, a known background, the glow off (the screenshot reads the back buffer).
  ::testing::AssertionResult StartEngine()
  {
    Zarnith& z = Zarnith::m_ZRN;
    World::Instance()->RemoveAllObjects(false);
    char root[] = ".";
    if (!z.Init(host_.hwnd, nullptr, root, 1, 0, 0, kWidth, kHeight, 1))
      return ::testing::AssertionFailure() << "Init failed";
    if (!z.m_pViewport || !z.m_pViewport->GetViewportHandle())
      return ::testing::AssertionFailure() << "no render window";
    char none[] = "";
    z.SetupFileSystem(true, none, false);
    char noName[] = "";
    z.m_pViewport->SetName(noName);
    z.m_pViewport->SetBackgroundClr(kBack.r, kBack.g, kBack.b);
    z.EnablePostProcessFX(false);
    return ::testing::AssertionSuccess();
  }

  HostWindow host_;
};

TEST_F(ZarnithFrames, InitBindsTheEngineTogether)
{
  Zarnith& z = Zarnith::m_ZRN;
  EXPECT_EQ(z.m_pWorld, World::Instance());
  EXPECT_EQ(World::Instance()->GetRenderer(), z.m_pRender);
  EXPECT_EQ(World::Instance()->GetCurView(), z.m_pViewport);
  EXPECT_EQ(z.m_pViewport->GetRender3D(), z.m_pRender);
  EXPECT_TRUE(World::Instance()->GetCamView());
  EXPECT_TRUE(IsChild(host_.hwnd, z.m_pViewport->GetViewportHandle()));
  EXPECT_STREQ(Zarnith::m_szRoot, ".");
  EXPECT_EQ(z.m_pTerrain, nullptr);
  EXPECT_EQ(z.m_bTerrain, 0);
  EXPECT_EQ(z.m_bLocalLighting, 1);
  EXPECT_EQ(z.m_bParticles, 1);
  EXPECT_EQ(z.m_fPathSpdMul, 1.0f);
  EXPECT_NE(z.m_pImporter, nullptr);
  EXPECT_NE(z.m_pHeap, nullptr);
}

TEST_F(ZarnithFrames, ScreenshotShowsTheModelWhereTheCameraPutsIt)
{
  Zarnith& z = Zarnith::m_ZRN;
  SimpleObject* obj = AddQuadObject("quad", Vector3(0.3f, 0.0f, -0.4f));
  ASSERT_NE(obj, nullptr);
  EXPECT_STREQ(obj->GetName(), "quad0");
  Image shot = Frame("model");
  ASSERT_TRUE(shot.ok());
  const Box box = ProjectedBox(obj, z.m_pViewport, shot.width, shot.height);
  ASSERT_GT(box.Width(), 12);
  ASSERT_GT(box.Height(), 12);
  EXPECT_EQ(shot.Count(box.Inset(2), [](const Pixel& p) { return IsBack(p); }), 0)
      << "background inside the model's box";
  EXPECT_EQ(shot.CountOutside(box.Inset(-2), [](const Pixel& p) { return !IsBack(p); }), 0)
      << "model outside its box";
}

TEST_F(ZarnithFrames, AddObjectTwiceLoadsTheModelOnceAndNamesByObjectCount)
{
  SimpleObject* a = AddQuadObject("twin", Vector3(0, 0, 0));
  SimpleObject* b = AddQuadObject("twin", Vector3(1, 0, 0));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetModel(), b->GetModel());
  EXPECT_STREQ(a->GetName(), "twin0");
  EXPECT_STREQ(b->GetName(), "twin1");
  EXPECT_EQ(GetModelManager()->GetNumModels(), 1);
}

// A model without sequences gives a plain object unless animation is forced; a forced one
// loops its current sequence. A particle system whose definition does not load is dropped.
TEST_F(ZarnithFrames, AddObjectChoosesTheObjectKind)
{
  Zarnith& z = Zarnith::m_ZRN;
  char name[] = "kind";
  char file[512];
  std::snprintf(file, sizeof(file), "%s", QuadModelFile().c_str());
  SimpleObject* plain = z.AddObject(name, file, nullptr, 0);
  SimpleObject* forced = z.AddObject(name, file, nullptr, 1);
  ASSERT_TRUE(plain && forced);
  EXPECT_EQ(plain->GetType(), ZRN_OBJ_SIMPLE);
  EXPECT_EQ(forced->GetType(), ZRN_OBJ_ANIMATED);
  EXPECT_TRUE(static_cast<AnimatedObject*>(forced)->AnimFlagIsSet(0x1));
  EXPECT_TRUE(plain->GetLoc() == Vector3(0.0f, 0.0f, 0.0f)) << "no matrix: identity";
  EXPECT_EQ(World::Instance()->FindObject(1), forced);

  const int before = World::Instance()->GetNumObjs();
  char psys[] = "sparks", missing[] = "no_such.psys";
  Vector3 at(1.0f, 2.0f, 3.0f);
  z.AddParticleSystem(psys, missing, &at);
  EXPECT_EQ(World::Instance()->GetNumObjs(), before);
}

TEST_F(ZarnithFrames, OverlayStringGlyphsStayInsideTheirBox)
{
  Zarnith& z = Zarnith::m_ZRN;
  fRGBA yellow = {1.0f, 1.0f, 0.0f, 1.0f};
  const float x = -0.8f, y = -0.8f, xScale = 0.12f, yScale = 0.15f;
  char text[] = "HIWM";
  ASSERT_EQ(z.m_pViewport->AddString(x, y, xScale, yScale, yellow, text), 0);
  Image shot = Frame("text");
  ASSERT_TRUE(shot.ok());
  const Box box = StringBox(z.m_pViewport, x, y, xScale, yScale, (int)std::strlen(text),
                            shot.width, shot.height);
  EXPECT_GT(shot.Count(box, IsYellow), 20) << "no glyph pixels in the string's box";
  EXPECT_EQ(shot.CountOutside(box.Inset(-1), IsYellow), 0) << "glyph pixels outside the box";
  z.m_pViewport->ClearStrings();
  Image cleared = Frame("text_cleared");
  EXPECT_EQ(cleared.Count(box, IsYellow), 0);
}

TEST_F(ZarnithFrames, FadeDarkensTheWholeFrame)
{
  Zarnith& z = Zarnith::m_ZRN;
  SimpleObject* obj = AddQuadObject("fade", Vector3(0.0f, 0.0f, -0.5f));
  ASSERT_NE(obj, nullptr);
  struct Case {
    float fade;
    float keep;
  } cases[] = {{0.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}};
  Image plain = Frame("fade_none");
  ASSERT_TRUE(plain.ok());
  const Box box = ProjectedBox(obj, z.m_pViewport, plain.width, plain.height).Inset(2);
  const Pixel model = plain.At(box.CentreX(), box.CentreY());
  for (const Case& c : cases) {
    z.m_pViewport->SetFade(c.fade);
    Image shot = Frame("fade");
    ASSERT_TRUE(shot.ok());
    const Pixel back = shot.At(2, 2);
    const Pixel inside = shot.At(box.CentreX(), box.CentreY());
    EXPECT_TRUE(Close(back, Scaled(kBack, c.keep), 3)) << "fade " << c.fade;
    EXPECT_TRUE(Close(inside, Scaled(model, c.keep), 3)) << "fade " << c.fade;
  }
}

TEST_F(ZarnithFrames, ActiveTextBoxIsDrawnAndMinusOneDrawsNone)
{
  Zarnith& z = Zarnith::m_ZRN;
  char word[] = "OPEN";
  z.AddTextBox(400, 400, 450, 300, 255, 0, 0, 0, 255, 0, 255, 255, 255, 1, 3, word);
  EXPECT_EQ(z.IsTextBoxOpen(3), 1);
  auto red = [](const Pixel& p) { return p.r > 200 && p.g < 40 && p.b < 40; };
  auto green = [](const Pixel& p) { return p.g > 200 && p.r < 40 && p.b < 40; };

  // The text box is drawn after the viewport's frame (and so after its screenshot): read the
  // back buffer that the frame leaves.
  z.RenderTextBox(3);
  z.Update();
  z.Render();
  Image shown = BackBuffer("textbox.bmp");
  ASSERT_TRUE(shown.ok());
  EXPECT_GT(shown.Count(shown.All(), red), 0) << "no frame drawn";
  EXPECT_GT(shown.Count(shown.All(), green), 0) << "no inside drawn";

  z.RenderTextBox(-1);
  z.Update();
  z.Render();
  Image hidden = BackBuffer("textbox_none.bmp");
  ASSERT_TRUE(hidden.ok());
  EXPECT_EQ(hidden.Count(hidden.All(), red), 0);
  EXPECT_EQ(hidden.Count(hidden.All(), green), 0);
  EXPECT_EQ(z.IsTextBoxOpen(3), 1);
}

TEST_F(ZarnithFrames, DestroyAndASecondInitDrawAgain)
{
  Zarnith& z = Zarnith::m_ZRN;
  ASSERT_NE(AddQuadObject("again", Vector3(0, 0, 0)), nullptr);
  Viewport* first = z.m_pViewport;
  z.Destroy();
  EXPECT_EQ(z.m_pViewportMgr, nullptr);
  EXPECT_EQ(z.m_pRender, nullptr);
  EXPECT_EQ(z.m_pImporter, nullptr);
  EXPECT_EQ(z.m_pPostFX, nullptr);
  EXPECT_EQ(z.m_pViewport, first) << "the viewport member keeps its value";
  EXPECT_EQ(GetModelManager()->GetNumModels(), 0) << "the device's release drops the models";
  EXPECT_EQ(z.Update(), 0);
  z.Render(); // nothing without a manager

  ASSERT_TRUE(StartEngine());
  SimpleObject* obj = AddQuadObject("again", Vector3(0.0f, 0.0f, -0.5f));
  ASSERT_NE(obj, nullptr);
  Image shot = Frame("second_init");
  ASSERT_TRUE(shot.ok());
  const Box box = ProjectedBox(obj, z.m_pViewport, shot.width, shot.height);
  EXPECT_EQ(shot.Count(box.Inset(2), [](const Pixel& p) { return IsBack(p); }), 0);
}

TEST_F(ZarnithFrames, RayTraceFindsTheNearestModelAndPickUsesTheMouseRay)
{
  Zarnith& z = Zarnith::m_ZRN;
  Vector3 hit(7.0f, 7.0f, 7.0f);
  Vector3 origin(0.5f, -5.0f, 0.5f), dir(0.0f, 1.0f, 0.0f);
  EXPECT_FALSE(z.RayTrace(&origin, &dir, &hit)) << "no objects";
  EXPECT_EQ(hit.x, 7.0f);
  // Two quads facing the ray at y = 0 and y = 2: the nearer one is hit.
  ASSERT_NE(AddQuadObject("near", Vector3(0.0f, 0.0f, 0.0f)), nullptr);
  ASSERT_NE(AddQuadObject("far", Vector3(0.0f, 2.0f, 0.0f)), nullptr);
  origin = Vector3(0.5f, 5.0f, 0.5f);
  dir = Vector3(0.0f, -1.0f, 0.0f);
  ASSERT_TRUE(z.RayTrace(&origin, &dir, &hit));
  EXPECT_NEAR(hit.y, 2.0f, 1e-3f);
  EXPECT_NEAR(hit.x, 0.5f, 1e-3f);
  EXPECT_NEAR(hit.z, 0.5f, 1e-3f);
  // Beside both.
  origin = Vector3(5.0f, 5.0f, 5.0f);
  hit = Vector3(7.0f, 7.0f, 7.0f);
  EXPECT_FALSE(z.RayTrace(&origin, &dir, &hit));
  EXPECT_EQ(hit.x, 7.0f);
}

TEST_F(ZarnithFrames, EnableModelHidesEveryObjectOfThatModel)
{
  Zarnith& z = Zarnith::m_ZRN;
  SimpleObject* obj = AddQuadObject("hideme", Vector3(0.0f, 0.0f, -0.5f));
  ASSERT_NE(obj, nullptr);
  char name[] = "HIDEME", unknown[] = "nothing";
  EXPECT_TRUE(z.IsModelEnabled(name));
  z.EnableModel(name, false);
  EXPECT_FALSE(z.IsModelEnabled(name));
  Image hidden = Frame("disabled");
  ASSERT_TRUE(hidden.ok());
  EXPECT_EQ(hidden.CountOutside(Box{0, 0, 0, 0}, [](const Pixel& p) { return !IsBack(p); }), 0);
  z.EnableModel(name, true);
  EXPECT_TRUE(z.IsModelEnabled(name));
  z.EnableModel(unknown, true);
  EXPECT_FALSE(z.IsModelEnabled(unknown));
}

// Each capability level starts and draws. The glow filter exists from level 2 on; below it
// even a switched-on filter never captures, so the frame reaches the back buffer.
TEST_F(ZarnithFrames, EveryCapabilityLevelStartsAndDraws)
{
  Zarnith& z = Zarnith::m_ZRN;
  z.Destroy();
  for (int level = 0; level <= 3; ++level) {
    const char value[2] = {char('0' + level), 0};
    setenv("ZRN_D3D_CAPS_LEVEL", value, 1);
    ASSERT_TRUE(StartEngine()) << "level " << level;
    EXPECT_EQ(z.m_pRender->GetCapsLevel(), level);
    EXPECT_EQ(z.m_pPostFX != nullptr, level >= 2) << "level " << level;
    SimpleObject* obj = AddQuadObject("level", Vector3(0.0f, 0.0f, -0.5f));
    ASSERT_NE(obj, nullptr);
    z.EnablePostProcessFX(level < 2); // below 2 the switch has no filter to drive
    Image shot = Frame("level");
    ASSERT_TRUE(shot.ok()) << "level " << level;
    const Box box = ProjectedBox(obj, z.m_pViewport, shot.width, shot.height);
    EXPECT_EQ(shot.Count(box.Inset(2), [](const Pixel& p) { return IsBack(p); }), 0)
        << "level " << level;
    EXPECT_EQ(shot.CountOutside(box.Inset(-2), [](const Pixel& p) { return !IsBack(p); }), 0)
        << "level " << level;
    if (z.m_pPostFX) {
      // Switched on, the filter takes the frame into its capture target.
      z.EnablePostProcessFX(true);
      z.Update();
      z.Render();
      Image captured = SaveTexture(z.m_pPostFX->GetFullTarget(), "level_glow_target.bmp");
      ASSERT_TRUE(captured.ok()) << "level " << level;
      EXPECT_TRUE(Close(captured.At(2, 2), kBack, 3)) << "level " << level;
      EXPECT_FALSE(IsBack(captured.At(box.CentreX(), box.CentreY()))) << "level " << level;
    }
    z.Destroy();
  }
}

// With the filter on, the frame goes into the filter's capture target; in wireframe fill
// mode the filter is bypassed and the target keeps the last captured frame.
TEST_F(ZarnithFrames, GlowCapturesTheFrameUnlessWireframe)
{
  Zarnith& z = Zarnith::m_ZRN;
  ASSERT_NE(z.m_pPostFX, nullptr);
  z.EnablePostProcessFX(true);
  z.Update();
  z.Render();
  Image captured = SaveTexture(z.m_pPostFX->GetFullTarget(), "glow_target.bmp");
  ASSERT_TRUE(captured.ok());
  EXPECT_TRUE(Close(captured.At(2, 2), kBack, 3));

  const Pixel other{200, 40, 40};
  z.m_pViewport->SetBackgroundClr(other.r, other.g, other.b);
  z.m_pRender->SetFillMode(2);
  z.Update();
  z.Render();
  Image bypassed = SaveTexture(z.m_pPostFX->GetFullTarget(), "glow_target_wire.bmp");
  ASSERT_TRUE(bypassed.ok());
  EXPECT_TRUE(Close(bypassed.At(2, 2), kBack, 3)) << "the wireframe frame was captured";

  z.m_pRender->SetFillMode(0);
  z.Update();
  z.Render();
  Image solid = SaveTexture(z.m_pPostFX->GetFullTarget(), "glow_target_solid.bmp");
  ASSERT_TRUE(solid.ok());
  EXPECT_TRUE(Close(solid.At(2, 2), other, 3));
}

} // namespace

namespace {

// Callers hand the facade string literals; in pack mode the file layer reduces names to their
// bare file name in place, so the facade gives it copies (a write into a literal would fault).
TEST_F(ZarnithFrames, PackModeNamesFromLiteralsLoadWithoutTouchingThem)
{
  Zarnith& z = Zarnith::m_ZRN;
  const std::string pack = std::string(ZRN_TEST_OUT) + "/facade.pak";
  const std::vector<uint8_t> bytes = mfix::ReadBytes(QuadModelFile());
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(CreateFileSystem(false, pack.c_str(), true));
  char entry[] = "facade_quad.mdl";
  FileHandle h = g_pFileSystem->OpenFile(entry, (unsigned)bytes.size(), 1);
  ASSERT_NE(h, 0u);
  g_pFileSystem->Write(bytes.data(), 1, (unsigned)bytes.size(), h);
  g_pFileSystem->CloseFile(h);
  DestroyFileSystem();

  std::vector<char> packName(pack.begin(), pack.end());
  packName.push_back('\0');
  z.SetupFileSystem(false, packName.data(), false);
  ASSERT_TRUE(g_pFileSystem && g_pFileSystem->IsPackOpen());

  Matrix44 m;
  m.Identity();
  SimpleObject* obj =
      z.AddObject(const_cast<char*>("packquad"), const_cast<char*>("models\\facade_quad.mdl"), &m, 0);
  ASSERT_NE(obj, nullptr);
  ASSERT_NE(obj->GetModel(), nullptr);
  EXPECT_GT(obj->GetModel()->GetRadius(), 0.0f) << "the model did not load from the pack";
  EXPECT_EQ(z.LoadOrCreateModel(const_cast<char*>("PACKQUAD"), const_cast<char*>("x\\y.mdl")),
            obj->GetModel());
  EXPECT_NE(z.LoadOrCreateTexture(const_cast<char*>("packtex"), const_cast<char*>("maps\\none.dds")),
            nullptr);
  EXPECT_EQ(z.Create2DSound(const_cast<char*>("sounds\\none.wav")), -1);
}

// Each skin command takes the first matching entry only, so {A -> B, B -> A} exchanges the
// two skins; names are matched in any letter case and cut at the node field's 15 characters.
TEST(ZarnithSkins, SwapSkinsExchangesWithoutChaining)
{
  Path::ClearNodes();
  struct Case {
    const char* skin;
    const char* want;
    unsigned colour;
  } cases[] = {
      {"A", "B", 0x11111111u},
      {"b", "A", 0x22222222u},
      {"C", "C", 0xABCDEF01u},
      {"long", "abcdefghijklmno", 0x33333333u},
      {"", "", 0xABCDEF01u},
  };
  const int n = int(sizeof(cases) / sizeof(cases[0]));
  for (int i = 0; i < n; ++i) {
    Vector3 p(float(i), 0.0f, 0.0f);
    const int id = Path::AddNode(p);
    ASSERT_GE(id, 0);
    Path::sNode* node = &Path::m_NodePool[id];
    std::memset(node->m_szSkin, 0, sizeof(node->m_szSkin));
    std::snprintf(node->m_szSkin[2], PATH_SKIN_NAME_LEN, "%s", cases[i].skin);
    node->m_uSkinClr[2] = 0xABCDEF01u;
  }
  SkinSwap_t swaps[3] = {};
  std::snprintf(swaps[0].from, 32, "a");
  std::snprintf(swaps[0].to, 32, "B");
  swaps[0].colour = 0x11111111;
  std::snprintf(swaps[1].from, 32, "B");
  std::snprintf(swaps[1].to, 32, "A");
  swaps[1].colour = 0x22222222;
  std::snprintf(swaps[2].from, 32, "LONG");
  std::snprintf(swaps[2].to, 32, "abcdefghijklmnopqrstuvwxyz");
  swaps[2].colour = 0x33333333;
  Zarnith::m_ZRN.SwapSkins(3, swaps);
  for (int i = 0; i < n; ++i) {
    Path::sNode* node = Path::GetNode(i);
    EXPECT_STREQ(node->m_szSkin[2], cases[i].want) << "node " << i;
    EXPECT_EQ(node->m_uSkinClr[2], cases[i].colour) << "node " << i;
  }
  Path::ClearNodes();
}

// The runner over the machine that holds no script returns at once for every callback.
TEST(ZarnithScript, CallbacksReturnZeroWithoutAScript)
{
  for (const char* name : {"Update", "Pre3DRender", "Render", "Main"})
    EXPECT_EQ(CallScriptFunction(name), 0) << name;
}

} // namespace
