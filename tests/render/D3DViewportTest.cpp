// The Direct3D viewport's device: creation with its default states and fonts, the ladder of
// creation attempts against an adapter that refuses some of them, the spanning desktop, the
// device viewport, and release.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3DViewportTestKit.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_ModelManagerD3D.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_World.h"

using namespace vp8test;

namespace {

// Opens a full-screen viewport and reads its settings back through the device. m_d3dpp and
// m_nMultiSampleTypes are statics of D3DViewport, so they must be read while this rig's creation
// is the latest one.
TEST(D3DViewportDevice, CreatesTheDeviceWithTheEngineDefaults)
{
  ViewportRig rig;
  ASSERT_TRUE(rig.Open(160, 120));
  D3DViewport* view = rig.view;
  IDirect3DDevice8* d = rig.Device();

  EXPECT_EQ(1, view->GetCreateAttempt());
  EXPECT_EQ(160u, D3DViewport::m_d3dpp.BackBufferWidth);
  EXPECT_EQ(120u, D3DViewport::m_d3dpp.BackBufferHeight);
  EXPECT_EQ(D3DFMT_A8R8G8B8, D3DViewport::m_d3dpp.BackBufferFormat);
  EXPECT_EQ(D3DFMT_D24S8, D3DViewport::m_d3dpp.AutoDepthStencilFormat);
  EXPECT_EQ(D3DMULTISAMPLE_NONE, D3DViewport::m_d3dpp.MultiSampleType);
  EXPECT_EQ(0, D3DViewport::m_nMultiSampleTypes);
  EXPECT_EQ((UINT)D3DPRESENT_INTERVAL_IMMEDIATE, D3DViewport::m_d3dpp.FullScreen_PresentationInterval);
  EXPECT_EQ(1, view->CanUseShadows());

  const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } states[] = {{D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_ZENABLE, TRUE},
                {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},     {D3DRS_ZWRITEENABLE, TRUE},
                {D3DRS_ALPHABLENDENABLE, FALSE},     {D3DRS_STENCILENABLE, FALSE},
                {D3DRS_ALPHATESTENABLE, FALSE},      {D3DRS_CLIPPING, TRUE},
                {D3DRS_WRAP0, 0},                    {D3DRS_WRAP7, 0}};
  for (const auto& s : states) {
    // The seed matches none of the expected values, so a query that fails and leaves v untouched
    // cannot pass as a state that should be 0 or TRUE.
    DWORD v = 0xDEAD;
    d->GetRenderState(s.state, &v);
    EXPECT_EQ(s.value, v) << "render state " << s.state;
  }
  for (DWORD stage = 0; stage < 8; ++stage) {
    DWORD v = 0;
    d->GetTextureStageState(stage, D3DTSS_MINFILTER, &v);
    EXPECT_EQ((DWORD)D3DTEXF_LINEAR, v) << stage;
    d->GetTextureStageState(stage, D3DTSS_MIPFILTER, &v);
    EXPECT_EQ((DWORD)D3DTEXF_LINEAR, v) << stage;
    d->GetTextureStageState(stage, D3DTSS_ADDRESSV, &v);
    EXPECT_EQ((DWORD)D3DTADDRESS_WRAP, v) << stage;
    // Only stages 4 to 7 are checked for their coordinate set, and each must use the set of its
    // own number: stage 5 has to read back 5.
    if (stage >= 4) {
      d->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, &v);
      EXPECT_EQ(stage, v);
    }
  }
  // One constant register holds four floats. None of the expected values is zero, so a read that
  // writes nothing fails all four comparisons.
  float c64[4] = {0, 0, 0, 0};
  d->GetVertexShaderConstant(64, c64, 1);
  EXPECT_FLOAT_EQ(0.25f, c64[0]);
  EXPECT_FLOAT_EQ(0.5f, c64[1]);
  EXPECT_FLOAT_EQ(1.0f, c64[2]);
  EXPECT_FLOAT_EQ(-1.0f, c64[3]);

  // 160 by 120 is a ratio of about 1.33, so the full width comes back; the 640 by 256 of the
  // spanning test is reported as 320.
  int w = 0, h = 0;
  view->GetViewportSize(w, h);
  EXPECT_EQ(160, w);
  EXPECT_EQ(120, h);

  const struct {
    BitmapFontD3D* font;
    DWORD height;
  } fonts[] = {{rig.view->m_pFont, 20}, {rig.view->m_pFontTiny, 10}, {rig.view->m_pFontLarge, 40}};
  for (const auto& f : fonts) {
    ASSERT_NE(nullptr, f.font);
    EXPECT_STREQ("Arial", f.font->GetFace());
    EXPECT_EQ(f.height, f.font->GetHeight());
    EXPECT_EQ((DWORD)BitmapFontD3D::FONT_BOLD, f.font->GetFlags());
    EXPECT_NE(nullptr, f.font->GetTexture());
    EXPECT_NE(nullptr, f.font->GetVertexBuffer());
  }
  ASSERT_NE(nullptr, rig.view->m_pLineVB);
  D3DVERTEXBUFFER_DESC vb;
  rig.view->m_pLineVB->GetDesc(&vb);
  // A vertex of this format takes 20 bytes, four floats of position and one colour word, so 10240
  // bytes hold 512 line vertices.
  EXPECT_EQ(10240u, vb.Size);
  EXPECT_EQ((DWORD)(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), vb.FVF);
}

