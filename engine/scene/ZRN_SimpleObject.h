#pragma once
// SimpleObject: the base of every scene object. The member order is shared with the saver
// program, which compiles the inline accessors below into its own code.

#include <cstdio>
#include <cstring>

#include "ZRN_Matrix44.h"
#include "ZRN_Vector.h"

class ModelD3D;
class TextureD3D;
class ExtBase;
class Render3D;

// Object type codes (GetType).
enum {
  ZRN_OBJ_SIMPLE = 0,
  ZRN_OBJ_ANIMATED = 1,
  ZRN_OBJ_LIGHT = 2,
  ZRN_OBJ_FOGVOLUME = 3,
  ZRN_OBJ_PSYSTEM = 4,
  ZRN_OBJ_SOUND = 5,
};

// Flag bits of the object flag word (shared with every subclass).
enum : unsigned int {
  ZRN_OF_VISIBLE = 0x1,
  ZRN_OF_ACTIVE = 0x2,
  ZRN_OF_CAMERA = 0x4,          // scene camera (editor marker)
  ZRN_OF_CAMTARGET = 0x8,       // camera target (editor marker)
  ZRN_OF_INVIEW = 0x10,         // inside the view this frame
  ZRN_OF_PREFTARGET = 0x20,     // preferred camera target
  ZRN_OF_VARIANT1 = 0x100,
  ZRN_OF_VARIANT2 = 0x200,
  ZRN_OF_TRANSLUCENT = 0x400,
  ZRN_OF_HIDDEN = 0x1000,
  ZRN_OF_FORCE = 0x2000,        // exerts forces on particle systems
  ZRN_OF_NOCULL = 0x4000,
  ZRN_OF_NOTFOUND = 0x20000000, // placeholder for a model the scene could not find
  ZRN_OF_SELECTED = 0x40000000,
};

// Model flags read by scene objects.
enum {
  ZRN_MF_BACKGROUND = 0x1, // moving background surface
  ZRN_MF_GROUND = 0x4,
  ZRN_MF_NOSHADOW = 0x10,
  ZRN_MF_DISABLED = 0x20,
};

class SimpleObject {
public:
  enum { MAX_ATTACH = 16, MAX_EXT = 4, NAME_LEN = 32 };

  SimpleObject();
  // Copies every member except the extensions: a copy starts without any, so that two
  // objects never own (and delete) the same extension.
  SimpleObject(const SimpleObject& other);
  SimpleObject& operator=(const SimpleObject& other);

  virtual ~SimpleObject();
  virtual void Reset();
  virtual void SetModel(ModelD3D* model);
  virtual Vector3 GetCenter();
  virtual Matrix44 GetChildMtx(SimpleObject* child);
  virtual bool CreateExt(int type);
  virtual ExtBase* GetExt(int type);
  virtual bool SetExtValue(int type, int index, float value);
  virtual bool SetExtValue(int type, int index, int value);
  virtual bool RemoveExt(int type);
  virtual bool SaveExt(FILE* f);
  virtual bool LoadExt(FILE* f, int remap);
  virtual bool LoadExtData(unsigned int handle, int remap);
  virtual bool InsideFrustum();
  virtual bool InFrontCam();
  virtual void Update();
  virtual void Render(Render3D* render);
  virtual void RenderSM(Render3D* render);
  virtual void RenderSM_Static(Render3D* render);
  virtual void PreRender(Render3D* render);
  virtual SimpleObject* Copy();

  // The world matrix, computed at most once per World frame key.
  void GetMatrix(Matrix44** out);
  Matrix44 GetMatrix();

  void SetName(char* name);
  void GetRotation(Vector3& out);
  void SetRotation(Vector3& angles);
  void AttachObject(SimpleObject* child, int index);
  void SeperateObject();
  void ResolveHeirarchy();
  int GetObjLevel();
  int GetNumChild();
  SimpleObject* GetChild(int i);
  int GetNumExt() { return m_cNumExt; }

