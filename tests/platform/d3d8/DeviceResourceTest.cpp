// Textures, surfaces and buffers of the device: reference counts, texture formats sampled on
// real pixels, locks and their read-back, index formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "D3D8TestDevice.h"
#include "Formats.h"

namespace {

using d3dtest::TestDevice;

// Lets shader source text pass through the DWORD pointer that the creation calls take.
const DWORD* Text(const char* glsl) { return reinterpret_cast<const DWORD*>(glsl); }

// Layout of one vertex in the full-target quad, 24 bytes. It has to stay in step with
// kDeclaration, which describes the same bytes to the device.
struct Vertex {
  float x, y, z, w;
  float u, v;
};
// Offsets follow from the order of the entries: x, y, z, w go to v0, and u, v start at byte 16 and
// go to v2. The vertex shader in SetUp reads exactly these two registers.
const DWORD kDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_REG(2, D3DVSDT_FLOAT2),
                              D3DVSD_END()};

// A device drawing a full-target quad that shows the texture of stage 0, point sampled.
class TextureView : public ::testing::Test {
 public:
  // A failed ASSERT leaves this function early, and GoogleTest then skips the test body, so tests
  // can rely on a working device with both shaders bound.
  void SetUp() override {
    ASSERT_EQ(dev.Create(), D3D_OK);
    DWORD vs = 0, ps = 0;
    ASSERT_EQ(dev->CreateVertexShader(kDeclaration, Text("void main() { oPos = v0; oT0 = v2; }"), &vs, 0), D3D_OK);
    ASSERT_EQ(dev->CreatePixelShader(Text("void main() { oC0 = TEX2D(0, T0.xy); }"), &ps), D3D_OK);
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Point sampling keeps neighbouring texels from mixing, so a pixel shows one texel's value.
    for (D3DTEXTURESTAGESTATETYPE t : {D3DTSS_MINFILTER, D3DTSS_MAGFILTER})
      dev->SetTextureStageState(0, t, D3DTEXF_POINT);
  }
  // Draws the texture over the whole target for the caller to read back. It can be called
  // repeatedly, as it binds, clears and draws afresh each time and keeps no hold on the texture.
  void Show(IDirect3DBaseTexture8* texture) {
    dev->SetTexture(0, texture);
    const Vertex quad[4] = {{-1, 1, 0.5f, 1, 0, 0}, {1, 1, 0.5f, 1, 1, 0}, {-1, -1, 0.5f, 1, 0, 1}, {1, -1, 0.5f, 1, 1, 1}};
    // The grey background differs from the colours the tests expect, so a quad that was not drawn
    // is noticed.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF555555, 1.0f, 0);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    // The stage's reference is dropped here; the callers expect their own Release to return 0.
    dev->SetTexture(0, nullptr);
  }
  // Public because CheckCompressedFormats, a free function, draws and reads through it.
  TestDevice dev;
};

// Fills one level from tightly packed data. For compressed formats a row is a row of 4x4 blocks,
// not of texels, so rowBytes and rows must be counted in blocks.
void WriteLevel(IDirect3DTexture8* texture, UINT level, const void* data, size_t rowBytes, UINT rows) {
  D3DLOCKED_RECT r;
  ASSERT_EQ(texture->LockRect(level, &r, nullptr, 0), D3D_OK);
  // The source advances by rowBytes and the locked memory by Pitch, which may be larger.
  for (UINT y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8_t*>(r.pBits) + size_t(y) * r.Pitch, static_cast<const uint8_t*>(data) + y * rowBytes,
                rowBytes);
  ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
}

