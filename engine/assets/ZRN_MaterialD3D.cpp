/*
 * Holds a material as a row of animation keys, a current frame derived from them and a set of
 * compiled passes, and sends one pass at a time to the Direct3D 8 device. Setters write a key and,
 * where WritesCurrent allows it, the current frame too; SetCurTime and SetCurFrame refresh the
 * current frame from the keys. Copies share one reference-counted key array, so a key edited
 * through one is changed for the others as well. Texture names are kept beside the pointers so
 * that textures can be found again on reload. Render issues no draw call and needs the device and
 * the compiled passes to be set beforehand.
 */
#include "ZRN_MaterialD3D.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ZRN_RenderD3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_TextureManagerD3D.h"
#include "ZRN_World.h"

// One device for all materials; while it is null, Render does nothing.
IDirect3DDevice8* MaterialD3D::m_Device = nullptr;

namespace {

const MaterialD3D::TexGen kDefaultTexGen = {{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}};

void CopyRgb(float* dst, const float* src) { std::memcpy(dst, src, 3 * sizeof(float)); }

float* ColorOf(MaterialD3D::FRAME& frame, int color)
{
  switch (color) {
  case MaterialD3D::COLOR_DIFFUSE: return frame.diffuse;
  case MaterialD3D::COLOR_AMBIENT: return frame.ambient;
  case MaterialD3D::COLOR_EMISSIVE: return frame.emissive;
  case MaterialD3D::COLOR_SPECULAR: return frame.specular;
  default: return nullptr;
  }
}

// Key arrays carry a header with their reference count (copies of a material share its keys)
// and their size.
struct KeyBlock {
  // A plain counter, not an atomic one, so materials that share keys must be copied and destroyed
  // on one thread.
  long refs;
  long size;
};
// Holds where long is 8 bytes, giving a 16-byte header. With a 4-byte long the header would be 8
// bytes and the build stops here.
static_assert(sizeof(KeyBlock) % 16 == 0, "keys stay 16-byte aligned after the header");

// Allocates header and keys as one block and returns the address just past the header, with a
// count of 1 for the caller. The keys are uninitialised and must be filled before use.
MaterialD3D::FRAME* NewFrames(int n)
{
  void* raw = ::operator new(sizeof(KeyBlock) + sizeof(MaterialD3D::FRAME) * (size_t)n);
  KeyBlock* block = static_cast<KeyBlock*>(raw);
  block->refs = 1;
  block->size = n;
  return reinterpret_cast<MaterialD3D::FRAME*>(block + 1);
}

// Steps back over the header. Valid only for a non-null pointer that came from NewFrames.
KeyBlock* BlockOf(MaterialD3D::FRAME* frames) { return reinterpret_cast<KeyBlock*>(frames) - 1; }

void AcquireFrames(MaterialD3D::FRAME* frames)
{
  if (frames)
    ++BlockOf(frames)->refs;
}

// Frees the block with its last user. The textures the keys point to are not released, as a
// material does not own them.
void ReleaseFrames(MaterialD3D::FRAME* frames)
{
  if (frames && --BlockOf(frames)->refs == 0)
    ::operator delete(BlockOf(frames));
}

// With s = 0 the result is a. For a = 0.2, b = 0.6 and s = 0.25 it is 0.3.
float Lerp(float a, float b, float s) { return a + (b - a) * s; }

void LerpRgb(float* out, const float* a, const float* b, float s)
{
  for (int i = 0; i < 3; ++i)
    out[i] = Lerp(a[i], b[i], s);
}

void SetConstant(IDirect3DDevice8* device, int reg, float x, float y, float z, float w)
{
  const float v[4] = {x, y, z, w};
  device->SetVertexShaderConstant((DWORD)reg, v, 1);
}

void SetConstant(IDirect3DDevice8* device, int reg, const D3DCOLORVALUE& c)
{
  SetConstant(device, reg, c.r, c.g, c.b, c.a);
}

// Ambient plus emissive, each channel limited to 1, with w = 1.
void SetAmbientEmissive(IDirect3DDevice8* device, int reg, const D3DMATERIAL8& m)
{
  SetConstant(device, reg, std::min(m.Ambient.r + m.Emissive.r, 1.0f), std::min(m.Ambient.g + m.Emissive.g, 1.0f),
              std::min(m.Ambient.b + m.Emissive.b, 1.0f), 1.0f);
}

} // namespace

