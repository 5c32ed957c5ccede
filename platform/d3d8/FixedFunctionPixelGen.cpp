// GLSL of the fixed-function pixel stage, generated from a FixedFunctionPixelKey: the texture
// stage cascade and the specular add, then the contract's shared epilogue (fog, alpha test).
#include "FixedFunctionGen.h"

#include <string>

#include "FixedFunctionUniforms.h"
#include "ShaderInterface.h"
#include "d3d8.h"

namespace d3dgl {
namespace {

// The expression of one argument: ".rgb" of a vec4 register for colour, ".a" for alpha.
std::string ArgExpr(uint8_t arg, int stage, bool alpha) {
  const char* reg = "current";
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: reg = "diffuse"; break;
    case D3DTA_CURRENT: reg = "current"; break;
    case D3DTA_TEXTURE: reg = nullptr; break;
    case D3DTA_TFACTOR: reg = "ffTextureFactor"; break;
    case D3DTA_SPECULAR: reg = "specular"; break;
    case D3DTA_TEMP: reg = "temp"; break;
    default: reg = "current"; break;
  }
  std::string r = reg ? reg : "tex" + std::to_string(stage);
  const bool replicate = alpha || (arg & D3DTA_ALPHAREPLICATE);
  std::string v = r + (replicate ? (alpha ? ".a" : ".aaa") : ".rgb");
  if (arg & D3DTA_COMPLEMENT) v = (alpha ? "(1.0 - " : "(vec3(1.0) - ") + v + ")";
  return v;
}

// The expression of an operation on the stage's arguments a0, a1, a2 (already declared).
std::string OpExpr(DWORD op, bool alpha, int stage) {
  const char* one = alpha ? "1.0" : "vec3(1.0)";
  const std::string texA = "tex" + std::to_string(stage) + ".a";
  switch (op) {
    case D3DTOP_SELECTARG1: return "a1";
    case D3DTOP_SELECTARG2: return "a2";
    case D3DTOP_MODULATE: return "a1 * a2";
    case D3DTOP_MODULATE2X: return "a1 * a2 * 2.0";
    case D3DTOP_MODULATE4X: return "a1 * a2 * 4.0";
    case D3DTOP_ADD: return "a1 + a2";
    case D3DTOP_ADDSIGNED: return "a1 + a2 - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(a1 + a2 - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return "a1 - a2";
    case D3DTOP_ADDSMOOTH: return std::string("a1 + a2 * (") + one + " - a1)";
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(a2, a1, diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(a2, a1, " + texA + ")";
    case D3DTOP_BLENDFACTORALPHA: return "mix(a2, a1, ffTextureFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(a2, a1, current.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return "a1 + a2 * (1.0 - " + texA + ")";
    case D3DTOP_MULTIPLYADD: return "a0 + a1 * a2";
    case D3DTOP_LERP: return "a0 * a1 + (" + std::string(one) + " - a0) * a2";
    default: return "a1";  // anything else is refused by the key builder
  }
}

}  // namespace

std::string GeneratePixelStage(const FixedFunctionPixelKey& key) {
  std::string s = kGLSLVersion;
  s += "// fixed-function pixel stage\n";
  s += kFrameBlockGLSL;
  s += kPixelCommonGLSL;
  s += kFixedPixelBlockGLSL;
  s += "void main() {\n";
  s += "  vec4 diffuse = zrn_vD0;\n  vec4 specular = zrn_vD1;\n";
  s += "  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n";

  for (int i = 0; i < key.stageCount; ++i) {
    const auto& st = key.stage[i];
    Append(s, "  {  // stage %d\n", i);
    if (PixelStageReadsTexture(st)) {
      if (st.texType == kTex2D)
        Append(s, "    vec4 tex%d = texture(zrn_Tex2D[%d], zrn_vT[%d].xy);\n", i, i, i);
      else if (st.texType == kTexCube)
        Append(s, "    vec4 tex%d = texture(zrn_TexCube[%d], zrn_vT[%d].xyz);\n", i, i, i);
      else
        Append(s, "    vec4 tex%d = vec4(1.0);\n", i);  // no texture bound
      if (st.texType != kTexNone && st.texOpaque) Append(s, "    tex%d.a = 1.0;\n", i);
    }
    // Colour.
    if (st.colorOp == D3DTOP_DOTPRODUCT3) {
      Append(s, "    vec3 a1 = %s, a2 = %s;\n", ArgExpr(st.colorArg[1], i, false).c_str(),
             ArgExpr(st.colorArg[2], i, false).c_str());
      s += "    vec4 r = vec4(clamp(4.0 * dot(a1 - 0.5, a2 - 0.5), 0.0, 1.0));\n";
    } else {
      s += "    vec4 r;\n    {\n";
      for (int a = 0; a < 3; ++a)
        if (TextureOpArgs(st.colorOp) & (1u << a))
          Append(s, "      vec3 a%d = %s;\n", a, ArgExpr(st.colorArg[a], i, false).c_str());
      Append(s, "      r.rgb = clamp(%s, 0.0, 1.0);\n    }\n", OpExpr(st.colorOp, false, i).c_str());
      // Alpha: DISABLE on an enabled colour stage keeps the current alpha.
      if (st.alphaOp == D3DTOP_DISABLE) {
        s += "    r.a = current.a;\n";
      } else if (st.alphaOp == D3DTOP_DOTPRODUCT3) {
        Append(s, "    r.a = clamp(4.0 * dot(%s - 0.5, %s - 0.5), 0.0, 1.0);\n",
               ArgExpr(st.alphaArg[1], i, false).c_str(), ArgExpr(st.alphaArg[2], i, false).c_str());
      } else {
        s += "    {\n";
        for (int a = 0; a < 3; ++a)
          if (TextureOpArgs(st.alphaOp) & (1u << a))
            Append(s, "      float a%d = %s;\n", a, ArgExpr(st.alphaArg[a], i, true).c_str());
        Append(s, "      r.a = clamp(%s, 0.0, 1.0);\n    }\n", OpExpr(st.alphaOp, true, i).c_str());
      }
    }
    Append(s, "    %s = r;\n  }\n", st.resultTemp ? "temp" : "current");
  }

  if (key.specularAdd) s += "  current.rgb += specular.rgb;\n";
  // Fog and the alpha test follow in zrn_EmitPixel, as after an engine pixel shader.
  s += "  zrn_EmitPixel(current);\n}\n";
  return s;
}

}  // namespace d3dgl
