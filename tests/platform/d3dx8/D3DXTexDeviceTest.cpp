// The D3DX texture routines on a real (headless) device: files become textures and cube
// textures whose locked levels hold the expected bytes, damaged files are refused, surfaces
// and the back buffer are saved as BMP files, and a loaded texture draws its texels.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ImageFixtures.h"
#include "d3dx8.h"

using namespace fixtures;
using zimg::ArgbImage;

namespace {

ArgbImage Flat(int w, int h, uint32_t c) {
  ArgbImage p;
  p.width = w;
  p.height = h;
  p.pixels.assign(size_t(w) * h, c);
  return p;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// result, which then fails the caller's comparison.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test its own 16 x 16 device without a window. Tests must release all textures and
// surfaces they obtain and unbind textures they set, because TearDown expects the device's last
// reference to be its own.
class D3DXTexDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(m_d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Direct3D 8 lets a back buffer be locked only if it was created with this flag, and the
    // screenshot tests need its pixels.
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &m_device),
              D3D_OK);
  }
  // gtest runs this even when an ASSERT in SetUp failed, so either pointer may still be null.
  void TearDown() override {
    if (m_device) {
      // Release returns the references left; anything but 0 means that a test, or a routine it
      // called, kept one.
      EXPECT_EQ(m_device->Release(), 0u);
    }
    if (m_d3d) m_d3d->Release();
  }

  // Level `level` of face `face` read back through a read-only lock, tightly packed.
  template <typename Locker>
  Bytes Locked(Locker lock, UINT rowBytes, UINT rows) {
    // Zeroed first, so that a failed lock leaves pBits null and the function returns no bytes. The
    // lock stays held on return: the caller unlocks the level afterwards.
    D3DLOCKED_RECT r{};
    EXPECT_EQ(lock(&r), D3D_OK);
    Bytes out;
    if (!r.pBits) return out;
    for (UINT y = 0; y < rows; ++y) {
      // Rows start Pitch bytes apart, which may be more than rowBytes, so the padding is skipped.
      // For compressed formats a row is a row of blocks.
      const uint8_t* row = static_cast<const uint8_t*>(r.pBits) + size_t(y) * r.Pitch;
      out.insert(out.end(), row, row + rowBytes);
    }
    return out;
  }

  IDirect3D8* m_d3d = nullptr;
  IDirect3DDevice8* m_device = nullptr;
};

}  // namespace

TEST_F(D3DXTexDevice, DdsCubeMapLoadsIntoACubeTexture) {
  DdsOptions o;
  o.width = o.height = 4;
  o.mipCount = 3;
  o.caps2 = 0xFE00;
  Bytes payload;
  // Six different opaque colours, so a swapped face is noticed.
  const uint32_t colours[6] = {0xFFFF0000u, 0xFF00FFFFu, 0xFF00FF00u, 0xFFFF00FFu, 0xFF0000FFu, 0xFFFFFF00u};
  for (uint32_t face = 0; face < 6; ++face)
    for (int level = 0; level < 3; ++level) {
      // Taking the level off the colour marks each level too. A borrow, as in 0xFFFF0000 - 1 =
      // 0xFFFEFFFF, still leaves alpha at 0xFF. The payload holds all levels of one face before
      // the next face begins.
      const Bytes b = ArgbBytes(Flat(4 >> level, 4 >> level, colours[face] - uint32_t(level)));
      payload.insert(payload.end(), b.begin(), b.end());
    }
  const Bytes file = MakeDds(o, payload);
  IDirect3DCubeTexture8* cube = nullptr;
  ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(m_device, file.data(), UINT(file.size()), &cube), D3D_OK);
  ASSERT_NE(cube, nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(cube->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Height, 4u);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  ASSERT_EQ(cube->GetLevelCount(), 3u);
  for (uint32_t face = 0; face < 6; ++face)
    for (UINT level = 0; level < 3; ++level) {
      const UINT side = 4u >> level;
      const D3DCUBEMAP_FACES f = D3DCUBEMAP_FACES(face);
      // Four bytes per texel give side * 4 bytes in a row. The bytes are copied out before the
      // unlock that follows, after which the locked pointer is no longer valid.
      const Bytes got = Locked([&](D3DLOCKED_RECT* r) { return cube->LockRect(f, level, r, nullptr, D3DLOCK_READONLY); },
                               side * 4, side);
      cube->UnlockRect(f, level);
      EXPECT_EQ(got, ArgbBytes(Flat(int(side), int(side), colours[face] - level))) << face << " " << level;
    }
  // The caller holds the only reference to the new texture, so one Release destroys it.
  EXPECT_EQ(cube->Release(), 0u);

  // A plain picture is no cube map.
  const Bytes flat = MakeBmp(Flat(4, 4, 0xFF000000u), {24});
  // A non-null dummy that is never dereferenced: only a routine that writes its output on failure
  // can turn it into null.
  cube = reinterpret_cast<IDirect3DCubeTexture8*>(1);
  EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemory(m_device, flat.data(), UINT(flat.size()), &cube),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(cube, nullptr);
}

