#pragma once
// RenderD3D: the Direct3D 8 implementation of Render3D, the one renderer of the process.
//
// The members below stand in their final order. This class's own units fill them by topic:
//   ZRN_RenderD3D.cpp         construction, device adoption, capabilities, ambient, sun, fog,
//                             shader matrices, normalizer cube map, Present, clean-up
//   ZRN_RenderD3DLights.cpp   the per-frame local lights and their distance fade
//   ZRN_RenderD3DShaders.cpp  the compiled shaders, vertex declarations and constant registers
//   ZRN_RenderD3DQueue.cpp    world passes and the render queue
//   ZRN_RenderD3DShadows.cpp  shadow maps, the volumetric buffer and caustics
//   ZRN_RenderD3DPrims.cpp    immediate primitives
//   ZRN_RenderD3DQuads.cpp    the quad batch
// Operations of the interface whose bodies live in a later unit are declared here already;
// until that unit exists the base class's behaviour (or an empty body) stands in.

#include "ZRN_Render3D.h"
#include "d3d8.h"

class TextureD3D;
class TextureManagerD3D;
class MaterialD3D;
class MaterialManagerD3D;
class Model;
class Color4;

// 1 table fog (per pixel, from depth), 0 vertex fog. Cleared when the card fogs per vertex.
extern int g_bUseTableFog;

class RenderD3D : public Render3D {
public:
  enum {
    NUM_PRIM_SLOTS = 6,
    MAX_CUSTOM_GROUPS = 256,
    MAX_CAUSTIC_FRAMES = 32,
    MAX_SHADER_HANDLES = 100,
    MAX_QUEUE_ENTRIES = 10000,
    MAX_LOCAL_LIGHTS = 32,
    MAX_SHADER_LIGHTS = 4, // local lights the vertex-lit shaders read (c38 .. c49)
    MAX_QUADS = 10000,
  };

  // The vertex-shader handle table, in its fixed order: material compilation stores pointers
  // to these entries in its passes and the render queue dereferences them at draw time.
  enum VertexShaderIndex {
    VS_DOT3_DIRECTIONAL = 0,
    VS_DOT3_DIRECTIONAL4 = 1,
    VS_DOT3_DIRECTIONAL_CAUSTICS = 2,
    VS_DOT3_DIRECTIONAL_CAUSTICS_SHADOW = 3,
    VS_PARTICLE = 4,
    VS_PROJ_SCRQUAD = 5,
    VS_VOLUME = 6,
    VS_DOT3_DIR_ANIM = 7,
    VS_DOT3_DIR4_ANIM = 8,
    VS_DOT3_DIR_CAUSTICS_ANIM = 9,
    VS_NBT_ANIM_SHADOW = 10,
    VS_DOT3_DIR_CAUSTICS_SHADOW_ANIM = 11,
    VS_TWEEN_BASIC = 12,
    VS_TWEEN_CAUSTICS = 13,
    VS_TWEEN_SHADOW = 14,
    VS_SUNLIGHT_BASIC = 15,
    VS_SUNLIGHT_CAUSTICS = 16,
    VS_TWEEN_ENVMAP_S0 = 17,
    VS_TWEEN_ENVMAP_S1 = 18,
    VS_TWEEN_ENVMAP_S2 = 19,
    VS_PP_ATTN = 20,
    VS_DOT3_POINTLIGHT = 21,
    NUM_VERTEX_SHADERS = 22
  };
  enum PixelShaderIndex {
    PS_BUMP_LIGHTING = 0,
    PS_BUMP_DIFF = 1,
    PS_BUMP_DIFF_SPEC = 2,
    PS_PP_ATTN = 3,
    PS_EXTRACT_HOT = 4,
    PS_BLUR = 5,
    NUM_PIXEL_SHADERS = 6
  };