// Zeroing first clears the time, power, specular, emissive and texture pointers; the result is an
// opaque white material without textures.
void MaterialD3D::DefaultFrame(FRAME& f)
{
  std::memset(&f, 0, sizeof(f));
  f.diffuse[0] = f.diffuse[1] = f.diffuse[2] = 1.0f;
  f.ambient[0] = f.ambient[1] = f.ambient[2] = 1.0f;
  f.opacity = 1.0f;
  for (TexGen& g : f.texGen)
    g = kDefaultTexGen;
  f.bumpScale = 1.0f;
}

// Starts as a static material: the frame count is 0, yet one key is allocated, because the setters
// and getters index key 0 regardless of the count.
MaterialD3D::MaterialD3D()
  : m_nNumFrames(0), m_pFrames(NewFrames(1)), m_uSettings(DEFAULT_SETTINGS), m_fScale(1.0f),
    m_nReserved0(0), m_fCurTime(0.0f), m_nCurFrame(0), m_fReserved1(1.0f), m_bBackground(0),
    m_bGround(0), m_nTween(0), m_nBump(0), m_nUseShader(0)
{
  std::memset(m_szName, 0, sizeof(m_szName));
  DefaultFrame(m_pFrames[0]);
  DefaultFrame(m_CurFrame);
  std::memset(m_szTexNames, 0, sizeof(m_szTexNames));
  for (TEX_TRANSFORM& t : m_TexTransforms) {
    t.matrix.Identity();
    t.values[0] = 0.0f;
    t.values[1] = 0.0f;
    t.values[2] = 1.0f;
    t.values[3] = 1.0f;
    t.values[4] = 0.0f;
  }
  std::memset(&m_Blend, 0, sizeof(m_Blend));
  std::memset(&m_Compiled, 0, sizeof(m_Compiled));
}

MaterialD3D::MaterialD3D(const MaterialD3D& other)
{
  // Copies the pointer to the keys without counting it, so the reference has to be taken right
  // after.
  CopyMembers(other);
  AcquireFrames(m_pFrames);
}

MaterialD3D& MaterialD3D::operator=(const MaterialD3D& other)
{
  if (this != &other) {
    // The new reference is taken before the old one is dropped. If both materials already share a
    // block with a count of 2, it goes to 3 and back to 2.
    AcquireFrames(other.m_pFrames);
    ReleaseFrames(m_pFrames);
    CopyMembers(other);
  }
  return *this;
}

// Copies member by member and leaves the reference count to the caller. A member added to the
// class must be added here too, or copies will miss it.
void MaterialD3D::CopyMembers(const MaterialD3D& other)
{
  std::memcpy(m_szName, other.m_szName, sizeof(m_szName));
  m_nNumFrames = other.m_nNumFrames;
  m_pFrames = other.m_pFrames;
  m_CurFrame = other.m_CurFrame;
  std::memcpy(m_szTexNames, other.m_szTexNames, sizeof(m_szTexNames));
  std::memcpy(m_TexTransforms, other.m_TexTransforms, sizeof(m_TexTransforms));
  m_Blend = other.m_Blend;
  m_uSettings = other.m_uSettings;
  m_fScale = other.m_fScale;
  m_nReserved0 = other.m_nReserved0;
  m_fCurTime = other.m_fCurTime;
  m_nCurFrame = other.m_nCurFrame;
  m_fReserved1 = other.m_fReserved1;
  m_bBackground = other.m_bBackground;
  m_bGround = other.m_bGround;
  m_nTween = other.m_nTween;
  m_nBump = other.m_nBump;
  m_nUseShader = other.m_nUseShader;
  m_Compiled = other.m_Compiled;
}

MaterialD3D::~MaterialD3D() { ReleaseFrames(m_pFrames); }

void MaterialD3D::SetName(char* name)
{
  std::memset(m_szName, 0, sizeof(m_szName));
  SimpleObject::CopyName(m_szName, name);
}

