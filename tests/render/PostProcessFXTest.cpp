// The glow filter on a headless device with the renderer's shaders: frames captured and
// filtered compared with a model of its passes (bright pass, three rounds of the four-tap
// blur, ADDSMOOTH), the targets' sizes, the quads as built, release, and the device state it
// leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "D3DViewportTestKit.h"
#include "ZRN_PostProcessFX.h"
#include "ZRN_TextureD3D.h"

using namespace vp8test;

namespace {

// ---- a model of the filter on grey frames ----------------------------------------------------

// One grey channel in 0..1, w x h, as an 8-bit target holds it.
struct Grey {
  int w = 0, h = 0;
  std::vector<float> v;
  Grey(int width, int height, float fill = 0.0f) : w(width), h(height), v(size_t(width) * height, fill) {}
  float& At(int x, int y) { return v[size_t(y) * w + x]; }
  float At(int x, int y) const { return v[size_t(y) * w + x]; }
  // Bilinear sampling with clamped addressing, texel centres at half-texel coordinates.
  float Sample(float u, float t) const
  {
    const float x = u * w - 0.5f, y = t * h - 0.5f;
    const int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    const float fx = x - x0, fy = y - y0;
    auto texel = [&](int tx, int ty) {
      tx = tx < 0 ? 0 : tx >= w ? w - 1 : tx;
      ty = ty < 0 ? 0 : ty >= h ? h - 1 : ty;
      return At(tx, ty);
    };
    return (texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx) * (1 - fy) +
           (texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx) * fy;
  }
};

float Saturate(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
float Store(float v) { return std::round(Saturate(v) * 255.0f) / 255.0f; }

// The filtered frame: pixel (i, j) of a quad spanning n pixels reads coordinate i / n plus
// the quad's offset.
Grey ModelGlow(const Grey& frame)
{
  const int W = frame.w, H = frame.h, hw = W / 2, hh = H / 2;
  Grey a(hw, hh), b(hw, hh);
  for (int j = 0; j < hh; ++j)
    for (int i = 0; i < hw; ++i) {
      const float t = frame.Sample((float)i / hw + 0.5f / W, (float)j / hh + 0.5f / H);
      a.At(i, j) = Store(t > 0.5f ? t : 0.0f); // grey: luminance is the value
    }
  const float dh[4] = {-8, -2, 4, 10}, dv[4] = {-9, -3, 3, 9};
  for (int round = 0; round < 3; ++round) {
    for (int j = 0; j < hh; ++j)
      for (int i = 0; i < hw; ++i) {
        float r = 0.0f;
        for (int k = 0; k < 4; ++k)
          r = Saturate(r + PostProcessFX::kBlurWeights[k] *
                               a.Sample((float)i / hw + dh[k] / W, (float)j / hh + 2.0f / W));
        b.At(i, j) = Store(r);
      }
    for (int j = 0; j < hh; ++j)
      for (int i = 0; i < hw; ++i) {
        float r = 0.0f;
        for (int k = 0; k < 4; ++k)
          r = Saturate(r + PostProcessFX::kBlurWeights[k] *
                               b.Sample((float)i / hw + 1.0f / W, (float)j / hh + 2.0f / W + dv[k] / H));
        a.At(i, j) = Store(r);
      }
  }
  Grey out(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float f = frame.At(x, y);
      const float g = a.Sample((float)x / W + 0.25f / W, (float)y / H + 0.25f / H);
      out.At(x, y) = Store(f + g - f * g);
    }
  return out;
}

uint32_t GreyArgb(float v)
{
  const uint32_t c = (uint32_t)std::lround(Saturate(v) * 255.0f);
  return 0xFF000000u | c << 16 | c << 8 | c;
}

class GlowTest : public ::testing::Test {
protected:
  void Open(int w, int h)
  {
    ASSERT_TRUE(rig.Open(w, h));
    rig.AttachRenderer();
  }
  // A frame of `base` with white squares at the given corners, through the filter.
  Image Filter(PostProcessFX& fx, float base, const std::vector<D3DRECT>& spots)
  {
    IDirect3DDevice8* d = rig.Device();
    fx.BeginCapture();
    d->BeginScene();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, GreyArgb(base), 1.0f, 0);
    for (const D3DRECT& r : spots)
      d->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    d->EndScene();
    fx.Apply();
    return rig.Back();
  }
  static Grey Frame(int w, int h, float base, const std::vector<D3DRECT>& spots)
  {
    Grey g(w, h, Store(base));
    for (const D3DRECT& r : spots)
      for (int y = r.y1; y < r.y2; ++y)
        for (int x = r.x1; x < r.x2; ++x)
          g.At(x, y) = 1.0f;
    return g;
  }

  ViewportRig rig;
};

// Frames through the filter match the model of its passes; pixels far from anything bright
// keep their value, the spot's neighbours brighten.
TEST_F(GlowTest, FilteredFramesMatchTheModel)
{
  const int W = 64, H = 48;
  Open(W, H);
  PostProcessFX fx(0, 0, rig.render);
  const struct {
    const char* what;
    float base;
    std::vector<D3DRECT> spots;
  } cases[] = {
      {"one bright spot on a dim frame", 0.25f, {{30, 20, 34, 24}}},
      {"a dim frame alone", 0.4f, {}},
      {"a black frame with a spot at the edge", 0.0f, {{0, 0, 3, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Image back = Filter(fx, c.base, c.spots);
    ASSERT_EQ(W, back.width);
    const Grey frame = Frame(W, H, c.base, c.spots);
    const Grey model = ModelGlow(frame);
    int off = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (!RgbNear(back.At(x, y), GreyArgb(model.At(x, y)), 3) && ++off <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << Hex(back.At(x, y)) << ", model "
                        << Hex(GreyArgb(model.At(x, y)));
    EXPECT_EQ(0, off);
    // Far from the spots nothing changes.
    EXPECT_TRUE(RgbNear(back.At(W - 2, H - 2), GreyArgb(c.base), 1));
    if (!c.spots.empty()) {
      const D3DRECT& r = c.spots[0];
      EXPECT_TRUE(RgbNear(back.At(r.x1 + 1, r.y1 + 1), 0xFFFFFFFF, 0)) << "white stays white";
      const int ny = std::min(r.y2 + 1, H - 1);
      EXPECT_GT(Channel(back.At(r.x1, ny), 0), Channel(GreyArgb(c.base), 0) + 3)
          << "the spot's neighbour below brightens";
    }
  }
}

// The targets: the render target's size (not the arguments) and half of it rounded down.
TEST_F(GlowTest, TargetSizes)
{
  Open(801, 601);
  PostProcessFX fx(1024, 768, rig.render);
  EXPECT_EQ(801, fx.GetWidth());
  EXPECT_EQ(601, fx.GetHeight());
  const struct {
    TextureD3D* target;
    UINT w, h;
  } targets[] = {{fx.GetFullTarget(), 801, 601}, {fx.GetHalfTargetA(), 400, 300}, {fx.GetHalfTargetB(), 400, 300}};
  for (const auto& t : targets) {
    ASSERT_NE(nullptr, t.target);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, t.target->GetTexture()->GetLevelDesc(0, &desc));
    EXPECT_EQ(t.w, desc.Width);
    EXPECT_EQ(t.h, desc.Height);
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
    EXPECT_EQ((DWORD)D3DUSAGE_RENDERTARGET, desc.Usage & D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(nullptr, t.target->GetDepthSurface());
  }
}

std::vector<float> BufferFloats(IDirect3DVertexBuffer8* vb)
{
  BYTE* p = nullptr;
  std::vector<float> out(48);
  if (FAILED(vb->Lock(0, 0, &p, D3DLOCK_READONLY)))
    return {};
  std::memcpy(out.data(), p, 192);
  vb->Unlock();
  return out;
}

// The quads as tabled (a 64 x 48 target, so offsets by 1/W and 1/H differ), and the same
// again after a release and a new filter.
TEST_F(GlowTest, QuadsAndIndices)
{
  const float W = 64, H = 48;
  Open(64, 48);
  auto expected = [&](int quad) {
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float dh[4] = {-8, -2, 4, 10}, dv[4] = {-9, -3, 3, 9};
    std::vector<float> v;
    for (const auto& c : corners) {
      const float sx = quad == PostProcessFX::QUAD_FULL ? W : W / 2;
      const float sy = quad == PostProcessFX::QUAD_FULL ? H : H / 2;
      v.insert(v.end(), {c[0] * sx, c[1] * sy, 1.0f, 1.0f});
      for (int k = 0; k < 4; ++k) {
        if (quad == PostProcessFX::QUAD_BLUR_H)
          v.insert(v.end(), {c[0] + dh[k] / W, c[1] + 2 / W});
        else if (quad == PostProcessFX::QUAD_BLUR_V)
          v.insert(v.end(), {c[0] + 1 / W, c[1] + 2 / W + dv[k] / H});
        else if (k == 0)
          v.insert(v.end(), {c[0] + 0.5f / W, c[1] + 0.5f / H});
        else if (k == 1)
          v.insert(v.end(), {c[0] + 0.25f / W, c[1] + 0.25f / H});
        else
          v.insert(v.end(), {0.0f, 0.0f});
      }
    }
    return v;
  };
  for (int pass = 0; pass < 2; ++pass) {
    PostProcessFX fx(0, 0, rig.render);
    for (int q = 0; q < PostProcessFX::NUM_QUADS; ++q) {
      IDirect3DVertexBuffer8* vb = PostProcessFX::GetQuadBuffer(q);
      ASSERT_NE(nullptr, vb);
      D3DVERTEXBUFFER_DESC desc;
      vb->GetDesc(&desc);
      EXPECT_EQ(192u, desc.Size);
      const std::vector<float> got = BufferFloats(vb), want = expected(q);
      ASSERT_EQ(want.size(), got.size());
      for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(want[i], got[i], 1e-6f) << "pass " << pass << " quad " << q << " float " << i;
    }
    IDirect3DIndexBuffer8* ib = PostProcessFX::GetIndexBuffer();
    ASSERT_NE(nullptr, ib);
    BYTE* p = nullptr;
    ASSERT_EQ(D3D_OK, ib->Lock(0, 0, &p, D3DLOCK_READONLY));
    const WORD want[6] = {0, 2, 1, 0, 3, 2};
    EXPECT_EQ(0, std::memcmp(want, p, sizeof(want)));
    ib->Unlock();
    fx.Release();
  }
}

// Release lets go of each buffer once; a second call, and frames afterwards, do nothing.
TEST_F(GlowTest, ReleaseOnceAndThenNothing)
{
  Open(32, 32);
  PostProcessFX fx(0, 0, rig.render);
  IDirect3DVertexBuffer8* vb = PostProcessFX::GetQuadBuffer(PostProcessFX::QUAD_HALF);
  ASSERT_NE(nullptr, vb);
  vb->AddRef();
  fx.Release();
  EXPECT_EQ(1u, texfix::RefCount(vb));
  EXPECT_EQ(nullptr, fx.GetFullTarget());
  EXPECT_EQ(nullptr, PostProcessFX::GetQuadBuffer(PostProcessFX::QUAD_HALF));
  EXPECT_EQ(nullptr, PostProcessFX::GetIndexBuffer());
  fx.Release();
  EXPECT_EQ(1u, texfix::RefCount(vb));
  vb->Release();

  // A released filter leaves the frame where it is drawn.
  const Image back = Filter(fx, 0.2f, {{8, 8, 12, 12}});
  EXPECT_TRUE(RgbNear(back.At(20, 20), GreyArgb(0.2f), 1));
  EXPECT_TRUE(RgbNear(back.At(12, 12), GreyArgb(0.2f), 1)) << "no glow beside the spot";
}

// After Apply the device draws into the back buffer again with the engine's usual culling,
// depth test and wrapping.
TEST_F(GlowTest, ApplyRestoresTheDevice)
{
  Open(32, 32);
  PostProcessFX fx(0, 0, rig.render);
  IDirect3DDevice8* d = rig.Device();
  IDirect3DSurface8* back = nullptr;
  d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  fx.BeginCapture();
  IDirect3DSurface8* during = nullptr;
  d->GetRenderTarget(&during);
  EXPECT_NE(back, during);
  during->Release();
  fx.Apply();
  IDirect3DSurface8* after = nullptr;
  d->GetRenderTarget(&after);
  EXPECT_EQ(back, after);
  after->Release();
  back->Release();

  DWORD v = 0;
  d->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ((DWORD)D3DCULL_CCW, v);
  d->GetRenderState(D3DRS_ZFUNC, &v);
  EXPECT_EQ((DWORD)D3DCMP_LESSEQUAL, v);
  for (DWORD stage = 0; stage < 4; ++stage) {
    d->GetTextureStageState(stage, D3DTSS_ADDRESSU, &v);
    EXPECT_EQ((DWORD)D3DTADDRESS_WRAP, v);
  }
  d->GetVertexShader(&v);
  EXPECT_EQ((DWORD)(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), v);
  IDirect3DBaseTexture8* t0 = nullptr;
  d->GetTexture(0, &t0);
  EXPECT_EQ(nullptr, t0);
  // Apply without a capture does nothing.
  const Image before = rig.Back();
  fx.Apply();
  EXPECT_EQ(before.pixels, rig.Back().pixels);
}

} // namespace