// ---- the creation ladder ---------------------------------------------------------------------

struct CreateCall {
  // The same type serves for the expected lists and the recorded calls, so both can be compared
  // entry by entry: behaviour flags, depth-stencil format and back buffer height.
  DWORD flags;
  D3DFORMAT depth;
  UINT height;
};

// An adapter that forwards to the real one but can refuse the first device creations, report
// another desktop and offer no depth format; it records every creation asked of it.
class LadderD3D : public IDirect3D8 {
public:
  // Takes over the caller's reference to the real object and gives it back in the destructor. That
  // reference is not part of refs, which counts only what this wrapper hands out.
  explicit LadderD3D(IDirect3D8* real) : m_real(real) {}
  ~LadderD3D() { m_real->Release(); }

  int refuse = 0;              // creations to refuse
  bool noDepth = false;
  D3DDISPLAYMODE desktop{};    // Width 0: the real one
  std::vector<CreateCall> calls;
  UINT askedWidth = 0;         // BackBufferWidth of the last creation asked
  ULONG refs = 0;

  ULONG AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, because the tests keep the ladder on the stack and read refs
  // after the viewport has gone.
  ULONG Release() override { return refs ? --refs : 0; }
  UINT GetAdapterCount() override { return m_real->GetAdapterCount(); }
  HRESULT GetAdapterIdentifier(UINT a, DWORD f, D3DADAPTER_IDENTIFIER8* p) override { return m_real->GetAdapterIdentifier(a, f, p); }
  UINT GetAdapterModeCount(UINT a) override { return m_real->GetAdapterModeCount(a); }
  HRESULT EnumAdapterModes(UINT a, UINT m, D3DDISPLAYMODE* p) override { return m_real->EnumAdapterModes(a, m, p); }
  HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* p) override
  {
    if (desktop.Width) {
      *p = desktop;
      return D3D_OK;
    }
    return m_real->GetAdapterDisplayMode(a, p);
  }
  HRESULT CheckDeviceType(UINT a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT b, BOOL w) override { return m_real->CheckDeviceType(a, t, d, b, w); }
  HRESULT CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT af, DWORD u, D3DRESOURCETYPE r, D3DFORMAT f) override
  {
    // Every depth-stencil query is refused whatever its format, while other usages still get the
    // real answer. The "no depth format" row then expects the first creation to ask for D16.
    if (noDepth && (u & D3DUSAGE_DEPTHSTENCIL))
      return D3DERR_NOTAVAILABLE;
    return m_real->CheckDeviceFormat(a, t, af, u, r, f);
  }
  HRESULT CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE t, D3DFORMAT f, BOOL w, D3DMULTISAMPLE_TYPE m) override { return m_real->CheckDeviceMultiSampleType(a, t, f, w, m); }
  HRESULT CheckDepthStencilMatch(UINT a, D3DDEVTYPE t, D3DFORMAT af, D3DFORMAT r, D3DFORMAT d) override { return m_real->CheckDepthStencilMatch(a, t, af, r, d); }
  HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS8* c) override { return m_real->GetDeviceCaps(a, t, c); }
  HRESULT CreateDevice(UINT a, D3DDEVTYPE t, HWND w, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                       IDirect3DDevice8** out) override
  {
    // The call is recorded before any refusal, so failed attempts appear in the list too. The
    // values are copied before forwarding because CreateDevice may write to the parameters, for
    // instance filling in a size of 0.
    calls.push_back(CreateCall{flags, pp->AutoDepthStencilFormat, pp->BackBufferHeight});
    askedWidth = pp->BackBufferWidth;
    // The current call is already counted here: with refuse at 2, calls one and two fail and the
    // third reaches the real adapter.
    if ((int)calls.size() <= refuse)
      return D3DERR_NOTAVAILABLE;
    return m_real->CreateDevice(a, t, w, flags, pp, out);
  }

  // The creator hook is a plain function without an object argument, so Make finds its ladder
  // here. It must point to a living ladder whenever a viewport is created.
  static LadderD3D* current;
  static IDirect3D8* Make(UINT)
  {
    // Hands out a counted reference, as Direct3DCreate8 does, which the viewport has to release.
    // The ladder test checks that the count returns to zero.
    current->AddRef();
    return current;
  }