// Shrinking changes only the count and keeps the block. Growing always moves to a new block, which
// also parts this material from copies that shared the old one.
void MaterialD3D::SetNumFrames(int count)
{
  if (!m_pFrames || count <= m_nNumFrames) {
    m_nNumFrames = count;
    return;
  }
  // Key 0 exists even while the count is 0 (a static material), so it is always kept; keys
  // added beyond the old ones start with the defaults.
  FRAME* frames = NewFrames(count);
  // Limits the copy to what the old block really holds. A static material grown to 3 keys gives
  // max(0, 1) = 1, so key 0 is kept and keys 1 and 2 get defaults.
  const int kept = (int)std::min<long>(std::min(std::max(m_nNumFrames, 1), count), BlockOf(m_pFrames)->size);
  std::memcpy(frames, m_pFrames, sizeof(FRAME) * kept);
  for (int i = kept; i < count; ++i)
    DefaultFrame(frames[i]);
  ReleaseFrames(m_pFrames);
  m_pFrames = frames;
  m_nNumFrames = count;
}

// Jumps to a key without blending, taking over its time as well. The key is not range-checked.
void MaterialD3D::SetCurFrame(int key)
{
  m_nCurFrame = key;
  m_CurFrame = m_pFrames[key];
  m_fCurTime = m_pFrames[key].time;
}

// Finds the two keys around t and blends them into the current frame. Keys must be in ascending
// order of time for the search to work.
void MaterialD3D::SetCurTime(float t)
{
  m_fCurTime = t;
  if (m_nNumFrames <= 0) {
    // A static material: its key 0 already is its current values.
    m_nCurFrame = 0;
    return;
  }
  int k = -1;
  // The interval includes its start but not its end, so of two keys with equal times the later one
  // is used. A time before the first key, or at or beyond the last, matches nothing and falls back
  // to the last key below.
  for (int i = 0; i + 1 < m_nNumFrames; ++i)
    if (m_pFrames[i].time <= t && t < m_pFrames[i + 1].time) {
      k = i;
      break;
    }

  // Copying a key overwrites the time stored in the current frame, so it is saved here and put
  // back at the end. The playback time itself is in m_fCurTime.
  const float ownTime = m_CurFrame.time;
  if (k < 0 || t == m_pFrames[k].time) {
    if (k < 0)
      k = m_nNumFrames - 1;
    m_CurFrame = m_pFrames[k];
  } else {
    const FRAME& a = m_pFrames[k];
    const FRAME& b = m_pFrames[k + 1];
    // The divisor cannot be zero, as the search required a.time <= t < b.time. Keys at 0 and 10
    // with t = 2.5 give s = 0.25, so an opacity going from 1.0 to 0.2 becomes 0.8.
    const float s = (t - a.time) / (b.time - a.time);
    LerpRgb(m_CurFrame.diffuse, a.diffuse, b.diffuse, s);
    LerpRgb(m_CurFrame.ambient, a.ambient, b.ambient, s);
    LerpRgb(m_CurFrame.specular, a.specular, b.specular, s);
    LerpRgb(m_CurFrame.emissive, a.emissive, b.emissive, s);
    m_CurFrame.power = Lerp(a.power, b.power, s);
    m_CurFrame.opacity = Lerp(a.opacity, b.opacity, s);
    m_CurFrame.spare = Lerp(a.spare, b.spare, s);
    m_CurFrame.bumpScale = Lerp(a.bumpScale, b.bumpScale, s);
    // Pointers and texture generation settings cannot be blended, so they hold the earlier key's
    // values until the next key is reached.
    std::memcpy(m_CurFrame.textures, a.textures, sizeof(a.textures));
    std::memcpy(m_CurFrame.texGen, a.texGen, sizeof(a.texGen));
  }
  m_nCurFrame = k;
  m_CurFrame.time = ownTime;
}

// Reads the stored key, not the blended frame. An unknown colour index leaves rgb untouched.
void MaterialD3D::GetColor(int key, float* rgb, int color)
{
  const float* src = ColorOf(m_pFrames[key], color);
  if (src)
    CopyRgb(rgb, src);
}