TEST_F(TextureView, EveryUncompressedFormatSamplesItsColours) {
  // 2x2 textures, texels left to right, top to bottom; the expected colours as ARGB (formats
  // without alpha read as opaque).
  struct Case {
    D3DFORMAT format;
    // Texels are stored little-endian, low byte first. The bytes 0x99, 0x3C in A4R4G4B4 form
    // 0x3C99: alpha 3, red 12, green 9, blue 9, which widens to 0x33CC9999. Some X8R8G8B8 texels
    // carry values in the unused byte to show that it is ignored.
    std::vector<uint8_t> bytes;   // the four texels in the format's memory layout
    uint32_t expected[4];
  } cases[] = {
      {D3DFMT_A8R8G8B8,
       {0x00, 0x00, 0xFF, 0x80, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x40, 0x10, 0x20, 0x30, 0x00},
       {0x80FF0000, 0xFF00FF00, 0x400000FF, 0x00302010}},
      {D3DFMT_X8R8G8B8,
       {0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x12, 0xFF, 0x00, 0x00, 0x34, 0x10, 0x20, 0x30, 0x56},
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF302010}},
      {D3DFMT_R5G6B5, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
      {D3DFMT_A1R5G5B5, {0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x80, 0xFF, 0x7F}, {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF}},
      {D3DFMT_X1R5G5B5, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
      {D3DFMT_A4R4G4B4, {0x00, 0xFF, 0xF0, 0x80, 0x0F, 0x00, 0x99, 0x3C}, {0xFFFF0000, 0x8800FF00, 0x000000FF, 0x33CC9999}},
  };
  for (const Case& c : cases) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK) << c.format;
    // Each case lists four texels, so 16 bytes mean 4 per texel and 8 bytes mean 2.
    const size_t texelBytes = c.bytes.size() / 4;
    WriteLevel(texture, 0, c.bytes.data(), 2 * texelBytes, 2);
    // The alpha channel is checked through a pixel shader that shows alpha as grey.
    Show(texture);
    // Each texel fills a 32x32 quarter of the target, and these points lie well inside the
    // quarters.
    const uint32_t got[4] = {dev.Pixel(10, 10), dev.Pixel(50, 10), dev.Pixel(10, 50), dev.Pixel(50, 50)};
    // Alpha is masked out here and compared on its own below, so a failure tells which of the two
    // is wrong.
    for (int i = 0; i < 4; ++i)
      EXPECT_COLOR_NEAR(got[i] | 0xFF000000u, c.expected[i] | 0xFF000000u, 1) << "format " << c.format << " texel " << i;
    // The shader writes the sampled alpha and the fixture does not turn blending on, so the top
    // byte of the target pixel is the texture's alpha.
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(int(got[i] >> 24), int(c.expected[i] >> 24), 1) << "alpha, format " << c.format << " texel " << i;
    // A result of 0 shows that neither the draw nor the binding left a reference behind.
    EXPECT_EQ(texture->Release(), 0u);
  }
}

// One 4x4 block: colour 0 red, colour 1 blue; rows 0-1 use colour 0, rows 2-3 colour 1.
const uint8_t kColourBlock[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55};

// Shared by both fixtures, so the same blocks must give the same pixels whether GL takes the
// compressed data or the device decodes it first.
void CheckCompressedFormats(TextureView& t) {
  TestDevice& dev = t.dev;
  struct Case {
    D3DFORMAT format;
    // DXT1 is the 8-byte colour block alone; DXT3 and DXT5 put 8 bytes of alpha before it. The
    // colour block holds 0xF800 and 0x001F, then one byte per row with 2 bits per texel: 0x55 is
    // index 1 four times. In DXT5 the last three alpha bytes, 0x49 0x92 0x24, are the 3-bit index
    // 1 eight times.
    std::vector<uint8_t> block;
    // The ARGB colours expected in texel rows 0-1 and rows 2-3.
    uint32_t top, bottom;
  } cases[] = {
      {D3DFMT_DXT1, std::vector<uint8_t>(kColourBlock, kColourBlock + 8), 0xFFFF0000, 0xFF0000FF},
      // Explicit alpha 0x8 (136) for the top rows, 0xF for the bottom ones.
      {D3DFMT_DXT3, {0x88, 0x88, 0x88, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55},
       0x88FF0000, 0xFF0000FF},
      // Alpha endpoints 255 and 0: indices 0 (255) on top, 1 (0) below.
      {D3DFMT_DXT5, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x92, 0x24, 0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55},
       0xFFFF0000, 0x000000FF},
  };
  for (const Case& c : cases) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, c.format);
    // The size is that of the compressed level, here one block: 8 bytes for DXT1 and 16 for the
    // other two.
    EXPECT_EQ(desc.Size, c.block.size());
    // A 4x4 level is a single row holding a single block, hence one row of the full block size.
    WriteLevel(texture, 0, c.block.data(), c.block.size(), 1);
    t.Show(texture);
    // A texel covers 16 target pixels, so y = 5 falls in texel row 0 and y = 60 in row 3.
    EXPECT_COLOR_NEAR(dev.Pixel(30, 5), c.top, 1) << "format " << c.format;
    EXPECT_COLOR_NEAR(dev.Pixel(30, 60), c.bottom, 1) << "format " << c.format;
    // The CPU decoder (used when GL has no S3TC) agrees with what was drawn.
    uint32_t decoded[16];
    d3dgl::DecodeCompressedLevel(c.format, c.block.data(), 4, 4, decoded);
    // Index 1 is row 0, column 1, and index 14 is row 3, column 2, one texel from each half. The
    // decoder must match exactly, while the drawn pixels may be off by 1.
    EXPECT_EQ(decoded[1], c.top);
    EXPECT_EQ(decoded[14], c.bottom);
    EXPECT_EQ(texture->Release(), 0u);
  }
}