private:
  IDirect3D8* m_real;
};
LadderD3D* LadderD3D::current = nullptr;

TEST(D3DViewportDevice, CreationLadder)
{
  const DWORD mixed = D3DCREATE_MIXED_VERTEXPROCESSING, soft = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  const struct {
    const char* what;
    int level, width, height, refuse;
    bool noDepth;
    std::vector<CreateCall> calls;
    bool device;
    // The attempt number is not the number of creations: the D16 try and the 1024-line retry both
    // still report 2, although three and four calls were made.
    int attempt;
    // The height left in the shared parameters afterwards. When the retry of 1280x960 succeeds it
    // is 1024; when that fails as well, 960 must be back in place.
    UINT backHeight;
  } cases[] = {
      {"first attempt", 3, 320, 240, 0, false, {{mixed, D3DFMT_D24S8, 240}}, true, 1, 240},
      {"no shader hardware", 1, 320, 240, 0, false, {{soft, D3DFMT_D24S8, 240}}, true, 1, 240},
      {"software second", 3, 320, 240, 1, false,
       {{mixed, D3DFMT_D24S8, 240}, {soft, D3DFMT_D24S8, 240}}, true, 2, 240},
      {"16-bit depth third", 3, 320, 240, 2, false,
       {{mixed, D3DFMT_D24S8, 240}, {soft, D3DFMT_D24S8, 240}, {soft, D3DFMT_D16, 240}}, true, 2,
       240},
      {"all refused", 3, 320, 240, 3, false,
       {{mixed, D3DFMT_D24S8, 240}, {soft, D3DFMT_D24S8, 240}, {soft, D3DFMT_D16, 240}}, false, 2,
       240},
      {"1280x960 retried as 1280x1024", 3, 1280, 960, 3, false,
       {{mixed, D3DFMT_D24S8, 960},
        {soft, D3DFMT_D24S8, 960},
        {soft, D3DFMT_D16, 960},
        {mixed, D3DFMT_D24S8, 1024}},
       true, 2, 1024},
      {"1280x960 refused four times", 3, 1280, 960, 4, false,
       {{mixed, D3DFMT_D24S8, 960},
        {soft, D3DFMT_D24S8, 960},
        {soft, D3DFMT_D16, 960},
        {mixed, D3DFMT_D24S8, 1024}},
       false, 2, 960},
      {"no depth format", 3, 320, 240, 0, true, {{mixed, D3DFMT_D16, 240}}, true, 1, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The caps level, the headless setting and the ladder belong to one pass of the loop, so each
    // row starts with an empty call list. The ladder, declared last, is destroyed first.
    texfix::CapsLevel level(c.level);
    Headless headless;
    LadderD3D ladder(Direct3DCreate8(D3D_SDK_VERSION));
    ladder.refuse = c.refuse;
    ladder.noDepth = c.noDepth;
    LadderD3D::current = &ladder;
    D3DViewport::SetDirect3DCreator(&LadderD3D::Make);

    ViewportProbe* view = new ViewportProbe();
    view->CreateRenderWindow(nullptr, nullptr, SW_SHOW, const_cast<char*>("main3D"), 0, 0, 0,
                             c.width, c.height, 0, 0);
    // The sizes must agree before the loop below indexes both lists with the same i.
    ASSERT_EQ(c.calls.size(), ladder.calls.size());
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(c.calls[i].flags, ladder.calls[i].flags) << "attempt " << i + 1;
      EXPECT_EQ(c.calls[i].depth, ladder.calls[i].depth) << "attempt " << i + 1;
      EXPECT_EQ(c.calls[i].height, ladder.calls[i].height) << "attempt " << i + 1;
    }
    EXPECT_EQ(c.device, view->GetDevice() != nullptr);
    EXPECT_EQ(c.attempt, view->GetCreateAttempt());
    EXPECT_EQ(c.backHeight, D3DViewport::m_d3dpp.BackBufferHeight);
    EXPECT_EQ(c.backHeight, D3DViewport::m_d3ddm.Height);
    // Fonts and the line buffer only come with a device; without one a frame does nothing.
    EXPECT_EQ(c.device, view->m_pFont != nullptr);
    EXPECT_EQ(c.device, view->m_pLineVB != nullptr);
    view->Render(1);

    // The handle has to be fetched while the viewport exists. The viewport is deleted before its
    // window is destroyed, and before refs is read, since its references count until then.
    HWND hwnd = view->GetViewportHandle();
    delete view;
    if (hwnd)
      DestroyWindow(hwnd);
    EXPECT_EQ(0u, ladder.refs) << "every reference to the Direct3D object given back";
    // The hook is removed before the ladder leaves scope, otherwise a later creation would call
    // Make with a pointer to a dead object.
    D3DViewport::SetDirect3DCreator(nullptr);
  }
}

