// The register contract between the device and the shader stages it links.
//
// Every program the device draws with is a (vertex stage, pixel stage) pair. A vertex stage is
// either an engine vertex shader (CreateVertexShader) or the fixed-function vertex stage
// generated from the device state; a pixel stage is an engine pixel shader (CreatePixelShader)
// or the generated fixed-function texture stages. Any vertex stage links with any pixel stage
// because they all meet at the varyings declared below.
//
// Writing an engine vertex shader
// -------------------------------
// The text given to CreateVertexShader is GLSL 3.30 without a #version line; the device puts
// kUserVertexPrelude before it and kUserVertexEpilogue after it. The shader sees
//   v0 .. v15   vec4 inputs, filled from the streams as the vertex declaration says
//               (missing components read as 0, 0, 0, 1; D3DVSDT_D3DCOLOR reads as r, g, b, a
//               in 0..1 from the B, G, R, A bytes)
//   c[0..95]    the vertex shader constant registers (SetVertexShaderConstant); one register
//               file shared by all shaders, its values persist across shader changes
// and writes
//   oPos        clip-space position in Direct3D terms (z/w in 0..1, y up)
//   oD0, oD1    diffuse and specular colours (clamped to 0..1; default 0)
//   oT0 .. oT7  texture coordinates of stages 0..7 (default 0, 0, 0, 1)
//   oFog        fog factor, 1 = no fog, 0 = fog colour (clamped; default 1)
// in an ordinary main:
//   void main() { oPos = vec4(dot(v0, c[2]), dot(v0, c[3]), dot(v0, c[4]), dot(v0, c[5]));
//                 oD0 = v3; oT0 = v7; }
//
// Writing an engine pixel shader
// ------------------------------
// The text given to CreatePixelShader is GLSL 3.30 without a #version line, wrapped in
// kUserPixelPrelude / kUserPixelEpilogue. The shader sees
//   v0, v1      diffuse and specular colours from the vertex stage
//   T0 .. T7    texture coordinates of stages 0..7 (vec4)
//   c[0..7]     the pixel shader constant registers (SetPixelShaderConstant)
//   TEX2D(n, uv) / TEXCUBE(n, dir)   sample the 2D or cube texture bound to stage n (n a literal)
// and writes
//   oC0         the colour (clamped to 0..1 afterwards)
// for example
//   void main() { vec4 t0 = TEX2D(0, T0.xy); oC0 = t0 * v0; }
// A line "//def cN x y z w" (N a register number, four floats) anywhere in the text declares
// a constant that SetPixelShader loads into cN each time the shader is selected; a later
// SetPixelShaderConstant overrides it, as with the assembler's def instruction.
// Fog and the alpha test of the render states are applied after the shader (kPixelCommon's
// zrn_EmitPixel), and blending after that, as for the fixed-function stages.
//
// Conventions (the device handles these; shaders are written in Direct3D terms)
// ------------------------------------------------------------------------------
// - Depth: oPos.z/w is 0..1 as in Direct3D. zrn_EmitVertex() writes gl_Position.z = 2z - w,
//   and the viewport's MinZ..MaxZ become glDepthRange, so window depth equals Direct3D's.
// - Y and memory order: every render target (also the back buffer, an offscreen framebuffer)
//   holds its rows top row first, like Direct3D surfaces and like texture uploads, so texture
//   coordinate v = 0 is the top row everywhere and LockRect reads rows as Direct3D does. The
//   flip is gl_Position.y = -oPos.y in zrn_EmitVertex(); Present flips once more into the
//   window. gl_FragCoord.xy is therefore in Direct3D pixel coordinates (origin top left) plus
//   0.5. Because of the flip, Direct3D's clockwise front faces are GL's counter-clockwise
//   ones: the device maps D3DCULL_CCW to glCullFace(GL_BACK) with glFrontFace(GL_CCW).
// - Pixel centres: Direct3D 8 samples pixels at integer coordinates, GL at half-integers.
//   zrn_EmitVertex() moves every vertex by half a pixel right and down (zrn_PosAdjust), so a
//   screen-space vertex at (x, y) lands where Direct3D puts it (text drawn at x - 0.5 is
//   texel exact).
// - Screen-space (XYZRHW) vertices: the fixed-function vertex stage turns x, y (render-target
//   pixels) into oPos with zrn_Viewport: ndc.x = (x - X) / W * 2 - 1, ndc.y = 1 - (y - Y) / H * 2,
//   ndc.z = (z - MinZ) / (MaxZ - MinZ), oPos = ndc / rhw with oPos.w = 1 / rhw.
#pragma once

