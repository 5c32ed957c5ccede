#pragma once
// MaterialD3D: the keyframed surface material. It holds a list of keys (colours, specular
// power, opacity, sixteen texture slots, texture-coordinate records, a spare value and a bump
// scale), a copy of the current key values from which passes are compiled and drawn, the
// blend mode, the settings word that chooses how textures combine, and the compiled passes
// that MaterialManagerD3D builds for the card's capability level. Render applies one compiled
// pass to the device before the renderer draws a surface.
//
// The data members stand in a fixed order: the inline accessors are compiled into every user
// of this declaration.
//
// Key 0 rule: a setter given key 0 while the current key index is below 1 also writes the
// current values, so a static material (key count 0, key 0 equal to the current values) can
// be edited through key 0.
//
// Copies share their source's key array; the array is counted and goes with the last material
// that holds it.

#include "ZRN_Matrix44.h"
#include "d3d8.h"

class TextureD3D;
class TextureManagerD3D;

class MaterialD3D {
public:
  enum {
    NAME_SIZE = 32,
    NUM_TEXTURES = 16,
    NUM_TEXGEN = 8,
    MAX_STAGES = 8,
    MAX_PASSES = 8,
  };
  // Texture slots the compiler reads; the others are only stored.
  enum {
    SLOT_BASE = 0,
    SLOT_SECOND = 1,
    SLOT_OPACITY = 2,
    SLOT_ENVIRONMENT = 4,
    SLOT_BUMP = 9,
    SLOT_LAST_DRAWN = 10, // Render binds slots 0..10
  };
  // Settings bits.
  enum {
    ENV_TYPE_MASK = 0x38,
    ENV_BLENDED = 0x8,          // environment map blended onto the base by the texture blend
    ENV_ADDED = 0x10,           // default: environment map added to the lit base
    TEXBLEND_MASK = 0x3E00,
    TEXBLEND_LERP = 0x200,
    TEXBLEND_ADD = 0x400,
    TEXBLEND_SUBTRACT = 0x800,
    TEXBLEND_NO_ENV_ALPHA = 0x1000,
    NO_CAUSTICS_BLENDED = 0x20000000,
    NO_CAUSTICS_DARK = 0x40000000,
    DEFAULT_SETTINGS = ENV_ADDED,
  };
  // Colour indices of GetColor / SetColor and level indices of GetLevel / SetLevel.
  enum { COLOR_DIFFUSE = 0, COLOR_AMBIENT = 1, COLOR_EMISSIVE = 2, COLOR_SPECULAR = 3 };
  enum { LEVEL_POWER = 0, LEVEL_OPACITY = 1 };
  // Blend types.
  enum { BLEND_TYPE_BLENDED = 0, BLEND_TYPE_ALPHA_TEST = 1 };

  // Nine floats per texture stage; stored, copied and saved, read by no drawing step.
  struct TexGen {
    float values[9];
  };

  // One key.
  struct FRAME {
    float time;
    float diffuse[3];
    float ambient[3];
    float specular[3];
    float emissive[3];
    float power;
    float opacity;
    TextureD3D* textures[NUM_TEXTURES];
    TexGen texGen[NUM_TEXGEN];
    float spare;
    float bumpScale;
  };

  // One key as a model file stores it (868 bytes).
  struct FRAME_SAVE {
    float time;
    float diffuse[3];
    float ambient[3];
    float specular[3];
    float emissive[3];
    float power;
    float opacity;
    char textureNames[NUM_TEXTURES][NAME_SIZE];
    TexGen texGen[NUM_TEXGEN];
    float spare;
    float bumpScale;
  };

  // A stage texture transform: kept and copied with the material, read by nothing.
  struct TEX_TRANSFORM {
    Matrix44 matrix;
    float values[5];
  };

  // Blend mode: enable 0 = opaque; type 1 = alpha test only; source, destination and
  // operation as D3DBLEND / D3DBLENDOP values.
  struct BLEND {
    DWORD enable;
    DWORD type;
    DWORD srcBlend;
    DWORD destBlend;
    DWORD blendOp;
  };

  // One texture stage of a compiled pass (D3DTEXTUREOP and D3DTA values) and the material
  // texture slot drawn on it (-1 = none).
  struct STAGE {
    DWORD colorOp;
    DWORD alphaOp;
    DWORD colorArg0;
    DWORD colorArg1;
    DWORD colorArg2;
    DWORD alphaArg0;
    DWORD alphaArg1;
    DWORD alphaArg2;
    DWORD resultArg;
    int slot;
  };

  // One compiled pass. The shader fields point at entries of the renderer's shader handle
  // table (null: fixed-function texture stages / vertex processing), so that handles made
  // later are seen.
  struct PASS {
    int reserved0;
    int numStages;
    STAGE stages[MAX_STAGES];
    BLEND blend;
    D3DMATERIAL8 material;
    DWORD textureFactor;
    DWORD* pixelShader;
    DWORD* vertexShader;
    int reserved1;
  };

  struct COMPILED_SHADER {
    int numPasses;
    PASS passes[MAX_PASSES];
  };

  MaterialD3D();
  MaterialD3D(const MaterialD3D& other);
  MaterialD3D& operator=(const MaterialD3D& other);
  virtual ~MaterialD3D();

  // The defaults of one key.
  static void DefaultFrame(FRAME& frame);