// Full screen: the back buffer and the adapter format become 32-bit unless a card without
// vertex shaders runs a 16-bit desktop; windowed the back buffer keeps the desktop's depth
// (32-bit as A8R8G8B8) and the window's size.
TEST(D3DViewportDevice, BackBufferFormatFollowsDesktopAndCard)
{
  const struct {
    int level, windowed;
    D3DFORMAT desktop, back;
    // The width passed to CreateDevice, taken from the ladder's record and not from m_d3dpp.
    // Windowed rows ask for 0, which lets Direct3D use the window's size.
    UINT backWidth;
  } cases[] = {
      {1, 0, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 200},
      {3, 0, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, 200},
      {3, 0, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 200},
      {1, 1, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 0},
      {3, 1, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " windowed " << c.windowed
                                    << " desktop " << c.desktop);
    texfix::CapsLevel level(c.level);
    Headless headless;
    LadderD3D ladder(Direct3DCreate8(D3D_SDK_VERSION));
    ladder.desktop = D3DDISPLAYMODE{1024, 768, 60, c.desktop};
    LadderD3D::current = &ladder;
    D3DViewport::SetDirect3DCreator(&LadderD3D::Make);
    ViewportRig rig;
    EXPECT_TRUE(rig.Open(200, 150, c.windowed));
    EXPECT_EQ(c.back, D3DViewport::m_d3dpp.BackBufferFormat);
    EXPECT_EQ(c.backWidth, ladder.askedWidth);
    // Windowed, the display mode stays that of the reported 1024x768 desktop; full screen it takes
    // the requested width of 200.
    EXPECT_EQ(c.windowed ? 1024u : 200u, D3DViewport::m_d3ddm.Width);
    // Closing here gives the viewport's references back while the ladder is still alive and
    // installed.
    rig.Close();
    D3DViewport::SetDirect3DCreator(nullptr);
  }
}