void MaterialD3D::SetColor(int key, float* rgb, int color)
{
  float* dst = ColorOf(m_pFrames[key], color);
  if (!dst)
    return;
  CopyRgb(dst, rgb);
  if (WritesCurrent(key))
    CopyRgb(ColorOf(m_CurFrame, color), rgb);
  // Tested only when the emissive colour is set and against the current diffuse colour, so diffuse
  // has to be set first for the flag to be right. Later calls do not clear it; Reset does.
  if (color == COLOR_EMISSIVE && m_CurFrame.diffuse[0] < 0.25f && m_CurFrame.diffuse[1] < 0.25f &&
      m_CurFrame.diffuse[2] < 0.25f)
    m_uSettings |= NO_CAUSTICS_DARK;
}

void MaterialD3D::SetLevel(int key, float value, int level)
{
  // A pointer to member picks the field once, so key and current frame are sure to receive the
  // same one. Other level values are ignored.
  float FRAME::*field = level == LEVEL_POWER ? &FRAME::power : level == LEVEL_OPACITY ? &FRAME::opacity : nullptr;
  if (!field)
    return;
  m_pFrames[key].*field = value;
  if (WritesCurrent(key))
    m_CurFrame.*field = value;
}

float MaterialD3D::GetLevel(int key, int level)
{
  if (level == LEVEL_POWER)
    return m_pFrames[key].power;
  if (level == LEVEL_OPACITY)
    return m_pFrames[key].opacity;
  return 0.0f;
}

void MaterialD3D::SetTexture(int key, TextureD3D* texture, int slot)
{
  m_pFrames[key].textures[slot] = texture;
  if (!WritesCurrent(key))
    return;
  m_CurFrame.textures[slot] = texture;
  // A null texture leaves the stored name alone, so a later reload can bring the texture back.
  if (texture) {
    std::memset(m_szTexNames[slot], 0, NAME_SIZE);
    SimpleObject::CopyName(m_szTexNames[slot], texture->GetName());
  }
}

TextureD3D* MaterialD3D::GetTexture(int key, int slot)
{
  // While key 0 is current, the current frame answers for it.
  return key == 0 && m_nCurFrame <= 0 ? m_CurFrame.textures[slot] : m_pFrames[key].textures[slot];
}

void MaterialD3D::SetBumpScale(int key, float scale)
{
  m_pFrames[key].bumpScale = scale;
  if (WritesCurrent(key))
    m_CurFrame.bumpScale = scale;
}

float MaterialD3D::GetBumpScale(int key)
{
  // During a blend from key 0 to key 1 this returns the blended value, not the stored one: scales
  // of 1 and 3 halfway give 2.
  return key == 0 && m_nCurFrame <= 0 ? m_CurFrame.bumpScale : m_pFrames[key].bumpScale;
}

// Writes the key alone; the current frame keeps its old setting until SetCurFrame or SetCurTime
// copies from this key.
void MaterialD3D::SetTexGen(int key, TexGen* texGen, int stage) { m_pFrames[key].texGen[stage] = *texGen; }

// Returns to a static default material. The name, the compiled passes and the tween, bump and
// shader fields keep their values, and the key block keeps its size.
void MaterialD3D::Reset()
{
  m_uSettings = DEFAULT_SETTINGS;
  m_Blend.enable = 0;
  m_Blend.type = 0;
  m_fScale = 1.0f;
  m_fCurTime = 0.0f;
  m_nCurFrame = 0;
  m_nReserved0 = 0;
  m_fReserved1 = 1.0f;
  m_nNumFrames = 0;
  DefaultFrame(m_CurFrame);
  std::memset(m_szTexNames, 0, sizeof(m_szTexNames));
  for (TEX_TRANSFORM& t : m_TexTransforms) {
    t.matrix.Identity();
    t.values[0] = 0.0f;
    t.values[1] = 0.0f;
    t.values[2] = 1.0f;
    t.values[3] = 1.0f;
    t.values[4] = 0.0f;
  }
  m_bBackground = 0;
  m_bGround = 0;
  if (!m_pFrames)
    m_pFrames = NewFrames(1);
  m_pFrames[0] = m_CurFrame;
}

void MaterialD3D::ReloadTex(TextureManagerD3D* manager) { Reload(manager, false); }