TEST_F(TextureView, CompressedFormatsDecodeAsTheirBlocksSay) { CheckCompressedFormats(*this); }

// The same blocks where GL takes no DXT data: the device decodes them before the upload.
class TextureViewWithoutS3tc : public TextureView {
 protected:
  // The variable is set before the base SetUp creates the device, so that creation already sees
  // it. The last argument overwrites a value that may be there.
  void SetUp() override {
    setenv("ZRN_D3D_NO_S3TC", "1", 1);
    TextureView::SetUp();
  }
  // The environment belongs to the whole process, so a variable left behind would also affect the
  // tests that run later. GoogleTest calls this even when SetUp failed.
  void TearDown() override { unsetenv("ZRN_D3D_NO_S3TC"); }
};

TEST_F(TextureViewWithoutS3tc, CompressedFormatsDecodeOnTheCpu) { CheckCompressedFormats(*this); }

TEST_F(TextureView, CubeTexturesAndMipLevelsDescribeThemselves) {
  IDirect3DTexture8* texture = nullptr;
  // Asking for 0 levels gives the full chain. Each side halves separately and stops at 1, so the
  // longer side decides the count.
  ASSERT_EQ(dev->CreateTexture(8, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  EXPECT_EQ(texture->GetLevelCount(), 4u);   // 8x2, 4x1, 2x1, 1x1
  const UINT widths[4] = {8, 4, 2, 1}, heights[4] = {2, 1, 1, 1};
  for (UINT l = 0; l < 4; ++l) {
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(l, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, widths[l]);
    EXPECT_EQ(desc.Height, heights[l]);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    D3DLOCKED_RECT r;
    ASSERT_EQ(texture->LockRect(l, &r, nullptr, 0), D3D_OK);
    EXPECT_EQ(r.Pitch, INT(widths[l] * 4));
    texture->UnlockRect(l);
  }
  D3DSURFACE_DESC desc;
  // The levels are numbered 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(texture->GetLevelDesc(4, &desc), D3DERR_INVALIDCALL);
  texture->Release();
  IDirect3DCubeTexture8* cube = nullptr;
  ASSERT_EQ(dev->CreateCubeTexture(16, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &cube), D3D_OK);
  // 16, 8, 4, 2 and 1 make five levels, and level 4 has a single texel per face. It still takes a
  // whole block, as the pitch below shows.
  EXPECT_EQ(cube->GetLevelCount(), 5u);
  D3DLOCKED_RECT r;
  ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 4, &r, nullptr, 0), D3D_OK);
  EXPECT_EQ(r.Pitch, 8);   // one row of one 8-byte block
  cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 4);
  // The six faces are numbered 0 to 5.
  EXPECT_EQ(cube->LockRect(D3DCUBEMAP_FACES(6), 0, &r, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
  cube->Release();
  // Formats and sizes the device refuses.
  EXPECT_EQ(dev->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  // A depth format is refused for a managed texture, and the next call shows the same for a
  // compressed render target.
  EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, &texture),
            D3DERR_INVALIDCALL);
  // The variable still held the address of the released texture, so null here proves that a failed
  // creation clears the output pointer.
  EXPECT_EQ(texture, nullptr);
}

