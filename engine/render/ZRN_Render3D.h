#pragma once
// Render3D: the abstract renderer every part of the engine and the saver draws through.
// The option fields and the order of the virtual operations are shared with the saver
// program, which inlines some accessors and calls through the virtual table: append
// nothing in between, reorder nothing.

#include "ZRN_Matrix44.h"
#include "ZRN_Vector.h"

class SimpleObject;
class ModelD3D;
class TextureD3D;
class Model;
class Light;

// One render-queue record: filled by a scene object, drawn by the renderer.
struct RenderQueEntry {
  SimpleObject* m_pObject;
  ModelD3D* m_pModel;
  Matrix44* m_pWorld;        // the object's cached world matrix (not copied)
  unsigned char m_bSelected;
  unsigned char m_cVariant;  // render variant 0, 1 or 2
  unsigned char m_bAnimated; // written by SetupEntryAnim
  void* m_pBlend;            // a MaterialD3D::BLEND*, null for none
  float m_fFade;
  int m_nLights;
  Vector3* m_pLightPos[8];
  Vector3* m_pLightClr[8];
  Vector3* m_pLightInvRange[8];
  TextureD3D* m_pSkin;
  Vector3 m_vCenter;
  Vector3 m_vAxes[3];        // world axes scaled by the model's half extent
  float m_fTween[4];
  void* m_pStream1;
  void* m_pStream2;
  int m_nStride;
  RenderQueEntry* m_pNext;
};

class Render3D {
public:
  Render3D();
  Render3D(const Render3D&) = default;
  Render3D& operator=(const Render3D&) = default;

  virtual ~Render3D();
  virtual void SetupRender(Matrix44& view, Matrix44& proj, Vector3& camPos);
  virtual void RenderWorldSM() = 0;
  virtual void RenderWorld();
  virtual void PostRenderWorld();
  virtual void PreRenderWorld();
  virtual void SetupPrimitives();
  virtual void SetCustomPrim(Model* model, bool unused);
  virtual void RenderPrimitive(int index, Matrix44& world, int wireOverlay, int markerTriangle);
  virtual void RenderQuad(Vector3& size, Vector3& pos, float* colour, void* texture, float alpha,
                          void* texMatrix, int unused);
  virtual void RenderCube(Vector3& size, Vector3& pos, float* colour, void* blend, int wire);
  virtual void ShowCube(int show, Vector3* size, Vector3* pos, float* colour);
  virtual void RenderCubeSlice(Vector3& a, Vector3& b);
  virtual void RenderSphere(Vector3& centre, float radius, int unused);
  virtual void RenderLight(Vector3& pos, float* colour);
  virtual void RenderLine(Vector3& from, Vector3& to, float* colour);
  virtual void RenderSelectCube(Matrix44* world);
  virtual void RenderScreenQuad(float x, float y, float w, float h, void* texture) = 0;
  virtual void* GetMaterialIndex(int index);
  virtual void* GetTextureManager();
  virtual void* GetMaterialManager();
  virtual void CompileMaterials();
  virtual void Cleanup();
  virtual void SetupShadowMapStates() = 0;
  virtual void SetOverrideTex(void* texture) = 0;
  virtual void RenderObject(ModelD3D* model, Matrix44& world, bool selected, char variant,
                            void* blend, float fade);
  virtual void RenderObjectSM(ModelD3D* model, Matrix44& world);
  virtual void SetAmbient(float r, float g, float b);
  virtual void GetAmbient(float& r, float& g, float& b);
  virtual void SetSunClr(float r, float g, float b);
  virtual void GetSunClr(float& r, float& g, float& b);
  virtual void SetFog(float density, float* colour) = 0;
  virtual float GetFog(float* colour) = 0;
  virtual void PushFog() = 0;
  virtual void PopFog() = 0;
  virtual void DisableFog() = 0;
  virtual void SetSunDir(Vector3& dir);
  virtual Vector3 GetSunDir() = 0;
  virtual void ResetLights();
  virtual void SetupSun();
  virtual void SetupLight(int index, Light* light);
  virtual void SetUseCaustics(int on);
  virtual void ResetCausticTex();
  virtual void SetUseVolumetric(int on) = 0;
  virtual int GetUseCaustics();
  virtual void SetUseShadows(int mode);
  virtual void SetBumpType(int type);
  virtual int GetBumpType();
  virtual int GetUseShadows();
  virtual void* GetCaustTex(float time);
  virtual void SetCausticScale(float scale);
  virtual float GetCausticScale();
  virtual int BeginVolumetric() = 0;
  virtual int EndVolumetric() = 0;
  virtual void ApplyVolumetric() = 0;
  virtual int GetCapsLevel() = 0;
  virtual void CreateShaders() = 0;
  virtual void CreateShadersBasic() = 0;
  virtual bool HasDeviceCap(int mask) = 0;
  virtual void RenderSunShadow() = 0;
  virtual void RenderStaticShadows() = 0;
  virtual void* GetSunShadowTex() = 0;
  virtual void ShowSunShadow() = 0;
  virtual void ShowVolumetricBuffer() = 0;
  virtual void ResetStreams() = 0;
  virtual void SetBlendColor(float r, float g, float b, float a) = 0;
  virtual void LoadNormalizerCubemap() = 0;
  virtual void ClearRenderQueue() = 0;
  virtual RenderQueEntry* AddQueueEntry() = 0;
  virtual void RenderQueue() = 0;
  virtual void SetupEntryAnim(RenderQueEntry* entry, int animated);
  virtual void Present();

  void SetFillMode(int mode) { m_FillMode = mode; }
  int GetFillMode() { return m_FillMode; }
  void SetRenderMode(int mode) { m_RenderMode = mode; }
  int GetRenderMode() { return m_RenderMode; }
  void AddFogThreshold(int delta) { m_FogThreshold += delta; }
  void SetShadowScale(float scale) { m_ShadowScale = scale; }
  float GetShadowScale() { return m_ShadowScale; }
  void SetAnimData(float* tween4, void* stream1, void* stream2, int stride);
  Vector3 GetCamPos() { return m_CamPos; }

  static void SetRenderType(int type);
  static int GetRenderType();

  // The card's capability level 0..3, written by the saver after its warm-up frame.
  static int m_RenderType;

  // Option fields, read and written directly by both deliverables.
  // (public on purpose: the saver inlines accessors over them)
  int m_FillMode;
  int m_UseCaustics;
  int m_UseShadows;
  int m_BumpType;
  float m_CausticScale[3];
  float m_ShadowScale;
  int m_RenderMode;
  int m_FogThreshold;
  float m_AnimTween[4];
  void* m_AnimStream1;
  void* m_AnimStream2;
  int m_AnimStride;
  Vector3 m_CamPos;
};