  // Vertex-shader constant registers (four floats each).
  enum VertexConstant {
    VC_ZERO = 0,              // (0, 0, 0, 0)
    VC_ONE = 1,               // (1, 1, 1, 1)
    VC_WORLDVIEWPROJ = 2,     // c2-c5: transpose(world x view x projection)
    VC_WORLDVIEW = 6,         // c6-c9: transpose(world x view); c8 gives view-space depth
    VC_INVWORLDVIEW = 10,     // c10-c12: rows 0..2 of inverse(world x view)
    VC_WORLD = 13,            // c13-c16: transpose(world)
    VC_HALF = 18,             // (0.5, 0.5, 0.5, 0.5)
    VC_LIGHT_COLOR = 19,      // colour of the light of the current pass
    VC_SUN_VECTOR = 21,       // xyz = -sun direction
    VC_LIGHT_POS = 22,        // position of the local light of the current pass
    VC_BUMP_SCALE = 23,       // w = bump scale of the material
    VC_CAUSTIC_PROJ = 24,     // c24-c25: view space to caustic texture space
    VC_SHADOW_PROJ = 28,      // c28-c31: view space to shadow-map texture space
    VC_VOLUME_COLOR = 32,     // Volume shader: colour
    VC_VOLUME_DEPTH = 33,     // Volume shader: (far depth, 1 / thickness)
    VC_TWEEN = 34,            // tween factor in all four
    VC_MAT_AMBIENT = 35,      // material ambient plus emissive
    VC_MAT_DIFFUSE = 36,      // material diffuse
    VC_LIGHTS_COLOR = 38,     // c38-c41 local light colours (quad shaders: transpose(projection))
    VC_LIGHTS_POS = 42,       // c42-c45 local light world positions
    VC_LIGHTS_INVRANGE = 46,  // c46-c49 local light inverse range radii
    VC_FOG = 50,              // (-fog density, 1, -0.0008, -0.0008)
    VC_CAMERA_POS = 53,       // camera position
    VC_MAT_SPECULAR = 54,     // material specular
    VC_SPEC_POWER = 55,       // specular sharpening factor in all four
    VC_LIGHT_INVRANGE = 56,   // inverse range radii of the local light of the current pass
    VC_VIEWPORT_CONST = 64,   // (0.25, 0.5, 1, -1)
  };
  // Pixel-shader constant register of the ambient term the bump shaders add.
  enum { PC_AMBIENT = 3 };

  // HasDeviceCap bits.
  enum { CAP_MULTIPLYADD = 1, CAP_ADDSIGNED = 2, CAP_TWEENING = 4 };

  // One material group of the custom primitive.
  struct CUSTOM_GROUP {
    MaterialD3D* material;
    IDirect3DIndexBuffer8* indexBuffer;
    int indexCount;
  };
  // One local light of the frame (colour already faded by distance).
  struct LOCAL_LIGHT {
    Vector3 pos;
    Vector3 color;
    Vector3 invRange;
  };

  RenderD3D();
  ~RenderD3D() override;

  // Render3D operations of this renderer.
  void SetupRender(Matrix44& view, Matrix44& proj, Vector3& camPos) override;
  void RenderWorldSM() override;
  void RenderWorld() override;
  void PostRenderWorld() override;
  void PreRenderWorld() override;
  void SetupPrimitives() override;
  void SetCustomPrim(Model* model, bool unused) override;
  void RenderPrimitive(int index, Matrix44& world, int wireOverlay, int markerTriangle) override;
  void RenderQuad(Vector3& size, Vector3& pos, float* colour, void* texture, float alpha,
                  void* texMatrix, int unused) override;
  void RenderCube(Vector3& size, Vector3& pos, float* colour, void* blend, int wire) override;
  void ShowCube(int show, Vector3* size, Vector3* pos, float* colour) override;
  void RenderCubeSlice(Vector3& a, Vector3& b) override;
  void RenderSphere(Vector3& centre, float radius, int unused) override;
  void RenderLight(Vector3& pos, float* colour) override;
  void RenderLine(Vector3& from, Vector3& to, float* colour) override;
  void RenderSelectCube(Matrix44* world) override;
  void RenderScreenQuad(float x, float y, float w, float h, void* texture) override;
  void* GetMaterialIndex(int index) override;
  void* GetTextureManager() override;
  void* GetMaterialManager() override;
  void CompileMaterials() override;
  void Cleanup() override;
  void SetupShadowMapStates() override;
  void SetOverrideTex(void* texture) override;
  void RenderObject(ModelD3D* model, Matrix44& world, bool selected, char variant, void* blend,
                    float fade) override;
  void RenderObjectSM(ModelD3D* model, Matrix44& world) override;
  void SetAmbient(float r, float g, float b) override;
  void GetAmbient(float& r, float& g, float& b) override;
  void SetSunClr(float r, float g, float b) override;
  void GetSunClr(float& r, float& g, float& b) override;
  void SetFog(float density, float* colour) override;
  float GetFog(float* colour) override;
  void PushFog() override;
  void PopFog() override;
  void DisableFog() override;
  void SetSunDir(Vector3& dir) override;
  Vector3 GetSunDir() override;
  void ResetLights() override;
  void SetupSun() override;
  void SetupLight(int index, Light* light) override;
  void SetUseCaustics(int on) override;
  void ResetCausticTex() override;
  void SetUseVolumetric(int on) override;
  void SetUseShadows(int mode) override;
  void* GetCaustTex(float time) override;
  void SetCausticScale(float scale) override;
  int BeginVolumetric() override;
  int EndVolumetric() override;
  void ApplyVolumetric() override;
  int GetCapsLevel() override;
  void CreateShaders() override;
  void CreateShadersBasic() override;
  bool HasDeviceCap(int mask) override;
  void RenderSunShadow() override;
  void RenderStaticShadows() override;
  void* GetSunShadowTex() override;
  void ShowSunShadow() override;
  void ShowVolumetricBuffer() override;
  void ResetStreams() override;
  void SetBlendColor(float r, float g, float b, float a) override;
  void LoadNormalizerCubemap() override;
  void ClearRenderQueue() override;
  RenderQueEntry* AddQueueEntry() override;
  void RenderQueue() override;
  void SetupEntryAnim(RenderQueEntry* entry, int animated) override;
  void Present() override;