TEST(DeviceResources, PartialLocksKeepTheRestOfTheLevel) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  std::vector<uint32_t> all(16, 0xFF112233);
  WriteLevel(texture, 0, all.data(), 16, 4);
  // Right and bottom are exclusive, so this is the single texel at x = 1, y = 2. The locked
  // pointer starts at that texel, not at the start of the level.
  const RECT one = {1, 2, 2, 3};
  D3DLOCKED_RECT r;
  ASSERT_EQ(texture->LockRect(0, &r, &one, 0), D3D_OK);
  *static_cast<uint32_t*>(r.pBits) = 0xFFABCDEF;
  texture->UnlockRect(0);
  // The whole level is locked again to show that the small write changed one texel and left the
  // other 15 alone.
  ASSERT_EQ(texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x],
                (x == 1 && y == 2) ? 0xFFABCDEFu : 0xFF112233u);
  texture->UnlockRect(0);
  // The right edge of 5 lies past the width of 4. The refused lock leaves the level unlocked, so
  // the unlock after it fails as well.
  const RECT outside = {2, 2, 5, 3};
  EXPECT_EQ(texture->LockRect(0, &r, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);   // nothing is locked
  texture->Release();
}

TEST(DeviceResources, BuffersKeepTheirBytesForReadOnlyLocks) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb), D3D_OK);
  BYTE* p = nullptr;
  // The returned pointer is already moved to byte 16, so this writes 1 to 16 into bytes 16 to 31.
  // The next lock starts at 0 and finds them at p[16] and p[31].
  ASSERT_EQ(vb->Lock(16, 16, &p, 0), D3D_OK);
  for (int i = 0; i < 16; ++i) p[i] = BYTE(i + 1);
  vb->Unlock();
  ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);   // size 0: to the end
  EXPECT_EQ(p[16], 1);
  EXPECT_EQ(p[31], 16);
  vb->Unlock();
  // 60 + 8 = 68 goes past the 64 bytes of the buffer. Nothing gets locked, so the unlock that
  // follows is refused too.
  EXPECT_EQ(vb->Lock(60, 8, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  D3DVERTEXBUFFER_DESC desc;
  vb->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 64u);
  EXPECT_EQ(desc.FVF, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
  EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_WRITEONLY));
  EXPECT_EQ(vb->Release(), 0u);
  IDirect3DIndexBuffer8* ib = nullptr;
  // An index buffer takes an index format only; a colour format is refused.
  EXPECT_EQ(dev->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &ib), D3DERR_INVALIDCALL);
  ASSERT_EQ(dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib), D3D_OK);
  D3DINDEXBUFFER_DESC idesc;
  ib->GetDesc(&idesc);
  EXPECT_EQ(idesc.Format, D3DFMT_INDEX32);
  EXPECT_EQ(idesc.Size, 12u);
  EXPECT_EQ(ib->Release(), 0u);
}

TEST(DeviceResources, BindingsHoldReferencesUntilReplaced) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &vb);
  dev->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib);
  // Each of these three bindings adds one reference of its own.
  dev->SetTexture(3, texture);
  dev->SetStreamSource(1, vb, 12);
  dev->SetIndices(ib, 0);
  // AddRef and Release return the new count, so a pair of them reads the count without changing
  // it.
  EXPECT_EQ(texture->AddRef(), 3u);   // ours, the stage's, this one
  EXPECT_EQ(texture->Release(), 2u);
  EXPECT_EQ(vb->AddRef(), 3u);
  EXPECT_EQ(vb->Release(), 2u);
  EXPECT_EQ(ib->AddRef(), 3u);
  EXPECT_EQ(ib->Release(), 2u);
  // A level surface counts on its texture.
  IDirect3DSurface8* level = nullptr;
  texture->GetSurfaceLevel(0, &level);
  // Ours, the stage's, the level surface's and this one make 4.
  EXPECT_EQ(texture->AddRef(), 4u);
  texture->Release();
  dev->SetRenderTarget(level, nullptr);
  // The surface shares the texture's count. Binding it as render target had raised that to 4, and
  // this release takes it to 3, one of them ours.
  EXPECT_EQ(level->Release(), 3u);   // the stage and the render target still hold it
  IDirect3DBaseTexture8* got = nullptr;
  dev->GetTexture(3, &got);
  EXPECT_EQ(got, texture);
  // GetTexture added a reference for the caller, which must be given back or the final count would
  // not reach zero.
  got->Release();
  IDirect3DSurface8* back = nullptr;
  dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  // Putting the back buffer in place again makes the device let go of the level surface, and so of
  // the texture.
  dev->SetRenderTarget(back, nullptr);
  back->Release();
  dev->SetTexture(3, nullptr);
  dev->SetStreamSource(1, nullptr, 0);
  dev->SetIndices(nullptr, 0);
  // The engine's "release until no reference remains" loops end at zero.
  ULONG left;
  // No extra rounds means that the first Release already returned 0, so the stage and the render
  // target had both let go.
  int rounds = 0;
  while ((left = texture->Release()) > 0) ++rounds;
  EXPECT_EQ(rounds, 0);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(ib->Release(), 0u);
}