  ModelD3D* GetModel() { return m_pModel; }
  void SetMatrix(Matrix44& m) { m_LocalMtx = m; }
  Matrix44& GetMatrix_NoScale() { return m_LocalMtx; }
  void SetLoc(Vector3& v) { m_LocalMtx.SetVector(v, 3); }
  Vector3 GetLoc() { return m_LocalMtx.GetVector(3); }
  Vector3 GetWorldLoc() { return GetMatrix().GetVector(3); }
  void SetScale(Vector3& s) { m_vScale = s; }
  Vector3& GetScale() { return m_vScale; }
  float GetScaleX() { return m_vScale.x; }
  void SetID(int id) { m_sID = (short)id; }
  int GetID() { return m_sID; }
  char* GetName() { return m_szName; }
  int GetType() { return m_uType; }
  void SetFlags(unsigned int f)
  {
    m_uFlags = f;
    if (f & ZRN_OF_HIDDEN)
      m_uFlags &= ~ZRN_OF_VISIBLE;
  }
  void SetFlag(unsigned int f)
  {
    m_uFlags |= f;
    if (f & ZRN_OF_HIDDEN)
      m_uFlags &= ~ZRN_OF_VISIBLE;
  }
  void ClearFlag(unsigned int f) { m_uFlags &= ~f; }
  void ClearFlags() { m_uFlags = 0; }
  unsigned int GetFlags() { return m_uFlags; }
  bool IsFlagSet(unsigned int f) { return (m_uFlags & f) != 0; }
  bool IsVisible() { return (m_uFlags & ZRN_OF_VISIBLE) != 0; }
  bool IsActive() { return (m_uFlags & ZRN_OF_ACTIVE) != 0; }
  bool IsTranslucent() { return (m_uFlags & ZRN_OF_TRANSLUCENT) != 0; }
  SimpleObject* GetParent() { return m_pParent; }
  void SetParentName(char* name) { CopyName(m_szParentName, name); }
  void SetAttachName(char* name, int index)
  {
    if (index >= 0 && index < MAX_ATTACH)
      CopyName(m_szAttachNames[index], name);
  }
  void SetMag(float m) { m_fMag = m; }
  float GetMag() { return m_fMag; }
  void SetSkin(TextureD3D* skin) { m_pSkin = skin; }
  TextureD3D* GetSkin() { return m_pSkin; }
  void SetLightClrOverride(unsigned int c) { m_uLightClrOverride = c; }
  unsigned int GetLightClrOverride() { return m_uLightClrOverride; }
  static void SetHonorVisFlag(int on) { m_bHonorVisFlag = on; }
  static int GetHonorVisFlag() { return m_bHonorVisFlag; }

  static int m_bHonorVisFlag;
  static int m_bRenderBoundSphere;

  // Copies a name into a 32-character name field, cut to fit and always terminated.
  static void CopyName(char* dst, const char* src)
  {
    int n = 0;
    for (; src && n < NAME_LEN - 1 && src[n]; ++n)
      dst[n] = src[n];
    dst[n] = 0;
  }

protected:
  void CopyMembers(const SimpleObject& other);
  bool ModelDisabled();
  // Reads one extension block (little-endian int32 fields) from a stream or a file handle.
  typedef bool (*ReadInt32Fn)(void* source, int& out);
  bool LoadExtBlock(ReadInt32Fn read, void* source, int remap);
  bool ReportBadExtBlock(const char* what, int value);

  SimpleObject* m_pAttached[MAX_ATTACH];
  SimpleObject* m_pParent;
  unsigned int m_uTimeKey;
  short m_sID;
  unsigned short m_uType;
  unsigned int m_uFlags;
  char m_szName[NAME_LEN];
  ModelD3D* m_pModel;
  Matrix44 m_LocalMtx;
  Vector3 m_vScale;
  signed char m_cExtTypes[MAX_EXT];
  signed char m_cNumExt;
  ExtBase* m_pExt[MAX_EXT];
  char m_szParentName[NAME_LEN];
  char m_szAttachNames[MAX_ATTACH][NAME_LEN];
  Matrix44 m_WorldMtx;
  TextureD3D* m_pSkin;
  unsigned int m_uLightClrOverride;
  float m_fMag;
};