  // Device adoption: effective once (until Cleanup); called before each frame's SetupRender.
  void InitDevice(IDirect3DDevice8* device);

  // CreateShaders and CreateShadersBasic with their result: true when the shaders exist after
  // the call. On the first failing creation the rest are not made; the counts say how many were.
  bool CreateShaderSet();
  bool CreateShaderSetBasic();

  // Matrix constants of an object drawn with the stored view and projection (c2-c16, c53).
  void SetShaderMatrices(Matrix44& world);
  // The normalizer cube map on a stage (clamped U, V, W, no mip filter); nothing without it.
  void BindNormalizerCubemap(int stage);
  // Fog colour black for additive light passes, and back.
  void BlankFogColor();
  void RestoreFogColor();
  // 1 up to 2000 units from the camera, 0 from 2300 on, linear between.
  static float LightDistanceFade(float distance);

  // Render queue helpers.
  void GatherEntryLights(RenderQueEntry* entry);
  void RenderQueueEntry(RenderQueEntry* entry);
  // Caustic stages of pass 0 of a non-bump material.
  void SetupCausticStages(MaterialD3D* material, bool selected, char variant, ModelD3D* model);

  // The quad batch, always in this order: InitQuadBuffers, BeginQuads(n), n quads, EndQuads,
  // DrawQuads.
  void InitQuadBuffers();
  bool BeginQuads(unsigned short n);
  void AddStreak(Vector3* from, Vector3* to, float width, Color4* colour);
  void AddBillboard(Vector3* pos, float* halfSize, Color4* colour, float angle);
  void EndQuads();
  void DrawQuads(int projected);
  void RenderWireMesh(IDirect3DVertexBuffer8* vb, IDirect3DIndexBuffer8* ib, int vertexCount,
                      int triangleCount, int wire);

  // The shader handle table: entry addresses stay fixed for the renderer's life, so passes can
  // keep pointers to them and see handles created later.
  DWORD* GetVShaderHandle(int index) { return &m_VShaders[index]; }
  DWORD* GetPShaderHandle(int index) { return &m_PShaders[index]; }
  int GetNumVShaders() const { return m_nVShaders; }
  int GetNumPShaders() const { return m_nPShaders; }
  int GetPixelShaderLevel() const { return m_nPSLevel; }

  Matrix44& GetViewMatrix() { return m_View; }
  Matrix44& GetProjMatrix() { return m_Proj; }
  unsigned int GetPackedAmbient() const { return m_uAmbient; }
  int GetNumLocalLights() const { return m_nLocalLights; }
  const LOCAL_LIGHT& GetLocalLight(int i) const { return m_LocalLights[i]; }
  IDirect3DCubeTexture8* GetNormalizerCubemap() { return m_pNormalizerCube; }

  // The one device of the process, read directly by the viewport, fog volumes, models,
  // particle systems and the glow filter.
  static IDirect3DDevice8* m_Device;
  static bool m_bDeviceAdopted;
  // The fog colour (0xFFRRGGBB) that BlankFogColor saved.
  static DWORD m_uSavedFogColor;