namespace d3dgl {

constexpr int kMaxVertexInputs = 16;          // v0 .. v15
constexpr int kVertexShaderConstants = 96;    // c0 .. c95
constexpr int kPixelShaderConstants = 8;      // c0 .. c7
constexpr int kMaxTextureStages = 8;
constexpr int kMaxTexCoords = 8;              // oT0 .. oT7

// Attribute locations of the fixed-function vertex elements (the Direct3D register of each
// element: D3DVSDE_*). The device binds FVF vertices to these; an engine shader's
// declaration binds its registers vN to location N.
constexpr int kAttribPosition = 0;     // float3 (XYZ) or float4 (XYZRHW: x, y, z, rhw)
constexpr int kAttribBlendWeight = 1;
constexpr int kAttribBlendIndices = 2;
constexpr int kAttribNormal = 3;
constexpr int kAttribPointSize = 4;
constexpr int kAttribDiffuse = 5;      // D3DCOLOR, read as normalized r, g, b, a
constexpr int kAttribSpecular = 6;     // D3DCOLOR
constexpr int kAttribTexCoord0 = 7;    // texture coordinate set i at location 7 + i (1..4 floats)
constexpr int kAttribPosition2 = 15;

// Texture units: a stage's 2D texture on unit `stage`, its cube texture on unit 8 + stage, so
// the 2D and the cube sampler of a stage never share a unit.
constexpr int kTextureUnit2D = 0;
constexpr int kTextureUnitCube = 8;

// Uniform block binding points. The device binds its buffers to 0..2 and, after linking a
// program, binds every block of these names it finds; the fixed-function generator owns the
// buffers of the blocks named in 3 and 4.
constexpr int kFrameBlockBinding = 0;          // "ZrnFrame": both stages
constexpr int kVertexConstantsBinding = 1;     // "ZrnVertexConstants": engine vertex shaders
constexpr int kPixelConstantsBinding = 2;      // "ZrnPixelConstants": engine pixel shaders
constexpr int kFixedVertexBinding = 3;         // "ZrnFixedVertex": fixed-function vertex stage
constexpr int kFixedPixelBinding = 4;          // "ZrnFixedPixel": fixed-function pixel stage
constexpr const char* kFrameBlockName = "ZrnFrame";
constexpr const char* kVertexConstantsBlockName = "ZrnVertexConstants";
constexpr const char* kPixelConstantsBlockName = "ZrnPixelConstants";
constexpr const char* kFixedVertexBlockName = "ZrnFixedVertex";
constexpr const char* kFixedPixelBlockName = "ZrnFixedPixel";

// Fog modes in ZrnFrame.zrn_Fog.x.
constexpr int kFogOff = 0;
constexpr int kFogVertex = 1;      // the vertex stage's factor (oFog / zrn_vFog)
constexpr int kFogTableExp = 2;    // per pixel from depth
constexpr int kFogTableExp2 = 3;
constexpr int kFogTableLinear = 4;

// The per-draw values the device keeps for every stage (std140; all vec4):
//   zrn_PosAdjust  (1/W, 1/H, 0, 0) of the viewport: the half-pixel move in clip units
//   zrn_Viewport   (X, Y, Width, Height) of the current viewport, in pixels
//   zrn_DepthRange (MinZ, MaxZ, render-target width, render-target height)
//   zrn_Fog        (mode, density, start, end)
//   zrn_FogColor   (r, g, b, 1 when table fog uses eye depth w else 0)
//   zrn_AlphaTest  (D3DCMPFUNC, or 0 when the test is off; reference 0..255; 0; 0)
constexpr const char* kFrameBlockGLSL = R"(
layout(std140) uniform ZrnFrame {
  vec4 zrn_PosAdjust;
  vec4 zrn_Viewport;
  vec4 zrn_DepthRange;
  vec4 zrn_Fog;
  vec4 zrn_FogColor;
  vec4 zrn_AlphaTest;
};
)";

// Vertex stage side of the contract: the outputs and zrn_EmitVertex(), which every vertex
// stage (engine or generated) calls last. Needs kFrameBlockGLSL before it.
constexpr const char* kVertexCommonGLSL = R"(
vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);
vec4 oD0 = vec4(0.0);
vec4 oD1 = vec4(0.0);
vec4 oT0 = vec4(0.0, 0.0, 0.0, 1.0);
vec4 oT1 = vec4(0.0, 0.0, 0.0, 1.0);
vec4 oT2 = vec4(0.0, 0.0, 0.0, 1.0);
vec4 oT3 = vec4(0.0, 0.0, 0.0, 1.0);
vec4 oT4 = vec4(0.0, 0.0, 0.0, 1.0);
vec4 oT5 = vec4(0.0, 0.0, 0.0, 1.0);
vec4 oT6 = vec4(0.0, 0.0, 0.0, 1.0);
vec4 oT7 = vec4(0.0, 0.0, 0.0, 1.0);
float oFog = 1.0;
out vec4 zrn_vD0;
out vec4 zrn_vD1;
out vec4 zrn_vT[8];
out float zrn_vFog;
void zrn_EmitVertex() {
  gl_Position = vec4(oPos.x + zrn_PosAdjust.x * oPos.w, -oPos.y + zrn_PosAdjust.y * oPos.w,
                     2.0 * oPos.z - oPos.w, oPos.w);
  zrn_vD0 = clamp(oD0, 0.0, 1.0);
  zrn_vD1 = clamp(oD1, 0.0, 1.0);
  zrn_vT[0] = oT0; zrn_vT[1] = oT1; zrn_vT[2] = oT2; zrn_vT[3] = oT3;
  zrn_vT[4] = oT4; zrn_vT[5] = oT5; zrn_vT[6] = oT6; zrn_vT[7] = oT7;
  zrn_vFog = clamp(oFog, 0.0, 1.0);
}
)";

