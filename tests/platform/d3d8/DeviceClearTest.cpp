// Clear, Present and reading the frame back on a headless device.
#include <gtest/gtest.h>

#include "D3D8TestDevice.h"

using d3dtest::TestDevice;

// A count of 0 with no rectangles clears the whole viewport, which on a new device is the full
// 64x64 target. The whole frame is read back, so a clear that missed an edge row or column shows
// up too.
TEST(DeviceClear, FillsTheWholeTargetWithTheColour) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
  const std::vector<uint32_t> pixels = dev.ReadTarget();
  ASSERT_EQ(pixels.size(), 64u * 64u);
  // ASSERT ends the test at the first wrong pixel, instead of reporting up to 4096 failures.
  for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF336699u);
}

TEST(DeviceClear, RectanglesAndViewportLimitTheArea) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  // Gives the pixels outside the rectangles a known colour for the edge checks below.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Two rectangles, the second partly outside the target.
  const D3DRECT rects[2] = {{2, 3, 6, 5}, {60, 60, 80, 80}};
  // Rectangles are left, top, right, bottom. The first covers x 2-5 and y 3-4; the second is cut
  // at the target's edge to x 60-63 and y 60-63, so the call still succeeds.
  ASSERT_EQ(dev->Clear(2, rects, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  EXPECT_EQ(dev.Pixel(2, 3), 0xFFFF0000u);
  EXPECT_EQ(dev.Pixel(5, 4), 0xFFFF0000u);
  EXPECT_EQ(dev.Pixel(6, 4), 0xFF000000u);   // right edge is exclusive
  EXPECT_EQ(dev.Pixel(2, 5), 0xFF000000u);   // bottom edge is exclusive
  EXPECT_EQ(dev.Pixel(63, 63), 0xFFFF0000u);

  // Without rectangles the viewport is cleared, counted from the top-left corner.
  D3DVIEWPORT8 vp = {10, 20, 8, 4, 0.0f, 1.0f};
  // The viewport covers x 10-17 and y 20-23. The red rectangles do not touch this area, so the
  // neighbours checked below are still black from the first clear.
  ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  EXPECT_EQ(dev.Pixel(10, 20), 0xFF00FF00u);
  EXPECT_EQ(dev.Pixel(17, 23), 0xFF00FF00u);
  EXPECT_EQ(dev.Pixel(18, 23), 0xFF000000u);
  EXPECT_EQ(dev.Pixel(17, 24), 0xFF000000u);
  EXPECT_EQ(dev.Pixel(9, 20), 0xFF000000u);
}

TEST(DeviceClear, RefusesBuffersThatAreNotThere) {
  d3dtest::DeviceOptions noDepth;
  noDepth.depth = false;
  TestDevice dev;
  ASSERT_EQ(dev.Create(noDepth), D3D_OK);
  // Naming a buffer the device was created without fails the call, and so does naming none. The
  // colour clear at the end shows that the refusals leave the device usable.
  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);

  d3dtest::DeviceOptions depth16;
  depth16.depthFormat = D3DFMT_D16;
  TestDevice dev16;
  ASSERT_EQ(dev16.Create(depth16), D3D_OK);
  EXPECT_EQ(dev16->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
  // D16 spends its 16 bits on depth, so there is no stencil to clear.
  EXPECT_EQ(dev16->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST(DeviceClear, Rgb565BackBufferReadsBackInItsOwnFormat) {
  d3dtest::DeviceOptions options;
  options.backBufferFormat = D3DFMT_R5G6B5;
  TestDevice dev;
  ASSERT_EQ(dev.Create(options), D3D_OK);
  // Red 255 becomes 31 of 31 and blue stays 0. Green 128 scales to 128 x 63 / 255 = 31.6, which
  // may land on 31 or 32, hence the tolerance below.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF8000, 1.0f, 0);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(locked.Pitch, 64 * 2);
  const uint16_t first = *static_cast<const uint16_t*>(locked.pBits);
  EXPECT_EQ(first >> 11, 31);
  EXPECT_NEAR((first >> 5) & 63, 32, 1);
  EXPECT_EQ(first & 31, 0);
  back->UnlockRect();
  // GetBackBuffer handed out a reference, which must be given back before the device goes.
  back->Release();
}

TEST(DevicePresent, FrontBufferHoldsThePresentedFrame) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  IDirect3DSurface8* front = nullptr;
  ASSERT_EQ(dev->CreateImageSurface(64, 64, D3DFMT_A8R8G8B8, &front), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFF00, 1.0f, 0);   // the next frame, not presented
  ASSERT_EQ(dev->GetFrontBuffer(front), D3D_OK);
  // The presented frame has a single colour, so which of the 4096 pixels is looked at does not
  // matter. Yellow here would mean that the back buffer was read instead.
  EXPECT_EQ(d3dtest::ReadSurface(front)[100], 0xFF0000FFu);
  front->Release();
}