  // One vertex-shader creation of a set (handle entry, source, declaration).
  struct SHADER_STEP;

protected:
  void ApplyFog();
  bool CreateShaderSteps(const SHADER_STEP* steps, int count, float specularPower);
  bool CreateVertexShaderAt(int entry, int source, const DWORD* declaration);
  bool CreatePixelShaderAt(int entry);
  void DeleteShaders();
  // The immediate primitives' shared buffers (line, boxes, quad, selection cube, screen quad).
  void ReleaseSharedPrimBuffers();

  // 1. Primitive slots: vertex buffer (64-byte vertices), bump-basis vertex buffer (68-byte
  //    vertices), index buffer.
  IDirect3DVertexBuffer8* m_pPrimVB[NUM_PRIM_SLOTS];
  IDirect3DVertexBuffer8* m_pPrimBasisVB[NUM_PRIM_SLOTS];
  IDirect3DIndexBuffer8* m_pPrimIB[NUM_PRIM_SLOTS];
  // 2. The normalizer cube texture.
  IDirect3DCubeTexture8* m_pNormalizerCube;
  // 3. The custom primitive (slot 1 from an editable model): its material groups, the model
  //    it came from and that model's first material.
  CUSTOM_GROUP m_CustomGroups[MAX_CUSTOM_GROUPS];
  int m_nCustomGroups;
  Model* m_pCustomModel;
  MaterialD3D* m_pCustomMaterial;
  // 4. The quad batch: quads announced, vertices written, write pointer of the locked buffer,
  //    vertex buffer, index buffer.
  int m_nQuads;
  int m_nQuadVerts;
  BYTE* m_pQuadWrite;
  IDirect3DVertexBuffer8* m_pQuadVB;
  IDirect3DIndexBuffer8* m_pQuadIB;
  // 5. Vertex and index counts of the primitive slots.
  int m_nPrimVerts[NUM_PRIM_SLOTS];
  int m_nPrimIndices[NUM_PRIM_SLOTS];
  // 6. Render targets "SunShadow", "StaticShadows", "VolumetricBuffer".
  TextureD3D* m_pSunShadow;
  TextureD3D* m_pStaticShadows;
  TextureD3D* m_pVolumetricBuffer;
  // 7. The managers (owned).
  TextureManagerD3D* m_pTextureManager;
  MaterialManagerD3D* m_pMaterialManager;
  // 8. Ambient colour and its packed 0x00RRGGBB form.
  float m_fAmbient[3];
  unsigned int m_uAmbient;
  // 9. Sun direction (unit length) and colour.
  Vector3 m_vSunDir;
  float m_fSunClr[3];
  // 10. Fog density and colour; the pair PushFog saved.
  float m_fFogDensity;
  float m_fFogClr[3];
  float m_fSavedFogDensity;
  float m_fSavedFogClr[3];
  // 11. Caustic frames (an array of MAX_CAUSTIC_FRAMES when loaded); the three caustic
  //     projections and the three per-frame caustic matrices.
  int m_nCausticFrames;
  TextureD3D* m_pCausticFrames;
  Matrix44 m_CausticProj[3];
  Matrix44 m_CausticMtx[3];
  // 12. Shadow matrix (view space to shadow-map texture space); view and projection of the
  //     last SetupRender.
  Matrix44 m_ShadowMtx;
  Matrix44 m_View;
  Matrix44 m_Proj;
  // 13. Pixel-shader level 0..4.
  int m_nPSLevel;
  // 14. Shader handles, each list with its count of created shaders.
  DWORD m_VShaders[MAX_SHADER_HANDLES];
  unsigned short m_nVShaders;
  DWORD m_PShaders[MAX_SHADER_HANDLES];
  unsigned short m_nPShaders;
  // 15. The render queue.
  int m_nQueueEntries;
  RenderQueEntry m_Queue[MAX_QUEUE_ENTRIES];
  RenderQueEntry* m_pQueueFirst;
  // 16. The debug box.
  int m_bShowCube;
  Vector3 m_vCubeSize;
  Vector3 m_vCubePos;
  float m_fCubeClr[4];
  // 17. Shadow-map size (1024 or 512; 0 before the targets exist).
  float m_fShadowMapSize;
  // 18. Capability bits of HasDeviceCap, -1 until first read.
  int m_nCapsCache;
  // 19. Local lights of the frame.
  int m_nLocalLights;
  LOCAL_LIGHT m_LocalLights[MAX_LOCAL_LIGHTS];
  // 20. Shaders created once per renderer (never cleared); the one-shot override texture of
  //     RenderObject.
  bool m_bShadersCreated;
  TextureD3D* m_pOverrideTex;
};
