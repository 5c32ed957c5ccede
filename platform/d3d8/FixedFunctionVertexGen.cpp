// GLSL of the fixed-function vertex stage, generated from a FixedFunctionVertexKey: FVF inputs,
// the world/view/projection transforms or the XYZRHW screen mapping, per-vertex lighting,
// texture coordinate generation and transforms, and the vertex fog factor.
#include <string>

#include "FixedFunctionGen.h"
#include "FixedFunctionUniforms.h"
#include "ShaderInterface.h"
#include "d3d8.h"

namespace d3dgl {
namespace {

const char* VecType(int n) {
  static const char* const kTypes[] = {"float", "float", "vec2", "vec3", "vec4"};
  return kTypes[n < 1 || n > 4 ? 2 : n];
}

// A texture coordinate set as the 4-vector a texture transform multiplies: the component after
// the last present one is 1, the rest 0 (so a 2D set's translation sits in the third row).
std::string ExpandedSet(int set, int size) {
  const std::string a = std::string("a_Tex") + std::to_string(set);
  switch (size) {
    case 1: return "vec4(" + a + ", 1.0, 0.0, 0.0)";
    case 3: return "vec4(" + a + ", 1.0)";
    case 4: return a;
    default: return "vec4(" + a + ", 1.0, 0.0)";
  }
}

// A set as it reaches the pixel stage untransformed: missing components 0, w = 1.
std::string RawSet(int set, int size) {
  const std::string a = std::string("a_Tex") + std::to_string(set);
  switch (size) {
    case 1: return "vec4(" + a + ", 0.0, 0.0, 1.0)";
    case 3: return "vec4(" + a + ", 1.0)";
    case 4: return a;
    default: return "vec4(" + a + ", 0.0, 1.0)";
  }
}

const char* SourceExpr(uint8_t source, const char* material) {
  switch (source) {
    case kSourceColor1: return "inDiffuse";
    case kSourceColor2: return "inSpecular";
    default: return material;
  }
}

void EmitLight(std::string& s, const FixedFunctionVertexKey& key, int i) {
  const int type = key.lightType[i];
  Append(s, "  {  // light %d\n", i);
  Append(s, "    const int i = %d;\n", i);
  if (type == D3DLIGHT_DIRECTIONAL) {
    s += "    vec3 L = normalize(-ffLights[i].direction.xyz);\n    float att = 1.0;\n";
  } else {
    s +=
        "    vec3 d = ffLights[i].position.xyz - eyePos.xyz;\n"
        "    float dist = length(d);\n"
        "    vec3 L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
        "    vec4 k = ffLights[i].attenuation;\n"
        "    float att = dist > k.w ? 0.0 : 1.0 / max(k.x + k.y * dist + k.z * dist * dist, 1e-20);\n";
    if (type == D3DLIGHT_SPOT) {
      s +=
          "    vec4 sp = ffLights[i].spot;\n"
          "    float rho = dot(normalize(ffLights[i].direction.xyz), -L);\n"
          "    float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 :\n"
          "        pow(clamp((rho - sp.y) / max(sp.x - sp.y, 1e-20), 0.0, 1.0), sp.z));\n"
          "    att *= spot;\n";
    }
  }
  s += "    ambientSum += att * ffLights[i].ambient.rgb;\n";
  if (key.hasNormal) {
    s += "    float nl = max(dot(N, L), 0.0);\n    diffuseSum += att * nl * ffLights[i].diffuse.rgb;\n";
    if (key.specular) {
      s +=
          "    vec3 H = normalize(toEye + L);\n"
          "    float nh = max(dot(N, H), 0.0);\n"
          "    float sf = nh > 0.0 ? pow(nh, ffMisc.x) : 0.0;\n"
          "    specularSum += att * sf * ffLights[i].specular.rgb;\n";
    }
  }
  s += "  }\n";
}

}  // namespace

std::string GenerateVertexStage(const FixedFunctionVertexKey& key) {
  std::string s = kGLSLVersion;
  s += "// fixed-function vertex stage\n";
  s += kFrameBlockGLSL;
  s += kVertexCommonGLSL;
  s += kFixedVertexBlockGLSL;

  // Inputs at the device's FVF attribute locations.
  Append(s, "layout(location = %d) in %s a_Position;\n", kAttribPosition, key.pretransformed ? "vec4" : "vec3");
  if (key.hasNormal) Append(s, "layout(location = %d) in vec3 a_Normal;\n", kAttribNormal);
  if (key.hasDiffuse) Append(s, "layout(location = %d) in vec4 a_Diffuse;\n", kAttribDiffuse);
  if (key.hasSpecular) Append(s, "layout(location = %d) in vec4 a_Specular;\n", kAttribSpecular);
  for (int t = 0; t < key.texSetCount; ++t)
    Append(s, "layout(location = %d) in %s a_Tex%d;\n", kAttribTexCoord0 + t, VecType(key.texSetSize[t]), t);

  s += "void main() {\n";
  // Vertex colours; an FVF without them reads opaque white diffuse and black specular.
  Append(s, "  vec4 inDiffuse = %s;\n", key.hasDiffuse ? "a_Diffuse" : "vec4(1.0)");
  Append(s, "  vec4 inSpecular = %s;\n", key.hasSpecular ? "a_Specular" : "vec4(0.0)");

  if (key.pretransformed) {
    // Screen-space vertices: x, y in render-target pixels, z the depth, w = 1/rhw.
    s +=
        "  vec4 p = a_Position;\n"
        "  float w = p.w != 0.0 ? 1.0 / p.w : 1.0;\n"
        "  vec2 ndc = vec2((p.x - zrn_Viewport.x) / zrn_Viewport.z * 2.0 - 1.0,\n"
        "                  1.0 - (p.y - zrn_Viewport.y) / zrn_Viewport.w * 2.0);\n"
        "  float zr = zrn_DepthRange.y - zrn_DepthRange.x;\n"
        "  float z = zr != 0.0 ? (p.z - zrn_DepthRange.x) / zr : p.z;\n"
        "  oPos = vec4(ndc * w, z * w, w);\n"
        "  oD0 = inDiffuse;\n  oD1 = inSpecular;\n";
    // Screen-space vertices are neither lit nor fogged by depth; their fog factor is the
    // specular alpha. Their texture coordinates are neither generated nor transformed.
    Append(s, "  oFog = %s;\n", key.hasSpecular ? "inSpecular.a" : "1.0");
    for (int i = 0; i < key.stageCount; ++i) {
      const auto& st = key.stage[i];
      if (st.texSet < key.texSetCount)
        Append(s, "  oT%d = %s;\n", i, RawSet(st.texSet, key.texSetSize[st.texSet]).c_str());
    }
  } else {
    s += "  vec4 eyePos = ffWorldView * vec4(a_Position, 1.0);\n";
    s += "  oPos = ffProjection * eyePos;\n";
    if (key.hasNormal) {
      s += "  vec3 N = mat3(ffNormalMatrix) * a_Normal;\n";
      if (key.normalize) s += "  N = dot(N, N) > 0.0 ? normalize(N) : N;\n";
    } else {
      s += "  vec3 N = vec3(0.0);\n";
    }
    const bool needsEye = (key.lighting && key.specular && key.hasNormal) || [&] {
      for (int i = 0; i < key.stageCount; ++i)
        if (key.stage[i].texGen == kTexGenCameraReflection) return true;
      return false;
    }();
    if (needsEye)
      Append(s, "  vec3 toEye = %s;\n", key.localViewer ? "normalize(-eyePos.xyz)" : "vec3(0.0, 0.0, 1.0)");

    if (key.lighting) {
      s += "  vec3 ambientSum = vec3(0.0), diffuseSum = vec3(0.0), specularSum = vec3(0.0);\n";
      for (int i = 0; i < key.lightCount; ++i) EmitLight(s, key, i);
      Append(s, "  vec4 Cd = %s;\n", SourceExpr(key.diffuseSource, "ffMatDiffuse"));
      Append(s, "  vec4 Ca = %s;\n", SourceExpr(key.ambientSource, "ffMatAmbient"));
      Append(s, "  vec4 Ce = %s;\n", SourceExpr(key.emissiveSource, "ffMatEmissive"));
      s += "  vec3 lit = Ce.rgb + Ca.rgb * (ffGlobalAmbient.rgb + ambientSum) + Cd.rgb * diffuseSum;\n";
      s += "  oD0 = vec4(lit, Cd.a);\n";
      if (key.specular) {
        Append(s, "  vec4 Cs = %s;\n", SourceExpr(key.specularSource, "ffMatSpecular"));
        s += "  oD1 = vec4(Cs.rgb * specularSum, Cs.a);\n";
      }
    } else {
      s += "  oD0 = inDiffuse;\n  oD1 = inSpecular;\n";
    }

    // Vertex fog factor from the camera-space depth (or distance), 1 = no fog; density,
    // start and end are the device's (zrn_Fog.yzw).
    if (key.fog != kVertexFogNone) {
      Append(s, "  float fogDist = %s;\n", key.rangeFog ? "length(eyePos.xyz)" : "abs(eyePos.z)");
      if (key.fog == kVertexFogExp)
        s += "  oFog = exp(-zrn_Fog.y * fogDist);\n";
      else if (key.fog == kVertexFogExp2)
        s += "  float fogd = zrn_Fog.y * fogDist;\n  oFog = exp(-fogd * fogd);\n";
      else
        s += "  oFog = zrn_Fog.w != zrn_Fog.z ? (zrn_Fog.w - fogDist) / (zrn_Fog.w - zrn_Fog.z) : 1.0;\n";
    }

    // Texture coordinates of each stage: a set of the vertex or a generated vector, then the
    // stage's texture matrix when its transform is on.
    for (int i = 0; i < key.stageCount; ++i) {
      const auto& st = key.stage[i];
      std::string src;
      switch (st.texGen) {
        case kTexGenCameraNormal: src = "vec4(N, 1.0)"; break;
        case kTexGenCameraPosition: src = "vec4(eyePos.xyz, 1.0)"; break;
        case kTexGenCameraReflection: src = "vec4(reflect(-toEye, N), 1.0)"; break;
        default:
          if (st.texSet >= key.texSetCount)
            src = "vec4(0.0, 0.0, 0.0, 1.0)";
          else
            src = st.count ? ExpandedSet(st.texSet, key.texSetSize[st.texSet]) : RawSet(st.texSet, key.texSetSize[st.texSet]);
          break;
      }
      if (st.count)
        Append(s, "  oT%d = ffTexture[%d] * %s;\n", i, i, src.c_str());
      else
        Append(s, "  oT%d = %s;\n", i, src.c_str());
    }
  }
  s += "  zrn_EmitVertex();\n}\n";
  return s;
}

}  // namespace d3dgl