// What a card with weak caps gets: 256 x 256 16-bit textures in the default pool.
TEST_F(D3DXTexDevice, ReducedPathGives256SixteenBitTextures) {
  const Bytes file = MakePng(Flat(512, 512, 0x80FF8000u), {6});
  struct Case {
    D3DFORMAT format;
    uint32_t word;
  } cases[] = {{D3DFMT_A1R5G5B5, 0xFE00}, {D3DFMT_A4R4G4B4, 0x8F80}, {D3DFMT_R5G6B5, 0xFC00}};
  for (const Case& c : cases) {
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_device, file.data(), UINT(file.size()), 256, 256, D3DX_DEFAULT,
                                                  0, c.format, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info,
                                                  nullptr, &texture),
              D3D_OK);
    // The info describes the file, 512 wide with 8-bit channels, while the level description below
    // shows the 256 wide 16-bit texture made from it.
    EXPECT_EQ(info.Width, 512u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, c.format);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(texture->GetLevelCount(), 9u);
    // The two ends of the chain: the 256 x 256 top and the single texel of level 8.
    for (UINT level : {0u, 8u}) {
      const UINT side = 256u >> level;
      const Bytes got = Locked([&](D3DLOCKED_RECT* r) { return texture->LockRect(level, r, nullptr, D3DLOCK_READONLY); },
                               side * 2, side);
      texture->UnlockRect(level);
      ASSERT_EQ(got.size(), size_t(side) * side * 2);
      EXPECT_EQ(got[0] | got[1] << 8, int(c.word));
      // The last texel catches errors in row stepping that the first can't. On level 8 both checks
      // read the same two bytes.
      EXPECT_EQ(got[got.size() - 2] | got.back() << 8, int(c.word));
    }
    EXPECT_EQ(texture->Release(), 0u);
  }
}

TEST_F(D3DXTexDevice, CompleteDxtChainsStayCompressed) {
  DdsOptions o;
  o.width = o.height = 4;
  o.mipCount = 3;
  o.pfFlags = 4;
  o.fourCC = FourCC("DXT1");
  // Levels of 4, 2 and 1 texels each take one 8-byte DXT1 block, hence 3 * 8 bytes.
  Bytes payload(3 * 8);
  // Multiples of 0x11 cut to a byte give 24 different values (i = 16 gives 0x10), so a moved or
  // altered byte can't go unnoticed.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(0x11 * i);
  const Bytes file = MakeDds(o, payload);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_device, file.data(), UINT(file.size()), &texture), D3D_OK);
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_DXT1);
  for (UINT level = 0; level < 3; ++level) {
    // One block is one row of 8 bytes, even on the 2 x 2 and 1 x 1 levels.
    const Bytes got = Locked([&](D3DLOCKED_RECT* r) { return texture->LockRect(level, r, nullptr, D3DLOCK_READONLY); }, 8, 1);
    texture->UnlockRect(level);
    EXPECT_EQ(got, Bytes(payload.begin() + level * 8, payload.begin() + level * 8 + 8));
  }
  EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(D3DXTexDevice, DamagedFilesAreRefusedWithoutATexture) {
  const Bytes good = MakeTga(ReferencePicture(), {32, true, false, false, 8});
  IDirect3DTexture8* texture = nullptr;
  // The whole file must load first; otherwise the refusals below could have another cause than the
  // missing bytes.
  ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_device, good.data(), UINT(good.size()), &texture), D3D_OK);
  texture->Release();
  // Nothing at all, a cut inside the 18-byte TGA header, the header alone, half the file, and the
  // file short of its last byte.
  for (size_t length : {size_t(0), size_t(10), size_t(18), good.size() / 2, good.size() - 1}) {
    // Set anew in each round, so every refusal has to clear the pointer itself.
    texture = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, good.data(), UINT(length), &texture), D3DXERR_INVALIDDATA)
        << length;
    EXPECT_EQ(texture, nullptr);
  }
  // Null arguments are reported as a bad call, unlike damaged data, even though the file itself is
  // good.
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(nullptr, good.data(), UINT(good.size()), &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, good.data(), UINT(good.size()), nullptr), D3DERR_INVALIDCALL);
}