// A desktop wider than 1.5 times its height spans two monitors: after two cleared frames are
// presented the scene fills the left half.
TEST(D3DViewportDevice, SpanningDesktopRendersIntoTheLeftHalf)
{
  ViewportRig rig;
  ASSERT_TRUE(rig.Open(640, 256));
  int w = 0, h = 0;
  rig.view->GetViewportSize(w, h);
  EXPECT_EQ(320, w);
  EXPECT_EQ(256, h);
  rig.view->SetBackgroundClr(200, 0, 0);
  rig.view->Render(0);
  const Image back = rig.Back();
  ASSERT_EQ(640, back.width);
  // A red of 200 is 0xC8, hence 0xFFC80000. Columns 319 and 320 lie on either side of the seam at
  // 640 / 2, and the tolerance of 0 allows no bleeding across it.
  EXPECT_TRUE(RgbNear(back.At(10, 100), 0xFFC80000, 0));
  EXPECT_TRUE(RgbNear(back.At(319, 100), 0xFFC80000, 0));
  EXPECT_TRUE(RgbNear(back.At(320, 100), 0xFF000000, 0));
  EXPECT_TRUE(RgbNear(back.At(630, 100), 0xFF000000, 0));

  // AdjustView narrows the device viewport further.
  rig.view->AdjustView(2.0f);
  rig.view->GetViewportSize(w, h);
  // The factor 2.0 divides the halved width once more, 320 to 160, and the device's own viewport
  // must agree with the reported size.
  EXPECT_EQ(160, w);
  D3DVIEWPORT8 vp;
  rig.Device()->GetViewport(&vp);
  EXPECT_EQ(160u, vp.Width);
}

// Release empties the model registry, clears the engine's device pointers and every owned
// pointer; a second release and a frame afterwards do nothing.
TEST(D3DViewportDevice, ReleaseDevice)
{
  ViewportRig rig;
  ASSERT_TRUE(rig.Open(64, 64));
  // Attaching a renderer is what makes the static device pointers of RenderD3D and TextureD3D
  // worth checking: they must equal this device first, so that the null checks below show a
  // change.
  RenderD3D* render = rig.AttachRenderer();
  ASSERT_EQ(rig.Device(), RenderD3D::m_Device);
  ASSERT_EQ(rig.Device(), TextureD3D::m_Device);
  ModelManagerD3D* models = GetModelManager();
  ASSERT_NE(nullptr, models);
  // Emptied first so that the registry holds just the model added next; the count of 0 after the
  // release then comes from ReleaseDevice.
  models->RemoveAllModels();
  ASSERT_TRUE(models->AddModel(new ModelD3D()));

  // The renderer cleans up while the device still exists, the same order the rig's Close notes for
  // deleting the viewport.
  render->Cleanup();
  rig.view->ReleaseDevice();
  EXPECT_EQ(0, models->GetNumModels());
  EXPECT_EQ(nullptr, rig.view->GetDevice());
  EXPECT_EQ(nullptr, rig.view->GetD3D());
  EXPECT_EQ(nullptr, rig.view->m_pFont);
  EXPECT_EQ(nullptr, rig.view->m_pFontLarge);
  EXPECT_EQ(nullptr, rig.view->m_pFontTiny);
  EXPECT_EQ(nullptr, rig.view->m_pLineVB);
  EXPECT_EQ(nullptr, RenderD3D::m_Device);
  EXPECT_EQ(nullptr, TextureD3D::m_Device);

  rig.view->ReleaseDevice();
  // A marker that no measured time would produce: if it survives Render, the frame returned before
  // storing its time. The field is static, so it is set back to 0 for later tests.
  World::m_fRenderTime = -1.0f;
  rig.view->Render(1);
  EXPECT_EQ(-1.0f, World::m_fRenderTime) << "a frame without device ends at once";
  World::m_fRenderTime = 0.0f;
}

} // namespace
