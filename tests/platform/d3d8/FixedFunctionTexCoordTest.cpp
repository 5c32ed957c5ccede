// Texture coordinates of the generated vertex stage: coordinate set selection, generation from
// camera-space position and reflection vector, COUNT2/COUNT3 texture transforms, and
// screen-space vertices that use their coordinates as they are.
#include <gtest/gtest.h>

#include "FixedFunctionRig.h"

using namespace fftest;

namespace {

// A 2 x 2 texture, top row first: red, green / blue, white.
const uint32_t kQuadrants[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
enum { kRed = 0, kGreen = 1, kBlue = 2, kWhite = 3 };

bool Is(const Rgba& p, uint32_t argb) {
  return std::abs(p.r - int((argb >> 16) & 255)) < 3 && std::abs(p.g - int((argb >> 8) & 255)) < 3 &&
         std::abs(p.b - int(argb & 255)) < 3;
}

class FixedFunctionTexCoord : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rig.Init(32, 32)) GTEST_SKIP() << "no headless device";
    rig.SetRenderState(D3DRS_LIGHTING, FALSE);
    rig.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rig.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    rig.SetTexture2D(0, 2, 2, kQuadrants);
    rig.SetTransform(D3DTS_PROJECTION, OrthoRH(2, 2, 1, 100));
  }
  // The colours at the centres of the four screen quadrants.
  void ExpectQuadrants(int tl, int tr, int bl, int br, const char* what) {
    EXPECT_TRUE(Is(rig.Pixel(8, 8), kQuadrants[tl])) << what << ": top left";
    EXPECT_TRUE(Is(rig.Pixel(24, 8), kQuadrants[tr])) << what << ": top right";
    EXPECT_TRUE(Is(rig.Pixel(8, 24), kQuadrants[bl])) << what << ": bottom left";
    EXPECT_TRUE(Is(rig.Pixel(24, 24), kQuadrants[br])) << what << ": bottom right";
  }
  FixedFunctionRig rig;
};

// Camera-space position through TEXTURE0 with COUNT2: u = x / 2 + 1/2, v = -y / 2 + 1/2 maps
// the screen onto the texture the right way up. The vertices carry no coordinates at all.
TEST_F(FixedFunctionTexCoord, CameraSpacePositionThroughATextureMatrix) {
  D3DMATRIX m = Identity();
  m._11 = 0.5f;
  m._22 = -0.5f;
  m._41 = 0.5f;
  m._42 = 0.5f;
  rig.SetTransform(D3DTS_TEXTURE0, m);
  rig.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  rig.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  const float q[4][3] = {{-1, -1, -5}, {1, -1, -5}, {-1, 1, -5}, {1, 1, -5}};
  rig.Clear(0);
  ASSERT_TRUE(rig.Draw(D3DFVF_XYZ, q, 4, true));
  rig.Save("ff_texgen_position");
  ExpectQuadrants(kRed, kGreen, kBlue, kWhite, "generated");
}

// A 2D set multiplied by a texture matrix is (u, v, 1, 0): the translation of a 2D transform
// is in the third row. TEXCOORDINDEX picks the set.
TEST_F(FixedFunctionTexCoord, SetSelectionAndTwoComponentTransform) {
  struct V {
    float x, y, z;
    float u0, v0, u1, v1;
  };
  const V q[4] = {{-1, -1, -5, 0.75f, 0.75f, 0.25f, 0.25f}, {1, -1, -5, 0.75f, 0.75f, 0.25f, 0.25f},
                  {-1, 1, -5, 0.75f, 0.75f, 0.25f, 0.25f}, {1, 1, -5, 0.75f, 0.75f, 0.25f, 0.25f}};
  const DWORD fvf = D3DFVF_XYZ | D3DFVF_TEX2;
  rig.Clear(0);
  ASSERT_TRUE(rig.Draw(fvf, q, 4, true));
  ExpectQuadrants(kWhite, kWhite, kWhite, kWhite, "set 0");
  rig.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
  ASSERT_TRUE(rig.Draw(fvf, q, 4, true));
  ExpectQuadrants(kRed, kRed, kRed, kRed, "set 1");
  D3DMATRIX m = Identity();
  m._31 = 0.5f;  // u += 0.5
  rig.SetTransform(D3DTS_TEXTURE0, m);
  rig.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  ASSERT_TRUE(rig.Draw(fvf, q, 4, true));
  ExpectQuadrants(kGreen, kGreen, kGreen, kGreen, "set 1, shifted right");
}

// The reflection vector (non-local viewer: eye direction 0, 0, 1) picks cube faces by the
// normal; COUNT3 transforms the generated vector before the lookup.
TEST_F(FixedFunctionTexCoord, ReflectionVectorIntoACubeMap) {
  const uint32_t faces[6] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xffffffff, 0xff000000};
  enum { kPosX, kNegX, kPosY, kNegY, kPosZ, kNegZ };
  rig.SetCube1x1(0, faces);
  rig.SetRenderState(D3DRS_LOCALVIEWER, FALSE);
  rig.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  struct Case {
    float nx, ny, nz;
    int face;
    bool mirrorX;
  };
  // A normal tilted by 30 degrees reflects the eye ray by 60 degrees.
  const Case cases[] = {
      {0, 0, 1, kPosZ, false},         {0.5f, 0, 0.866f, kPosX, false}, {-0.5f, 0, 0.866f, kNegX, false},
      {0, 0.5f, 0.866f, kPosY, false}, {0, -0.5f, 0.866f, kNegY, false}, {0.5f, 0, 0.866f, kNegX, true},
  };
  for (const Case& c : cases) {
    if (c.mirrorX) {
      rig.SetTransform(D3DTS_TEXTURE0, Scaling(-1, 1, 1));
      rig.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    }
    struct V {
      float x, y, z, nx, ny, nz;
    };
    const V q[4] = {{-1, -1, -5, c.nx, c.ny, c.nz}, {1, -1, -5, c.nx, c.ny, c.nz},
                    {-1, 1, -5, c.nx, c.ny, c.nz}, {1, 1, -5, c.nx, c.ny, c.nz}};
    rig.Clear(0xff808080);
    ASSERT_TRUE(rig.Draw(D3DFVF_XYZ | D3DFVF_NORMAL, q, 4, true));
    EXPECT_TRUE(Is(rig.Pixel(16, 16), faces[c.face]))
        << "normal " << c.nx << "," << c.ny << "," << c.nz << (c.mirrorX ? " mirrored" : "");
  }
}

// Screen-space vertices: no texture transform even with COUNT2 set (the glow and screen-quad
// passes rely on it), no generation.
TEST_F(FixedFunctionTexCoord, ScreenSpaceCoordinatesAreUsedAsTheyAre) {
  struct V {
    float x, y, z, rhw, u, v;
  };
  const V q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {31.5f, -0.5f, 0.5f, 1, 1, 0},
                  {-0.5f, 31.5f, 0.5f, 1, 0, 1}, {31.5f, 31.5f, 0.5f, 1, 1, 1}};
  rig.SetTransform(D3DTS_TEXTURE0, Translation(0.5f, 0.5f, 0));
  rig.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  rig.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  rig.Clear(0);
  ASSERT_TRUE(rig.Draw(D3DFVF_XYZRHW | D3DFVF_TEX1, q, 4, true));
  rig.Save("ff_screen_quad");
  ExpectQuadrants(kRed, kGreen, kBlue, kWhite, "screen space");
}

}  // namespace