// Pixel stage side: the inputs, the samplers of the stages and zrn_EmitPixel(colour), which
// applies fog and the alpha test and writes the colour. Every pixel stage calls it last.
// Needs kFrameBlockGLSL before it.
constexpr const char* kPixelCommonGLSL = R"(
in vec4 zrn_vD0;
in vec4 zrn_vD1;
in vec4 zrn_vT[8];
in float zrn_vFog;
uniform sampler2D zrn_Tex2D[8];
uniform samplerCube zrn_TexCube[8];
layout(location = 0) out vec4 zrn_FragColor;
float zrn_FogFactor() {
  int mode = int(zrn_Fog.x);
  if (mode == 1) return zrn_vFog;
  float d = zrn_FogColor.w > 0.5 ? 1.0 / gl_FragCoord.w : gl_FragCoord.z;
  if (mode == 2) return exp(-zrn_Fog.y * d);
  if (mode == 3) { float e = zrn_Fog.y * d; return exp(-e * e); }
  return (zrn_Fog.w - d) / (zrn_Fog.w - zrn_Fog.z);
}
void zrn_EmitPixel(vec4 colour) {
  colour = clamp(colour, 0.0, 1.0);
  if (zrn_Fog.x > 0.5)
    colour.rgb = mix(zrn_FogColor.rgb, colour.rgb, clamp(zrn_FogFactor(), 0.0, 1.0));
  int func = int(zrn_AlphaTest.x);
  if (func != 0 && func != 8) {
    float a = floor(colour.a * 255.0 + 0.5);
    float ref = zrn_AlphaTest.y;
    bool pass = (func == 2 && a < ref) || (func == 3 && a == ref) || (func == 4 && a <= ref) ||
                (func == 5 && a > ref) || (func == 6 && a != ref) || (func == 7 && a >= ref);
    if (!pass) discard;
  }
  zrn_FragColor = colour;
}
)";

// Wrapping of engine vertex shaders: prelude + text + epilogue.
constexpr const char* kUserVertexPrelude = R"(
layout(location = 0) in vec4 v0;
layout(location = 1) in vec4 v1;
layout(location = 2) in vec4 v2;
layout(location = 3) in vec4 v3;
layout(location = 4) in vec4 v4;
layout(location = 5) in vec4 v5;
layout(location = 6) in vec4 v6;
layout(location = 7) in vec4 v7;
layout(location = 8) in vec4 v8;
layout(location = 9) in vec4 v9;
layout(location = 10) in vec4 v10;
layout(location = 11) in vec4 v11;
layout(location = 12) in vec4 v12;
layout(location = 13) in vec4 v13;
layout(location = 14) in vec4 v14;
layout(location = 15) in vec4 v15;
layout(std140) uniform ZrnVertexConstants { vec4 c[96]; };
)";
constexpr const char* kUserVertexEpilogue = R"(
void main() { zrn_UserMain(); zrn_EmitVertex(); }
)";

// Wrapping of engine pixel shaders: prelude + text + epilogue.
constexpr const char* kUserPixelPrelude = R"(
layout(std140) uniform ZrnPixelConstants { vec4 zrn_PixelC[8]; };
#define c zrn_PixelC
#define v0 zrn_vD0
#define v1 zrn_vD1
#define T0 zrn_vT[0]
#define T1 zrn_vT[1]
#define T2 zrn_vT[2]
#define T3 zrn_vT[3]
#define T4 zrn_vT[4]
#define T5 zrn_vT[5]
#define T6 zrn_vT[6]
#define T7 zrn_vT[7]
#define TEX2D(n, uv) texture(zrn_Tex2D[n], (uv))
#define TEXCUBE(n, dir) texture(zrn_TexCube[n], (dir))
vec4 oC0 = vec4(0.0);
)";
constexpr const char* kUserPixelEpilogue = R"(
void main() { zrn_UserMain(); zrn_EmitPixel(oC0); }
)";

// The engine's main is renamed so the epilogue can call it: the device inserts
// "#define main zrn_UserMain" before the engine text and "#undef main" after it.
constexpr const char* kGLSLVersion = "#version 330 core\n";

}  // namespace d3dgl