void MaterialD3D::ReloadTexData(TextureManagerD3D* manager) { Reload(manager, true); }

// Looks up each slot's texture by its stored name and loads it from a .dds file if the manager
// does not have it. Slots without a name are skipped, and only key 0 and the current frame are
// updated, not later keys.
void MaterialD3D::Reload(TextureManagerD3D* manager, bool fromData)
{
  if (!manager)
    return;
  for (int slot = 0; slot < NUM_TEXTURES; ++slot) {
    char* name = m_szTexNames[slot];
    // Forces a terminator, so the string functions below stay within the name's array.
    name[NAME_SIZE - 1] = 0;
    if (!name[0])
      continue;
    TextureD3D* texture = manager->GetTexture(name);
    if (!texture) {
      texture = manager->GetFreeTexture();
      if (texture) {
        texture->SetName(name);
        // A name of at most NAME_SIZE - 1 characters plus ".dds" and the terminator always fits.
        char file[NAME_SIZE + 8];
        std::snprintf(file, sizeof(file), "%s.dds", name);
        if (fromData)
          texture->LoadTexData(file);
        else
          texture->LoadTex(file);
        // The manager's return value is what gets stored, as it need not be the pointer passed in.
        // If no free texture was available, the slot ends up null.
        texture = manager->AddTexture(texture);
      }
    }
    m_pFrames[0].textures[slot] = texture;
    if (m_nCurFrame <= 0) {
      m_CurFrame.textures[slot] = texture;
      if (texture) {
        std::memset(m_szTexNames[slot], 0, NAME_SIZE);
        SimpleObject::CopyName(m_szTexNames[slot], texture->GetName());
      }
    }
  }
}