  // Keys. Growing the count makes a new array that keeps the existing keys (key 0 at least)
  // and gives the added ones the defaults; shrinking only lowers the count.
  void SetNumFrames(int count);
  int GetNumFrames() { return m_nNumFrames; }
  FRAME* GetFrames() { return m_pFrames; }
  void SetCurFrame(int key);
  void SetCurTime(float time);
  float GetCurTime() { return m_fCurTime; }
  int GetCurFrame() { return m_nCurFrame; }
  FRAME& GetCurValues() { return m_CurFrame; }

  void GetColor(int key, float* rgb, int color);
  void SetColor(int key, float* rgb, int color);
  void SetLevel(int key, float value, int level);
  float GetLevel(int key, int level);
  void SetTexture(int key, TextureD3D* texture, int slot);
  TextureD3D* GetTexture(int key, int slot);
  void SetBumpScale(int key, float scale);
  float GetBumpScale(int key);
  void SetTexGen(int key, TexGen* texGen, int stage);
  char* GetTexName(int slot) { return m_szTexNames[slot]; }

  void SetBlend(BLEND blend) { m_Blend = blend; }
  BLEND GetBlend() { return m_Blend; }
  void SetTexBlend(unsigned long bits)
  {
    m_uSettings = (m_uSettings & ~(unsigned)TEXBLEND_MASK) | ((unsigned)bits & TEXBLEND_MASK);
  }
  void SetEnvType(unsigned long bits)
  {
    m_uSettings = (m_uSettings & ~(unsigned)ENV_TYPE_MASK) | ((unsigned)bits & ENV_TYPE_MASK);
  }
  void AddSetting(unsigned long bits) { m_uSettings |= (unsigned)bits; }
  unsigned long GetSettings() { return m_uSettings; }

  void SetScale(float scale) { m_fScale = scale; }
  float GetScale() { return m_fScale; }
  void SetAsBackground(bool on) { m_bBackground = on; }
  bool IsSetAsBackground() { return m_bBackground != 0; }
  void SetAsGround(bool on) { m_bGround = on; }
  bool IsSetAsGround() { return m_bGround != 0; }
  void SetTweenFlag(int on) { m_nTween = on; }
  int GetTweenFlag() { return m_nTween; }
  void SetBumpFlag(int on) { m_nBump = on; }
  int GetBumpFlag() { return m_nBump; }
  void SetUseShader(int on) { m_nUseShader = on; }
  int UseShader() { return m_nUseShader; }
  void SetName(char* name);
  char* GetName() { return m_szName; }

  int HasEnvMap() { return m_CurFrame.textures[SLOT_ENVIRONMENT] ? 1 : 0; }
  int Equal(MaterialD3D* other)
  {
    return m_CurFrame.textures[SLOT_BASE] == other->m_CurFrame.textures[SLOT_BASE] ? 1 : 0;
  }

  // Compiled passes.
  int GetNumPasses() { return m_Compiled.numPasses; }
  DWORD* GetVShader(int pass) { return m_Compiled.passes[pass].vertexShader; }
  DWORD* GetPShader(int pass) { return m_Compiled.passes[pass].pixelShader; }
  PASS& GetPass(int pass) { return m_Compiled.passes[pass]; }
  const COMPILED_SHADER& GetCompiled() const { return m_Compiled; }
  void CompileShader(COMPILED_SHADER& compiled) { m_Compiled = compiled; }

  void Reset();

  // Looks up, or loads as "<name>.dds" and lists, the texture of every named slot and puts
  // it into key 0 (and the current values while the current key index is 0 or below).
  void ReloadTex(TextureManagerD3D* manager);
  void ReloadTexData(TextureManagerD3D* manager);

  // Applies compiled pass `pass` to the device: blend (the override when given), texture
  // factor, material (diffuse alpha times `fade` below 1) and its shader constants, texture
  // stages.
  void Render(int pass, BLEND* blend, float fade);
  void Update() {}

  static void SetDevice(IDirect3DDevice8* device) { m_Device = device; }
  static IDirect3DDevice8* m_Device;

protected:
  void Reload(TextureManagerD3D* manager, bool fromData);
  // Every member one by one, the key-array pointer included (not counted here).
  void CopyMembers(const MaterialD3D& other);
  // Key 0 rule.
  bool WritesCurrent(int key) const { return key == 0 && m_nCurFrame < 1; }

  char m_szName[NAME_SIZE];
  int m_nNumFrames;
  FRAME* m_pFrames;
  FRAME m_CurFrame;
  char m_szTexNames[NUM_TEXTURES][NAME_SIZE];
  TEX_TRANSFORM m_TexTransforms[NUM_TEXGEN];
  BLEND m_Blend;
  unsigned int m_uSettings;
  float m_fScale;
  int m_nReserved0;
  float m_fCurTime;
  int m_nCurFrame;
  float m_fReserved1;
  unsigned char m_bBackground;
  unsigned char m_bGround;
  int m_nTween;
  int m_nBump;
  int m_nUseShader;
  COMPILED_SHADER m_Compiled;
};

static_assert(sizeof(MaterialD3D::FRAME_SAVE) == 868, "a stored material key is 868 bytes");
static_assert(sizeof(MaterialD3D::STAGE) == 40, "a stage record is ten 32-bit values");