TEST_F(D3DXTexDevice, SurfacesSaveAsBmpFilesByteForByte) {
  const ArgbImage ref = ReferencePicture();
  const Bytes file = MakeTga(ref, {32, false, true, false, 8});
  IDirect3DTexture8* texture = nullptr;
  // Size 0 takes the file's own size, and one level with no filtering keeps the pixels as they
  // were, which the byte comparison below relies on.
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_device, file.data(), UINT(file.size()), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr,
                                                nullptr, &texture),
            D3D_OK);
  IDirect3DSurface8* surface = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
  const std::string path = std::string(ZRN_TEST_OUT) + "/d3dx_surface.bmp";
  ASSERT_EQ(D3DXSaveSurfaceToFile(path.c_str(), D3DXIFF_BMP, surface, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(ReadFile(path), zimg::EncodeBmp24(ref));

  // A rectangle of it: the right two columns.
  const RECT right = {1, 0, 3, 2};
  ASSERT_EQ(D3DXSaveSurfaceToFile(path.c_str(), D3DXIFF_BMP, surface, nullptr, &right), D3D_OK);
  ArgbImage expected;
  expected.width = 2;
  expected.height = 2;
  // The picture is 3 wide, so pixel (x, y) has index y * 3 + x: 1 and 2 in the upper row, 4 and 5
  // in the lower.
  expected.pixels = {ref.pixels[1], ref.pixels[2], ref.pixels[4], ref.pixels[5]};
  EXPECT_EQ(ReadFile(path), zimg::EncodeBmp24(expected));

  // The right edge of 4 passes the width of 3; such a rectangle is refused, not clipped.
  const RECT outside = {2, 0, 4, 2};
  EXPECT_EQ(D3DXSaveSurfaceToFile(path.c_str(), D3DXIFF_BMP, surface, nullptr, &outside), D3DERR_INVALIDCALL);
  // BMP is the format these tests save; asking for PNG is a bad call, while a path that can't be
  // opened gives E_FAIL.
  EXPECT_EQ(D3DXSaveSurfaceToFile(path.c_str(), D3DXIFF_PNG, surface, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXSaveSurfaceToFile("/nonexistent-dir/x.bmp", D3DXIFF_BMP, surface, nullptr, nullptr), E_FAIL);
  // A level surface keeps its texture alive, so it has to go first for the texture's count to
  // reach 0.
  surface->Release();
  EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(D3DXTexDevice, BackBufferScreenshotHoldsTheClearedColour) {
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  const std::string path = std::string(ZRN_TEST_OUT) + "/d3dx_backbuffer.bmp";
  ASSERT_EQ(D3DXSaveSurfaceToFile(path.c_str(), D3DXIFF_BMP, back, nullptr, nullptr), D3D_OK);
  back->Release();
  const Bytes saved = ReadFile(path);
  zimg::Image image;
  ASSERT_TRUE(zimg::DecodeBmp(saved.data(), saved.size(), image).Ok());
  // The 24-bit file stores no alpha, and the decoded picture is expected to be opaque, like the
  // clear colour.
  EXPECT_TRUE(PicturesMatch(TopLevel(image), Flat(16, 16, 0xFF336699u)));
}

// A 2 x 2 TGA drawn over the 16 x 16 back buffer with point sampling: each quarter shows
// one texel.
TEST_F(D3DXTexDevice, LoadedTextureDrawsItsTexels) {
  ArgbImage texels;
  texels.width = texels.height = 2;
  texels.pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  const Bytes file = MakeTga(texels, {24, true});
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_device, file.data(), UINT(file.size()), &texture), D3D_OK);
  m_device->SetTexture(0, texture);
  // The first stage passes the texture's colour and alpha through alone and the next is disabled,
  // so vertex colour and lighting can't tint the result.
  m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  // Point sampling gives hard edges between texels; linear filtering would blend them near the
  // middle of the frame.
  m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  m_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  // The default load also makes a 1 x 1 level with the average colour; without mip filtering only
  // the top level is drawn.
  m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  // The fields follow the order the vertex format fixes, position with rhw and then one texture
  // coordinate pair, and sizeof gives the stride. With rhw present the positions are already in
  // pixels.
  struct Vertex {
    // Direct3D 8 puts pixel centres on whole coordinates, so the quad is moved by half a pixel to
    // cover the frame exactly. Pixel x then samples u = (x + 0.5) / 16: x = 3 gives 0.22, the left
    // texel, and x = 12 gives 0.78, the right one.
    float x, y, z, rhw, u, v;
  } quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {15.5f, -0.5f, 0.5f, 1, 1, 0},
               {-0.5f, 15.5f, 0.5f, 1, 0, 1}, {15.5f, 15.5f, 0.5f, 1, 1, 1}};
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  ASSERT_EQ(m_device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1), D3D_OK);
  ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  ASSERT_EQ(m_device->EndScene(), D3D_OK);
  // The device holds a reference to a bound texture; unbinding it lets the Release below return 0.
  m_device->SetTexture(0, nullptr);
  EXPECT_EQ(texture->Release(), 0u);

  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  const std::string path = std::string(ZRN_TEST_OUT) + "/d3dx_drawn_texture.bmp";
  ASSERT_EQ(D3DXSaveSurfaceToFile(path.c_str(), D3DXIFF_BMP, back, nullptr, nullptr), D3D_OK);
  back->Release();
  const Bytes saved = ReadFile(path);
  zimg::Image image;
  ASSERT_TRUE(zimg::DecodeBmp(saved.data(), saved.size(), image).Ok());
  const ArgbImage frame = TopLevel(image);
  // One point well inside each quarter, away from the edges between texels. The frame is 16 wide,
  // hence the index y * 16 + x.
  struct Probe {
    int x, y;
    uint32_t colour;
  } probes[] = {{3, 3, 0xFFFF0000u}, {12, 3, 0xFF00FF00u}, {3, 12, 0xFF0000FFu}, {12, 12, 0xFFFFFFFFu}};
  for (const Probe& p : probes) EXPECT_EQ(frame.pixels[p.y * 16 + p.x], p.colour) << p.x << "," << p.y;
}
