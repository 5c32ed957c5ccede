/*
 * Reduces the device's render, stage and light state to two byte-packed keys that select the
 * generated GLSL. BuildVertexKey and BuildPixelKey start from a zeroed key and fill a field when
 * the current state makes it matter, because keys are compared and hashed as raw bytes. Values the
 * generators cannot handle are folded to ones they can. ActiveStages gives both keys the same
 * stage count, except that a user pixel shader makes the vertex key cover all eight stages. The
 * pixel generator also calls TextureOpArgs and PixelStageReadsTexture, so it reads the same
 * arguments that were filled here.
 */
#include "FixedFunctionKey.h"

#include <cstdio>

#include "DeviceState.h"

namespace d3dgl {
namespace {

// Operations the generated cascade implements; anything else draws as SELECTARG1.
bool SupportedOp(DWORD op) {
  // An operation added here also needs its GLSL in the pixel generator, whose OpExpr falls back to
  // a1.
  switch (op) {
    case D3DTOP_SELECTARG1:
    case D3DTOP_SELECTARG2:
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
    case D3DTOP_ADD:
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
    case D3DTOP_SUBTRACT:
    case D3DTOP_ADDSMOOTH:
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM:
    case D3DTOP_BLENDCURRENTALPHA:
    case D3DTOP_DOTPRODUCT3:
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP:
      return true;
    default:
      return false;
  }
}

uint8_t CheckedOp(DWORD op, int stage) {
  if (SupportedOp(op)) return uint8_t(op);
  // One flag per operation, shared by all stages and by colour and alpha, so the message names the
  // first stage that hit it. Values of 32 and up have no flag and are replaced silently.
  static bool warned[32];
  if (op < 32 && !warned[op]) {
    warned[op] = true;
    std::fprintf(stderr, "d3d8: texture operation %lu (stage %d) is not emulated; drawn as SELECTARG1\n",
                 (unsigned long)op, stage);
  }
  return D3DTOP_SELECTARG1;
}

uint8_t ArgByte(DWORD arg) {
  return uint8_t(arg & (D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE));
}

bool ReadsTexture(uint8_t op, const uint8_t args[3]) {
  // These two blend by the texture's alpha even when no argument selects the texture, and the
  // generated expression then needs texN declared.
  if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) return true;
  const unsigned used = TextureOpArgs(op);
  for (int a = 0; a < 3; ++a)
    if ((used & (1u << a)) && (args[a] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) return true;
  return false;
}

// Stages before the first COLOROP DISABLE.
int ActiveStages(const DeviceState& state) {
  int n = 0;
  while (n < kFixedFunctionStages && state.stageStates[n][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++n;
  return n;
}

// Each set has a two-bit size code starting at bit 16, and code 0 means two floats. For set 1 the
// shift is 18, so an fvf with only 0x00040000 set there gives code 1, which is three floats.
int TexSetSize(DWORD fvf, int set) {
  switch ((fvf >> (16 + set * 2)) & 3u) {
    case D3DFVF_TEXTUREFORMAT1: return 1;
    case D3DFVF_TEXTUREFORMAT3: return 3;
    case D3DFVF_TEXTUREFORMAT4: return 4;
    default: return 2;
  }
}

// A vertex colour the state asks for but the caller reports as absent falls back to the material.
uint8_t ColorSource(DWORD source, bool hasDiffuse, bool hasSpecular) {
  if (source == D3DMCS_COLOR1 && hasDiffuse) return kSourceColor1;
  if (source == D3DMCS_COLOR2 && hasSpecular) return kSourceColor2;
  return kSourceMaterial;
}

}  // namespace

// The masks read as 2 for arg1, 4 for arg2, 6 for both and 7 when arg0 joins them.
unsigned TextureOpArgs(DWORD op) {
  switch (op) {
    case D3DTOP_DISABLE: return 0u;
    case D3DTOP_SELECTARG1: return 2u;
    case D3DTOP_SELECTARG2: return 4u;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return 7u;
    default: return 6u;
  }
}

bool PixelStageReadsTexture(const FixedFunctionPixelKey::Stage& st) {
  if (ReadsTexture(st.colorOp, st.colorArg)) return true;
  // alphaOp 0 marks a DOTPRODUCT3 colour stage, which has no separate alpha operation and no alpha
  // arguments filled.
  return st.alphaOp != 0 && st.alphaOp != D3DTOP_DISABLE && ReadsTexture(st.alphaOp, st.alphaArg);
}

FixedFunctionVertexKey BuildVertexKey(const DeviceState& state, DWORD fvf) {
  FixedFunctionVertexKey k;
  std::memset(&k, 0, sizeof k);
  const DWORD* rs = state.renderStates;
  k.pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  k.hasNormal = (fvf & D3DFVF_NORMAL) && !k.pretransformed;
  k.hasDiffuse = (fvf & D3DFVF_DIFFUSE) != 0;
  k.hasSpecular = (fvf & D3DFVF_SPECULAR) != 0;
  int sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // The FVF count field can exceed eight; the clamp keeps texSetSize within bounds.
  if (sets > kFixedFunctionStages) sets = kFixedFunctionStages;
  k.texSetCount = uint8_t(sets);
  for (int t = 0; t < sets; ++t) k.texSetSize[t] = uint8_t(TexSetSize(fvf, t));

  k.stageCount = uint8_t(state.UsesFixedFunctionPixel() ? ActiveStages(state) : kFixedFunctionStages);
  bool reflection = false, normalGen = false;
  for (int s = 0; s < k.stageCount; ++s) {
    const DWORD index = state.stageStates[s][D3DTSS_TEXCOORDINDEX];
    auto& st = k.stage[s];
    const DWORD set = index & 0xffffu;
    // An out-of-range set becomes 8, which is not below any possible texSetCount, so the generator
    // takes it as a missing set instead of indexing texSetSize with it.
    st.texSet = uint8_t(set < DWORD(kFixedFunctionStages) ? set : kFixedFunctionStages);
    if (k.pretransformed) continue;  // screen-space coordinates are used as they are
    // The high word picks the generator and the low word the set: 0x00020001 means camera
    // position, and its set 1 is then cleared because a generated coordinate does not use it.
    const DWORD gen = index >> 16;
    st.texGen = uint8_t(gen <= DWORD(kTexGenCameraReflection) ? gen : DWORD(kTexGenPassThru));
    if (st.texGen != kTexGenPassThru) st.texSet = 0;
    reflection |= st.texGen == kTexGenCameraReflection;
    normalGen |= st.texGen == kTexGenCameraNormal || st.texGen == kTexGenCameraReflection;
    const DWORD count = state.stageStates[s][D3DTSS_TEXTURETRANSFORMFLAGS] & 0xffu;
    st.count = uint8_t(count <= D3DTTFF_COUNT4 ? count : 0);
  }
  if (k.pretransformed) return k;  // neither lit nor fogged by depth

  k.lighting = rs[D3DRS_LIGHTING] != FALSE;
  if (k.lighting) {
    // lightType has room for eight entries. FillVertexRecord applies the same limit and order, so
    // entry i here describes ffLights[i].
    k.lightCount = uint8_t(state.activeLightCount < kFixedFunctionLights ? state.activeLightCount : kFixedFunctionLights);
    for (int i = 0; i < k.lightCount; ++i) {
      const D3DLIGHTTYPE type = state.lights[state.activeLights[i]].Type;
      k.lightType[i] = uint8_t(type == D3DLIGHT_POINT || type == D3DLIGHT_SPOT ? type : D3DLIGHT_DIRECTIONAL);
    }
    k.specular = rs[D3DRS_SPECULARENABLE] != FALSE;
    const bool vertexColor = rs[D3DRS_COLORVERTEX] != FALSE;
    // A vertex colour counts as a source when COLORVERTEX is on and the FVF carries it.
    const bool d = vertexColor && k.hasDiffuse, sp = vertexColor && k.hasSpecular;
    k.diffuseSource = ColorSource(rs[D3DRS_DIFFUSEMATERIALSOURCE], d, sp);
    k.ambientSource = ColorSource(rs[D3DRS_AMBIENTMATERIALSOURCE], d, sp);
    k.emissiveSource = ColorSource(rs[D3DRS_EMISSIVEMATERIALSOURCE], d, sp);
    if (k.specular) k.specularSource = ColorSource(rs[D3DRS_SPECULARMATERIALSOURCE], d, sp);
  }
  // This is the condition under which the generator emits toEye; otherwise LOCALVIEWER would split
  // keys that draw alike.
  if ((k.lighting && k.specular && k.hasNormal) || reflection) k.localViewer = rs[D3DRS_LOCALVIEWER] != FALSE;
  if (k.hasNormal && (k.lighting || normalGen)) k.normalize = rs[D3DRS_NORMALIZENORMALS] != FALSE;

  // Vertex fog when fog is on and no table mode takes over.
  if (rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE && rs[D3DRS_FOGVERTEXMODE] <= D3DFOG_LINEAR) {
    // The mode can still be NONE here, in which case the range flag stays zero as well.
    k.fog = uint8_t(rs[D3DRS_FOGVERTEXMODE]);
    if (k.fog != kVertexFogNone) k.rangeFog = rs[D3DRS_RANGEFOGENABLE] != FALSE;
  }
  return k;
}

FixedFunctionPixelKey BuildPixelKey(const DeviceState& state) {
  FixedFunctionPixelKey k;
  std::memset(&k, 0, sizeof k);
  const int stages = ActiveStages(state);
  k.stageCount = uint8_t(stages);
  for (int s = 0; s < stages; ++s) {
    const DWORD* ts = state.stageStates[s];
    auto& st = k.stage[s];
    // The operation is replaced before its arguments are chosen, so the key holds the arguments of
    // the operation actually drawn.
    st.colorOp = CheckedOp(ts[D3DTSS_COLOROP], s);
    const DWORD colorArgs[3] = {ts[D3DTSS_COLORARG0], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2]};
    unsigned used = TextureOpArgs(st.colorOp);
    for (int a = 0; a < 3; ++a)
      if (used & (1u << a)) st.colorArg[a] = ArgByte(colorArgs[a]);
    // DOTPRODUCT3 writes all four channels; DISABLE keeps the current alpha.
    const DWORD alphaOp = ts[D3DTSS_ALPHAOP];
    if (st.colorOp == D3DTOP_DOTPRODUCT3) {
      // With alphaOp and alphaArg left zero, states that differ just in their ignored alpha
      // settings share a key.
      st.alphaOp = 0;
    } else if (alphaOp == D3DTOP_DISABLE) {
      st.alphaOp = D3DTOP_DISABLE;
    } else {
      st.alphaOp = CheckedOp(alphaOp, s);
      const DWORD alphaArgs[3] = {ts[D3DTSS_ALPHAARG0], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2]};
      used = TextureOpArgs(st.alphaOp);
      // Alpha arguments read alpha anyway: ALPHAREPLICATE changes nothing there.
      for (int a = 0; a < 3; ++a)
        if (used & (1u << a)) st.alphaArg[a] = uint8_t(ArgByte(alphaArgs[a]) & ~D3DTA_ALPHAREPLICATE);
    }
    st.resultTemp = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
    // Binding a different texture to a stage that does not sample it leaves the key unchanged.
    if (PixelStageReadsTexture(st)) {
      const StageTexture& tex = state.textures[s];
      st.texType = tex.kind == StageTexture::kTexture2D ? kTex2D : tex.kind == StageTexture::kCube ? kTexCube : kTexNone;
      st.texOpaque = st.texType != kTexNone && !tex.hasAlpha;
    }
  }
  k.specularAdd = state.renderStates[D3DRS_SPECULARENABLE] != FALSE;
  return k;
}

}  // namespace d3dgl