// Sets all device state for one compiled pass. A blend passed by the caller replaces the pass's
// own, and a fade below 1 scales the diffuse alpha.
void MaterialD3D::Render(int pass, BLEND* blendOverride, float fade)
{
  IDirect3DDevice8* d = m_Device;
  if (!d || pass < 0 || pass >= MAX_PASSES)
    return;
  // Taken by reference, so the change to the diffuse colour in the bump branch below stays in the
  // compiled pass for later calls.
  PASS& p = m_Compiled.passes[pass];

  // 1. Blend.
  const BLEND& blend = blendOverride ? *blendOverride : p.blend;
  if (blend.enable == 0) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  } else if (blend.type == BLEND_TYPE_ALPHA_TEST) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // With the GREATER test, pixels need an alpha above 128 of 255 to be drawn; the rest are cut
    // out without blending.
    d->SetRenderState(D3DRS_ALPHAREF, 0x80);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  } else {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, blend.srcBlend);
    d->SetRenderState(D3DRS_DESTBLEND, blend.destBlend);
    d->SetRenderState(D3DRS_BLENDOP, blend.blendOp);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // Blended passes also drop pixels with an alpha of 16 or less, which would hardly show and
    // would otherwise still write depth when depth writes are on.
    d->SetRenderState(D3DRS_ALPHAREF, 0x10);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  }

  // 2. Texture factor.
  d->SetRenderState(D3DRS_TEXTUREFACTOR, p.textureFactor);

  // 3. Material and its shader constants.
  if (fade < 1.0f) {
    // Works on a copy, since fading the compiled material in place would multiply from call to
    // call.
    D3DMATERIAL8 faded = p.material;
    faded.Diffuse.a *= fade;
    d->SetMaterial(&faded);
    if (p.vertexShader) {
      SetAmbientEmissive(d, RenderD3D::VC_MAT_AMBIENT, faded);
      SetConstant(d, RenderD3D::VC_MAT_DIFFUSE, faded.Diffuse);
      SetConstant(d, RenderD3D::VC_MAT_SPECULAR, faded.Specular);
    }
  } else {
    d->SetMaterial(&p.material);
    if (p.vertexShader) {
      float ambient[3] = {0.0f, 0.0f, 0.0f};
      if (Render3D* render = World::Instance()->GetRenderer())
        render->GetAmbient(ambient[0], ambient[1], ambient[2]);
      if (GetTexture(0, SLOT_BUMP)) {
        const FRAME& k0 = m_pFrames[0];
        // The scene's ambient light is folded in here: emissive 0.1, ambient 0.5 and scene ambient
        // 0.4 give 0.3. Unlike SetAmbientEmissive, the sum is not limited to 1.
        SetConstant(d, RenderD3D::VC_MAT_AMBIENT, k0.emissive[0] + k0.ambient[0] * ambient[0],
                    k0.emissive[1] + k0.ambient[1] * ambient[1], k0.emissive[2] + k0.ambient[2] * ambient[2], 1.0f);
        // The bump pixel shaders light the diffuse colour themselves.
        p.material.Diffuse.r = p.material.Diffuse.g = p.material.Diffuse.b = 1.0f;
      } else {
        SetAmbientEmissive(d, RenderD3D::VC_MAT_AMBIENT, p.material);
      }
      SetConstant(d, RenderD3D::VC_MAT_DIFFUSE, p.material.Diffuse);
      SetConstant(d, RenderD3D::VC_MAT_SPECULAR, p.material.Specular);
    }
  }

  // 4., 5. Material sources and specular.
  d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  d->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  // Specular lighting is switched off for a power of zero, so such materials show no highlight.
  d->SetRenderState(D3DRS_SPECULARENABLE, p.material.Power > 0.0f ? TRUE : FALSE);

  // 6. Stages.
  const int stages = std::min(std::max(p.numStages, 0), (int)MAX_STAGES);
  for (int s = 0; s < stages; ++s) {
    const STAGE& st = p.stages[s];
    // A pixel shader replaces the stage operations, so they are set only for fixed-function
    // passes. Texture binding below applies to both.
    if (!p.pixelShader) {
      d->SetTextureStageState(s, D3DTSS_COLOROP, st.colorOp);
      d->SetTextureStageState(s, D3DTSS_COLORARG1, st.colorArg1);
      d->SetTextureStageState(s, D3DTSS_COLORARG2, st.colorArg2);
      d->SetTextureStageState(s, D3DTSS_COLORARG0, st.colorArg0);
      d->SetTextureStageState(s, D3DTSS_ALPHAOP, st.alphaOp);
      d->SetTextureStageState(s, D3DTSS_ALPHAARG1, st.alphaArg1);
      d->SetTextureStageState(s, D3DTSS_ALPHAARG2, st.alphaArg2);
      d->SetTextureStageState(s, D3DTSS_ALPHAARG0, st.alphaArg0);
      d->SetTextureStageState(s, D3DTSS_RESULTARG, st.resultArg);
      d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
    d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
    // A slot outside the drawn range marks a stage without a texture; unbinding keeps an earlier
    // material's texture from being sampled.
    if (st.slot < 0 || st.slot > SLOT_LAST_DRAWN) {
      d->SetTexture(s, nullptr);
      continue;
    }
    // Read from the current frame rather than from the compiled pass, so textures that change
    // between keys take effect without compiling again.
    TextureD3D* texture = m_CurFrame.textures[st.slot];
    if (!texture)
      continue;
    texture->Set(s);
    if (p.pixelShader)
      continue;
    if (st.slot == SLOT_ENVIRONMENT) {
      d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
      Matrix44 m;
      m.Identity();
      // Scales and shifts the reflection vector from -1..1 to 0..1: -1 becomes 0, 0 becomes 0.5
      // and 1 stays 1. The matrix goes to stage 1's transform, so it reaches the lookup when the
      // environment slot sits on that stage.
      m._11 = m._22 = m._33 = 0.5f;
      m._41 = m._42 = m._43 = 0.5f;
      d->SetTransform(D3DTS_TEXTURE1, &m);
      d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    } else {
      d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
  }

  // 7. The stage after the last.
  if (stages < MAX_STAGES) {
    // Direct3D runs the stages until one is disabled, so without this the stages of a longer
    // earlier pass would still be applied. With all stages in use there is none left to disable.
    d->SetTextureStageState(stages, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(stages, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }

  // 8. Shader passes read the texture coordinates as the vertex shader writes them.
  if (p.vertexShader)
    for (int s = 0; s < 4; ++s) {
      // Must follow the stage loop, which set every used stage to coordinate set 0. Here stage s
      // reads set s, for the first four stages, whether the pass uses them or not.
      d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
      d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
    }
}