TEST(DeviceResources, ObjectsOutlivingTheirDeviceCanStillBeReleased) {
  IDirect3DTexture8* texture = nullptr;
  IDirect3DVertexBuffer8* vb = nullptr;
  {
    TestDevice dev;
    ASSERT_EQ(dev.Create(), D3D_OK);
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(dev->CreateVertexBuffer(32, 0, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
    // Left bound on purpose: the device has to drop this reference when it is destroyed, or the
    // Release at the end would not return 0.
    dev->SetTexture(0, texture);
  }   // the device goes first
  IDirect3DDevice8* owner = nullptr;
  // With the device gone there is no owner to hand out, so the call fails instead of returning a
  // stale pointer.
  EXPECT_EQ(texture->GetDevice(&owner), D3DERR_INVALIDCALL);
  BYTE* p = nullptr;
  EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);   // the memory copy remains usable
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(texture->Release(), 0u);
  EXPECT_EQ(vb->Release(), 0u);
}

TEST(DeviceResources, ThirtyTwoBitIndicesAndTheBaseVertex) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  DWORD vs = 0, ps = 0;
  // Must match V below: 16 bytes of position for v0, then the packed 4-byte colour for v1.
  const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_REG(1, D3DVSDT_D3DCOLOR), D3DVSD_END()};
  dev->CreateVertexShader(decl, Text("void main() { oPos = v0; oD0 = v1; }"), &vs, 0);
  dev->CreatePixelShader(Text("void main() { oC0 = v0; }"), &ps);
  dev->SetVertexShader(vs);
  dev->SetPixelShader(ps);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  struct V {
    float x, y, z, w;
    D3DCOLOR c;
  };
  // Two unused vertices first: the base vertex index skips them.
  const V vertices[5] = {{0, 0, 0, 1, 0xFFFF0000}, {0, 0, 0, 1, 0xFFFF0000}, {-1, 1, 0.5f, 1, 0xFF00FF00},
                         {1, 1, 0.5f, 1, 0xFF00FF00}, {-1, -1, 0.5f, 1, 0xFF00FF00}};
  // With a base of 2 these select vertices 2, 3 and 4, the green triangle. Without it they would
  // take the two red vertices at the origin, and the pixel checked below would not be green.
  const uint32_t indices[3] = {0, 1, 2};
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  dev->CreateVertexBuffer(sizeof(vertices), 0, 0, D3DPOOL_DEFAULT, &vb);
  dev->CreateIndexBuffer(sizeof(indices), 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib);
  BYTE* p;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, vertices, sizeof(vertices));
  vb->Unlock();
  ib->Lock(0, 0, &p, 0);
  std::memcpy(p, indices, sizeof(indices));
  ib->Unlock();
  dev->SetStreamSource(0, vb, sizeof(V));
  // In Direct3D 8 the base vertex is set together with the index buffer, not passed to the draw
  // call.
  dev->SetIndices(ib, 2);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
  // The triangle covers the upper left half, so (4, 4) is green while (60, 60) keeps the clear
  // colour.
  EXPECT_EQ(dev.Pixel(4, 4), 0xFF00FF00u);
  EXPECT_EQ(dev.Pixel(60, 60), 0xFF000000u);
  // More indices than the buffer holds: refused, nothing read past its end.
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 1, 1), D3DERR_INVALIDCALL);
  // Unbinding makes the next draw fail for lack of buffers and also drops the device's references
  // to both.
  dev->SetStreamSource(0, nullptr, 0);
  dev->SetIndices(nullptr, 0);
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL);
  vb->Release();
  ib->Release();
}

}  // namespace
