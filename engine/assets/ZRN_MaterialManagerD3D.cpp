/*
 * Keeps a fixed-size list of materials, found by name, and turns each material's current key
 * values into the texture stages, blend, light colours and shader handles it is drawn with.
 * CompileAllMaterials chooses for each listed material between the plain compiler and the caustics
 * compiler. Both start from a zeroed local record filled by StartCompile, run numbered steps in
 * which a later step may overwrite stages of an earlier one, and hand the result over with
 * CompileShader. Compiling reads only the current values, so a material edited afterwards keeps
 * its old passes until it is compiled again.
 */
#include "ZRN_MaterialManagerD3D.h"

#include <cstring>
#include <strings.h>

#include "ZRN_LogFile.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_SimpleObject.h"

namespace {

using FRAME = MaterialD3D::FRAME;
using STAGE = MaterialD3D::STAGE;
using PASS = MaterialD3D::PASS;
using COMPILED_SHADER = MaterialD3D::COMPILED_SHADER;

// ---- writing stage records -----------------------------------------------------------------

void Color(STAGE& s, DWORD op, DWORD arg1, DWORD arg2 = 0, DWORD arg0 = 0)
{
  // arg0 is the third operand, which LERP and MULTIPLYADD read: MULTIPLYADD gives arg0 + arg1 x
  // arg2. It stands last in the parameter list so that operations with one or two operands can
  // leave it out. The alpha half, the result register and the slot are not touched.
  s.colorOp = op;
  s.colorArg1 = arg1;
  s.colorArg2 = arg2;
  s.colorArg0 = arg0;
}

void Alpha(STAGE& s, DWORD op, DWORD arg1 = 0, DWORD arg2 = 0, DWORD arg0 = 0)
{
  s.alphaOp = op;
  s.alphaArg1 = arg1;
  s.alphaArg2 = arg2;
  s.alphaArg0 = arg0;
}

void AlphaOff(STAGE& s) { Alpha(s, D3DTOP_DISABLE); }

// A whole stage: colour op(arg1, arg2; arg0) / alpha DISABLE -> result, slot.
void Stage(STAGE& s, DWORD op, DWORD arg1, DWORD arg2, DWORD arg0, DWORD result, int slot)
{
  // Clears the whole record, so a later step that calls Stage on the same index fully replaces the
  // earlier one, alpha included. An alpha operation therefore has to be set after this call, never
  // before it.
  std::memset(&s, 0, sizeof(s));
  Color(s, op, arg1, arg2, arg0);
  AlphaOff(s);
  s.resultArg = result;
  s.slot = slot;
}

// SELECTARG1(CURRENT) / MODULATE(TEXTURE, DIFFUSE) -> CURRENT on the opacity map: the map's
// alpha times the diffuse alpha gives the surface alpha.
void OpacityStage(STAGE& s)
{
  // The colour passes through unchanged, so this stage can be put behind finished colour stages.
  // The diffuse alpha it multiplies by is the key's opacity, which StartCompile puts into the
  // Direct3D material.
  Stage(s, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0, 0, D3DTA_CURRENT, MaterialD3D::SLOT_OPACITY);
  Alpha(s, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
}

// The colour operation chosen by the texture blend bits for a stage that combines its
// texture with CURRENT; true for LERP, ADD and SUBTRACT, false for the MODULATE default.
bool TexBlendColor(STAGE& s, unsigned long settings)
{
  // The bits are tested in a fixed order and the first one set wins: settings 0x600 hold both LERP
  // and ADD and give LERP. Only the colour half of the stage is written.
  if (settings & MaterialD3D::TEXBLEND_LERP)
    Color(s, D3DTOP_LERP, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_TEXTURE);
  else if (settings & MaterialD3D::TEXBLEND_ADD)
    Color(s, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT);
  else if (settings & MaterialD3D::TEXBLEND_SUBTRACT)
    Color(s, D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_CURRENT);
  else {
    Color(s, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    return false;
  }
  return true;
}

// A stage that blends its slot onto CURRENT by the texture blend bits, alpha DISABLE.
void TexBlendStage(STAGE& s, unsigned long settings, int slot)
{
  // The stage may still hold what an earlier step wrote, and TexBlendColor sets the colour half
  // alone, so the record is cleared first.
  std::memset(&s, 0, sizeof(s));
  TexBlendColor(s, settings);
  AlphaOff(s);
  s.resultArg = D3DTA_CURRENT;
  s.slot = slot;
}

D3DCOLORVALUE Rgba(const float* rgb, float a, float scale = 1.0f)
{
  // The scale applies to the three colours and not to alpha: (0.8, 0.4, 0.2) with alpha 1 and
  // scale 0.5 gives (0.4, 0.2, 0.1) with alpha 1.
  D3DCOLORVALUE c;
  c.r = rgb[0] * scale;
  c.g = rgb[1] * scale;
  c.b = rgb[2] * scale;
  c.a = a;
  return c;
}

const float kBlack[3] = {0.0f, 0.0f, 0.0f};

// ---- the common start of both compilers ----------------------------------------------------

// One pass of one stage, the material's blend (when enabled), the texture factor and the
// Direct3D material from the current values; everything else zero.
void StartCompile(MaterialD3D& m, COMPILED_SHADER& cs, DWORD textureFactor, bool caustic)
{
  // Zero has a meaning in most fields: null shader pointers select fixed-function processing and
  // blend enable 0 is opaque. A zeroed stage slot, however, is slot 0, the base texture, and not
  // "none", which is -1.
  std::memset(&cs, 0, sizeof(cs));
  cs.numPasses = 1;
  PASS& p = cs.passes[0];
  p.numStages = 1;
  // A disabled blend is not copied, so an opaque pass has all blend fields zero whatever types and
  // factors the material still stores.
  const MaterialD3D::BLEND blend = m.GetBlend();
  if (blend.enable)
    p.blend = blend;
  p.textureFactor = textureFactor;
  const FRAME& c = m.GetCurValues();
  p.material.Diffuse = Rgba(c.diffuse, c.opacity);
  // In a caustic compile the texture factor already carries the ambient and emissive terms.
  // Emissive is therefore black there, and ambient too for an opaque material; a blended one keeps
  // its ambient.
  p.material.Ambient = Rgba(!caustic || blend.enable ? c.ambient : kBlack, 1.0f);
  p.material.Specular = Rgba(c.specular, 1.0f);
  p.material.Emissive = Rgba(caustic ? kBlack : c.emissive, 1.0f);
  p.material.Power = c.power;
}

// 0xFF000000 | R << 16 | G << 8 | B of (caustic colour x ambient + emissive) x 255.
DWORD CausticFactor(const FRAME& c, const float* caustic)
{
  DWORD factor = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    // The conversion truncates. Caustic 0.5, ambient 0.8 and emissive 0.1 give 0.5 x 255 = 127.5,
    // stored as 127 (0x7F); the same values in all three channels make the factor 0xFF7F7F7F.
    const int v = (int)((caustic[i] * c.ambient[i] + c.emissive[i]) * 255.0f);
    factor |= (DWORD)(v & 0xFF) << (16 - 8 * i);
  }
  return factor;
}

// The cast is unchecked, so the renderer passed to the compilers must really be a RenderD3D.
DWORD* VS(Render3D* render, int index) { return static_cast<RenderD3D*>(render)->GetVShaderHandle(index); }
DWORD* PS(Render3D* render, int index) { return static_cast<RenderD3D*>(render)->GetPShaderHandle(index); }

bool HasBumpMap(const FRAME& c, Render3D* render, int level)
{
  // All three must hold: a capability level of at least 2, a normal map in the current values, and
  // bump mapping switched on in the renderer.
  return level >= 2 && c.textures[MaterialD3D::SLOT_BUMP] && render->GetBumpType() != 0;
}

} // namespace

// ---- the list ------------------------------------------------------------------------------

MaterialManagerD3D::MaterialManagerD3D() : m_nCount(0) { std::memset(m_Entries, 0, sizeof(m_Entries)); }

// Listed materials are not deleted with the list; an owner that wants that calls
// RemoveAllMaterials with a non-zero argument first.
MaterialManagerD3D::~MaterialManagerD3D() {}

// Returns the material that is listed under the name, which need not be the one passed in. When
// duplicates are not allowed and the name is taken, the earlier material comes back and the new
// one stays unlisted, still the caller's to delete. Null means a null argument or a full table.
MaterialD3D* MaterialManagerD3D::AddMaterial(MaterialD3D* material, int allowDuplicate)
{
  if (!material)
    return nullptr;
  if (!allowDuplicate)
    if (MaterialD3D* existing = GetMaterial(material->GetName()))
      return existing;
  if (m_nCount >= MAX_MATERIALS) {
    ZRN_LOG_ERROR(LOG_MODEL, "Material table is full (%d materials); %s is not listed", MAX_MATERIALS,
                  material->GetName());
    return nullptr;
  }
  ENTRY& e = m_Entries[m_nCount++];
  e.material = material;
  // The entry keeps its own copy of the name, and lookups compare against that copy. Renaming a
  // material after it was added does not change the name it is found by.
  std::memset(e.name, 0, sizeof(e.name));
  SimpleObject::CopyName(e.name, material->GetName());
  return material;
}

// Takes the entry out of the list without deleting the material. The entry is looked up by the
// material's name.
bool MaterialManagerD3D::RemoveMaterial(MaterialD3D* material)
{
  if (!material)
    return false;
  int index = -1;
  if (!GetMaterial(material->GetName(), &index))
    return false;
  // Closes the gap and keeps the order, so indices above the removed one drop by one. With 5
  // entries and index 1, 5 - 1 - 1 = 3 entries move down; for the last entry the size is 0. The
  // ranges overlap, which needs memmove rather than memcpy.
  std::memmove(&m_Entries[index], &m_Entries[index + 1], sizeof(ENTRY) * (m_nCount - index - 1));
  --m_nCount;
  std::memset(&m_Entries[m_nCount], 0, sizeof(ENTRY));
  return true;
}

// With a zero argument the materials live on with their owners and only the count is reset; old
// entries stay in the array but no loop reaches them.
void MaterialManagerD3D::RemoveAllMaterials(int deleteMaterials)
{
  if (deleteMaterials)
    for (int i = 0; i < m_nCount; ++i) {
      delete m_Entries[i].material;
      m_Entries[i].material = nullptr;
    }
  m_nCount = 0;
}

MaterialD3D* MaterialManagerD3D::GetMaterial(char* name, int* index)
{
  // Set before the name is checked, so the caller reads -1 after every failed lookup, a null name
  // included.
  if (index)
    *index = -1;
  if (!name)
    return nullptr;
  // Names compare without regard to case, and the first match wins. Where duplicates were allowed,
  // later entries of the same name are not reachable this way.
  for (int i = 0; i < m_nCount; ++i)
    if (strcasecmp(m_Entries[i].name, name) == 0) {
      if (index)
        *index = i;
      return m_Entries[i].material;
    }
  return nullptr;
}

// Compares pointers rather than names, so it tells apart materials that share a name.
int MaterialManagerD3D::FindMatIdx(MaterialD3D* material)
{
  for (int i = 0; i < m_nCount; ++i)
    if (m_Entries[i].material == material)
      return i;
  return -1;
}

void MaterialManagerD3D::Update()
{
  for (int i = 0; i < m_nCount; ++i)
    m_Entries[i].material->Update();
}

void MaterialManagerD3D::Render()
{
  for (int i = 0; i < m_nCount; ++i)
    m_Entries[i].material->Render(0, nullptr, 1.0f);
}

// ---- compiling -----------------------------------------------------------------------------

int MaterialManagerD3D::CompileMaterial(MaterialD3D* material, Render3D* render, int level)
{
  // Null arguments leave the material's compiled passes as they were and return 0, the same value
  // as a finished compile.
  if (!material || !render)
    return 0;
  MaterialD3D& m = *material;
  const FRAME& c = m.GetCurValues();
  TextureD3D* const base = c.textures[MaterialD3D::SLOT_BASE];
  TextureD3D* const opacity = c.textures[MaterialD3D::SLOT_OPACITY];
  TextureD3D* const environment = c.textures[MaterialD3D::SLOT_ENVIRONMENT];
  const bool tween = m.GetTweenFlag() != 0;
  const unsigned long settings = m.GetSettings();

  COMPILED_SHADER cs;
  // A mid grey, 128 of 255 in each channel. Among the stages built here, only the LERP choice of
  // TexBlendColor reads it.
  StartCompile(m, cs, 0x80808080u, false);
  PASS& p = cs.passes[0];
  STAGE* st = p.stages;

  // 1. Bump mapping: the pixel shaders combine the base (stage 0) and the normal map
  //    (stage 1); passes 1 and 2 hold the shaders of the renderer's per-light passes.
  if (HasBumpMap(c, render, level)) {
    m.SetBumpFlag(1);
    // Other levels, or a material without a base texture, fall through to the ordinary stages
    // below.
    if ((level == 2 || level == 3) && base) {
      p.numStages = 2;
      // Only the slots are filled in; the operations stay zero because the pixel shader does the
      // combining.
      st[0].slot = MaterialD3D::SLOT_BASE;
      st[1].slot = MaterialD3D::SLOT_BUMP;
      if (tween) {
        p.vertexShader = VS(render, RenderD3D::VS_DOT3_DIR4_ANIM);
        p.pixelShader = PS(render, RenderD3D::PS_BUMP_DIFF_SPEC);
      } else {
        p.vertexShader = VS(render, RenderD3D::VS_DOT3_DIRECTIONAL4);
        p.pixelShader = PS(render, RenderD3D::PS_BUMP_DIFF);
        // numPasses stays 1. Passes 1 and 2 hold no stages or material, just handles to be fetched
        // with GetVShader and GetPShader.
        cs.passes[1].vertexShader = VS(render, RenderD3D::VS_DOT3_POINTLIGHT);
        cs.passes[1].pixelShader = PS(render, RenderD3D::PS_BUMP_DIFF);
        cs.passes[2].vertexShader = VS(render, RenderD3D::VS_PP_ATTN);
        cs.passes[2].pixelShader = PS(render, RenderD3D::PS_PP_ATTN);
      }
      m.CompileShader(cs);
      return 0;
    }
  }

  // 2. Base texture and opacity map.
  int env = -1;
  if (base) {
    Stage(st[0], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
    // When both slots hold the same texture object, its alpha can be read in stage 0 along with
    // its colour. A separate opacity map needs a stage of its own.
    if (opacity == base) {
      Alpha(st[0], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    } else if (opacity) {
      OpacityStage(st[1]);
      p.numStages = 2;
    }
  } else {
    // Without a base texture the surface shows its lit diffuse colour alone, and an opacity map is
    // ignored.
    Stage(st[0], D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, 0, D3DTA_CURRENT, -1);
  }

  // 3. Environment map.
  if (environment) {
    st[0].colorArg1 = D3DTA_TEXTURE;
    // Step 2 may have put the base alpha on this stage. It is cleared so that each branch below
    // decides which stage produces the surface alpha.
    AlphaOff(st[0]);
    if (!base) {
      Color(st[0], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      st[0].slot = MaterialD3D::SLOT_ENVIRONMENT;
      // env is the index of the stage that holds the environment map. Step 5 uses it to choose the
      // matching tween shader.
      env = 0;
    } else if (settings & MaterialD3D::ENV_BLENDED) {
      // The base is taken unlit, the map is blended onto it, and stage 2 multiplies by the diffuse
      // light last, so the light falls on both textures.
      Color(st[0], D3DTOP_SELECTARG1, D3DTA_TEXTURE);
      st[0].slot = MaterialD3D::SLOT_BASE;
      TexBlendStage(st[1], settings, MaterialD3D::SLOT_ENVIRONMENT);
      Stage(st[2], D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE, 0, D3DTA_CURRENT, -1);
      const bool blendOp = (settings & (MaterialD3D::TEXBLEND_LERP | MaterialD3D::TEXBLEND_ADD |
                                        MaterialD3D::TEXBLEND_SUBTRACT)) != 0;
      // Only the default MODULATE blend writes alpha here, and only without the NO_ENV_ALPHA bit.
      // Settings 0x8 qualify; 0x208 (LERP) and 0x1008 do not. A separate opacity map is then read
      // in stage 2, otherwise the environment map's own alpha is used.
      if (!blendOp && !(settings & MaterialD3D::TEXBLEND_NO_ENV_ALPHA)) {
        if (opacity && opacity != base) {
          Alpha(st[1], D3DTOP_SELECTARG1, D3DTA_CURRENT);
          Alpha(st[2], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
          st[2].slot = MaterialD3D::SLOT_OPACITY;
        } else {
          Alpha(st[1], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        }
      }
      p.numStages = 3;
      env = 1;
    } else {
      Color(st[0], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      st[0].slot = MaterialD3D::SLOT_BASE;
      // The map is added after lighting, so it stays visible on unlit faces: base 0.5 x diffuse
      // 0.8 + map 0.3 = 0.7. Alpha is passed through, so what stage 0 produced survives.
      Stage(st[1], D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, 0, D3DTA_CURRENT, MaterialD3D::SLOT_ENVIRONMENT);
      Alpha(st[1], D3DTOP_SELECTARG1, D3DTA_CURRENT);
      p.numStages = 2;
      env = 1;
      if (opacity && opacity != base) {
        OpacityStage(st[2]);
        p.numStages = 3;
      } else {
        Alpha(st[0], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      }
    }
  }

  // 4. Second texture, combined with the base by the texture blend bits; lit afterwards.
  if (c.textures[MaterialD3D::SLOT_SECOND]) {
    // Stages 0 to 2 are replaced outright, so a second texture displaces the environment and
    // opacity stages of steps 2 and 3. This step has to stay after them.
    Stage(st[0], D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
    TexBlendStage(st[1], settings, MaterialD3D::SLOT_SECOND);
    Stage(st[2], D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE, 0, D3DTA_CURRENT, -1);
    p.numStages = 3;
  }

  // 5. Vertex shader.
  if (!tween)
    p.vertexShader = VS(render, RenderD3D::VS_SUNLIGHT_BASIC);
  else if (env == 0)
    p.vertexShader = VS(render, RenderD3D::VS_TWEEN_ENVMAP_S0);
  else if (env == 1)
    p.vertexShader = VS(render, RenderD3D::VS_TWEEN_ENVMAP_S1);
  else
    p.vertexShader = VS(render, RenderD3D::VS_TWEEN_BASIC);

  m.CompileShader(cs);
  return 0;
}

int MaterialManagerD3D::CompileMaterialCaustics(MaterialD3D* material, float* const causticColor, Render3D* render,
                                                int level)
{
  if (!material || !causticColor || !render)
    return 0;
  MaterialD3D& m = *material;
  const FRAME& c = m.GetCurValues();
  TextureD3D* const base = c.textures[MaterialD3D::SLOT_BASE];
  TextureD3D* const opacity = c.textures[MaterialD3D::SLOT_OPACITY];
  TextureD3D* const environment = c.textures[MaterialD3D::SLOT_ENVIRONMENT];
  const bool tween = m.GetTweenFlag() != 0;
  const unsigned long settings = m.GetSettings();
  // These two values choose how the caustic light is brought in when there is a base texture: in
  // one pass with MULTIPLYADD, in one pass through scaled material colours (mode 1), or with a
  // second additive pass.
  const bool multiplyAdd = render->HasDeviceCap(RenderD3D::CAP_MULTIPLYADD);
  const int causticsMode = render->GetUseCaustics();

  COMPILED_SHADER cs;
  StartCompile(m, cs, CausticFactor(c, causticColor), true);
  PASS& p = cs.passes[0];
  STAGE* st = p.stages;

  // 1. The texture factor carries the caustic light: base x diffuse + caustic into TEMP.
  if (Render3D::m_RenderType >= 0)
    Stage(st[0], D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_TEMP,
          MaterialD3D::SLOT_BASE);

  // 2. Bump mapping through DOT3 stages.
  if (HasBumpMap(c, render, level)) {
    m.SetBumpFlag(1);
    if ((level == 2 || level == 3) && base) {
      Stage(st[0], D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BUMP);
      // Ground that receives shadows gets one more multiply between DOT3 and the caustic add. It
      // darkens only the DOT3 light, since the texture factor is added after it. Stages with slot
      // -1 read a texture that is not one of the material's.
      if (render->GetUseShadows() != 0 && m.IsSetAsGround()) {
        Stage(st[1], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, 0, D3DTA_CURRENT, -1);
        Stage(st[2], D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_CURRENT, -1);
        Stage(st[3], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
        p.numStages = 4;
        p.vertexShader = VS(render, RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS_SHADOW);
      } else {
        Stage(st[1], D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_CURRENT, -1);
        Stage(st[2], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
        p.numStages = 3;
        p.vertexShader = VS(render, tween ? RenderD3D::VS_DOT3_DIR_CAUSTICS_ANIM
                                          : RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS);
      }
      m.CompileShader(cs);
      return 0;
    }
  }

  // 3. Base texture lit by diffuse plus caustic light.
  st[1].slot = -1;
  if (!base) {
    // Stage 0 left its sum in TEMP, but the pixel takes its colour from CURRENT, so this stage
    // moves it over.
    Stage(st[1], D3DTOP_SELECTARG1, D3DTA_TEMP, 0, 0, D3DTA_CURRENT, -1);
    p.numStages = 2;
  } else if (multiplyAdd) {
    // Replaces the TEMP version of stage 0: the sum goes to CURRENT, where stage 1 multiplies it
    // by the base texture.
    Stage(st[0], D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_CURRENT,
          MaterialD3D::SLOT_BASE);
    Stage(st[1], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
    p.numStages = 2;
    if (opacity && opacity != base) {
      OpacityStage(st[2]);
      p.numStages = 3;
    } else {
      Alpha(st[1], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    }
  } else if (causticsMode == 1) {
    Stage(st[0], D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
    Stage(st[1], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
    p.numStages = 2;
    // The halved diffuse makes up for MODULATE2X in stage 0: 0.8 x 0.5 x 2 = 0.8. No stage of this
    // branch reads the texture factor, so ambient and emissive go back into the material in place
    // of what StartCompile set. Alpha is 1, not the key's opacity.
    p.material.Diffuse = Rgba(c.diffuse, 1.0f, 0.5f);
    p.material.Ambient = Rgba(c.ambient, 1.0f, 0.66f);
    p.material.Specular = Rgba(c.specular, 1.0f);
    p.material.Emissive = Rgba(c.emissive, 1.0f, 0.5f);
  } else {
    const bool addSigned = render->HasDeviceCap(RenderD3D::CAP_ADDSIGNED);
    Stage(st[0], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
    Stage(st[1], addSigned ? D3DTOP_MODULATE : D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, 0, D3DTA_CURRENT,
          MaterialD3D::SLOT_BASE);
    p.numStages = 2;
    // A second, additive pass brings the ambient and emissive light.
    PASS& add = cs.passes[1];
    cs.numPasses = 2;
    add.numStages = 1;
    // ONE and ONE sum this pass onto the first: 0.4 already drawn plus 0.2 here gives 0.6.
    add.blend.enable = 1;
    add.blend.type = MaterialD3D::BLEND_TYPE_BLENDED;
    add.blend.srcBlend = D3DBLEND_ONE;
    add.blend.destBlend = D3DBLEND_ONE;
    add.blend.blendOp = D3DBLENDOP_ADD;
    Stage(add.stages[0], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
    add.textureFactor = p.textureFactor;
    // Diffuse and specular are black because the first pass has already drawn them; otherwise that
    // light would count twice.
    add.material.Diffuse = Rgba(kBlack, 1.0f);
    add.material.Ambient = Rgba(c.ambient, 1.0f);
    add.material.Specular = Rgba(kBlack, 1.0f);
    add.material.Emissive = Rgba(c.emissive, 1.0f);
  }

  // 4. Environment map or second texture after the caustic term (pass 0 in every case).
  int env = -1;
  if (Render3D::m_RenderType > 0) {
    // The stage count stays at the 2 that step 3 set for a material without a base texture.
    if (environment && !base) {
      Stage(st[1], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, 0, D3DTA_CURRENT, MaterialD3D::SLOT_ENVIRONMENT);
      env = 1;
    } else if (environment && (settings & MaterialD3D::ENV_BLENDED)) {
      Stage(st[1], D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
      TexBlendStage(st[2], settings, MaterialD3D::SLOT_ENVIRONMENT);
      Stage(st[3], D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEMP, 0, D3DTA_CURRENT, -1);
      p.numStages = 4;
      env = 2;
    } else if (environment) {
      Stage(st[1], D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
      Stage(st[2], D3DTOP_SELECTARG1, D3DTA_CURRENT, 0, 0, D3DTA_CURRENT, MaterialD3D::SLOT_ENVIRONMENT);
      Alpha(st[2], D3DTOP_SELECTARG1, D3DTA_CURRENT);
      p.numStages = 3;
      env = 2;
      if (opacity && opacity != base) {
        OpacityStage(st[3]);
        p.numStages = 4;
      } else {
        Alpha(st[1], D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      }
    }
    // Comes after the environment branches and overwrites stages 1 to 3, so a second texture takes
    // precedence over an environment map and a separate opacity map.
    if (c.textures[MaterialD3D::SLOT_SECOND]) {
      Stage(st[1], D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, 0, D3DTA_CURRENT, MaterialD3D::SLOT_BASE);
      TexBlendStage(st[2], settings, MaterialD3D::SLOT_SECOND);
      Stage(st[3], D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEMP, 0, D3DTA_CURRENT, -1);
      p.numStages = 4;
    }
  }

  // 5. Vertex shader.
  if (!p.vertexShader) {
    // The first match wins, so the order matters: environment shaders come before the general
    // tween and sunlight ones. A material that matches no branch, such as an untweened one at
    // level 1, keeps a null handle and uses fixed-function vertex processing.
    if (tween && env == 1)
      p.vertexShader = VS(render, RenderD3D::VS_TWEEN_ENVMAP_S1);
    else if (tween && env == 2)
      p.vertexShader = VS(render, RenderD3D::VS_TWEEN_ENVMAP_S2);
    else if (tween && (multiplyAdd || causticsMode < 2))
      p.vertexShader = VS(render, RenderD3D::VS_TWEEN_CAUSTICS);
    else if (Render3D::m_RenderType >= 2 && !m.IsSetAsBackground())
      p.vertexShader = VS(render, RenderD3D::VS_SUNLIGHT_CAUSTICS);
    else if (!multiplyAdd && causticsMode > 1 && tween) {
      // The two-pass case: the first pass draws the tweened surface and the additive pass takes
      // the caustics shader, so both passes need a handle.
      p.vertexShader = VS(render, RenderD3D::VS_TWEEN_BASIC);
      cs.passes[1].vertexShader = VS(render, RenderD3D::VS_TWEEN_CAUSTICS);
    }
  }

  m.CompileShader(cs);
  return 0;
}

int MaterialManagerD3D::CompileAllMaterials(Render3D* render)
{
  if (!render)
    return 0;
  const int level = Render3D::m_RenderType;
  int failed = 0;
  // Caustics need both a positive caustics setting and render mode 1; otherwise every material
  // takes the plain compiler.
  if (render->GetUseCaustics() <= 0 || render->GetRenderMode() != 1) {
    for (int i = 0; i < m_nCount; ++i)
      if (CompileMaterial(m_Entries[i].material, render, level) != 0)
        ++failed;
    return failed;
  }
  float ambient[3] = {0.0f, 0.0f, 0.0f};
  // The renderer's ambient light serves as the caustic colour, which CausticFactor multiplies by
  // each material's ambient.
  render->GetAmbient(ambient[0], ambient[1], ambient[2]);
  for (int i = 0; i < m_nCount; ++i) {
    MaterialD3D* m = m_Entries[i].material;
    // Below level 2 a blended material is marked to go without caustics. The bit is stored in the
    // material's settings and nothing in this function clears it, so it still counts on the next
    // compile.
    if (level < 2 && m->GetBlend().enable)
      m->AddSetting(MaterialD3D::NO_CAUSTICS_BLENDED);
    // Either bit sends the material to the plain compiler, so caustic and plain materials can
    // stand side by side in the list.
    const int result = m->GetSettings() & (MaterialD3D::NO_CAUSTICS_DARK | MaterialD3D::NO_CAUSTICS_BLENDED)
                           ? CompileMaterial(m, render, level)
                           : CompileMaterialCaustics(m, ambient, render, level);
    if (result != 0)
      ++failed;
  }
  return failed;
}
