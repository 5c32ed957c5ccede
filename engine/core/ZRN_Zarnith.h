#pragma once
// Zarnith: the engine's front door. One static instance, Zarnith::m_ZRN, through which a host
// starts the engine in a window, sets up the file layer, runs the frame (Update, Render with
// its present), adds models, objects, skins and particle systems, switches effects, plays 2D
// sounds, shows text boxes and shuts the engine down.
//
// The saver program reads m_pViewport, m_pRender and m_pWorld of m_ZRN directly: the member
// order and widths below are shared with it. Insert nothing, change no width.
//
// The facade owns the renderer, the viewport manager (with its one Direct3D viewport), the
// model importer and the glow filter. The World, its sound manager and the heap arena
// outlive it: Destroy leaves them, and Init may run again after Destroy.
//
// Names handed in (model, texture and file names) are copied into the facade's own buffers
// before they reach the file layer, which reduces pack names in place: callers may pass
// string literals.
//
// Sources: ZRN_Zarnith.cpp (life cycle, file system, switches, sounds, text boxes),
// ZRN_ZarnithAssets.cpp (models, textures, objects, skins, particle systems),
// ZRN_ZarnithPick.cpp (ray tests).

#include "ZRN_Matrix44.h"
#include "ZRN_Vector.h"
#include "windef.h"

class EngineHeap;
class ViewportManager;
class Viewport;
class Render3D;
class World;
class ModelImporter;
class PostProcessFX;
class VoxelTerrain;
class ModelD3D;
class TextureD3D;
class SimpleObject;

struct SkinSwap_t {
  char from[32];
  char to[32];
  int colour;  // packed 32-bit colour written into the path node's skin command
};

class Zarnith {
public:
  enum { ROOT_LEN = 64, NAME_LEN = 32 };

  // ---- life cycle ----
  // Log, heap, viewport manager, viewport, window and device, renderer and shaders, World
  // binding, importer, data root, model registry and (capability level 2 and up) the glow
  // filter. False only when an allocation failed (the partial clean-up is done).
  bool Init(HWND parent, HINSTANCE instance, char* root, int windowed, int x, int y, int width,
            int height, int mode);
  // Input and cameras (the manager), then the World's frame. The manager's result; 0 without.
  int Update();
  // Every viewport's frame, the glow filter around it (unless off or in wireframe), the
  // active text box, then the present.
  void Render();
  // Deletes the viewport manager (and so the viewport and device), the importer, the filter
  // and the renderer; closes the log and the file layer. The World and the heap live on.
  void Destroy();

  // ---- file system, data root, heap ----
  void SetupFileSystem(bool direct, char* path, bool write);
  void SetDataRoot(const char* root);
  void ClearHeap();

  // ---- models, textures, objects ----
  ModelD3D* LoadOrCreateModel(char* name, char* file);
  ModelD3D* ImportLightWaveObjFile(char* name, char* file);
  ModelD3D* ImportXFile(char* name, char* file);
  int SaveModel(char* file, ModelD3D* model);
  int LoadModel_MdlEdit(char* name, char* file);
  TextureD3D* LoadOrCreateTexture(char* name, char* file);
  SimpleObject* AddObject(char* name, char* file, Matrix44* matrix, int forceAnim);
  void SetObjectSkin(SimpleObject* obj, char* skin);
  void SwapSkins(int n, SkinSwap_t* swaps);
  // The skin texture of that name in the renderer's texture manager; else a free pool record
  // named so, loaded from "<data root>\<name>.dds" and added. Null without a texture manager
  // or a free record. Object skins and the path nodes' skin commands both come from here.
  static TextureD3D* FindOrLoadSkin(Render3D* render, const char* name);
  void AddParticleSystem(char* name, char* file, Vector3* pos);

  // ---- picking ----
  // The nearest model hit of a type-0 object along the ray into *hit; false (and *hit
  // untouched) when nothing is hit.
  bool RayTrace(Vector3* origin, Vector3* dir, Vector3* hit);
  // RayTrace along the viewport's ray under the mouse.
  bool Pick(Vector3* hit);

  // ---- switches ----
  void EnablePostProcessFX(bool on) { m_bPostFX = on ? 1 : 0; }
  int IsPostProcessFXEnabled() { return m_bPostFX; }
  void EnableLocalLighting(bool on) { m_bLocalLighting = on ? 1 : 0; }
  int IsLocalLightingEnabled() { return m_bLocalLighting; }
  void EnableParticles(bool on) { m_bParticles = on ? 1 : 0; }
  int IsParticlesEnabled() { return m_bParticles; }
  void SetPathSpdMul(float mul) { m_fPathSpdMul = mul; }
  float GetPathSpdMul() { return m_fPathSpdMul; }
  // Clears (on) or sets (off) the disabled flag of the registered model of that name.
  void EnableModel(char* name, bool on);
  bool IsModelEnabled(char* name);

  // ---- 2D sounds (the World's sound manager) ----
  int Create2DSound(char* file);
  void Play2DSound(int slot);
  void Set2DSoundVolume(int slot, float volume);
  void Stop2DSound(int slot);
  void Delete2DSound(int slot);

  // ---- text boxes ----
  void AddTextBox(int x, int y, int width, int height, unsigned char frameR,
                  unsigned char frameG, unsigned char frameB, unsigned char insideR,
                  unsigned char insideG, unsigned char insideB, unsigned char textR,
                  unsigned char textG, unsigned char textB, int closeOnMatch, int slot,
                  char* word);
  // The slot Render draws and polls each frame; -1: none.
  void RenderTextBox(int slot);
  int IsTextBoxOpen(int slot);

  // ---- terrain (never created) ----
  void AddTerrainSphere(Vector3* centre, float radius);
  void SmoothTerrain(int passes);

  // ---- members (layout shared with the saver program) ----
  EngineHeap* m_pHeap;
  ViewportManager* m_pViewportMgr;
  Viewport* m_pViewport;
  Render3D* m_pRender;
  World* m_pWorld;
  ModelImporter* m_pImporter;
  PostProcessFX* m_pPostFX;
  VoxelTerrain* m_pTerrain;
  int m_bPostFX;
  int m_bLocalLighting;
  int m_bParticles;
  int m_bTerrain;
  float m_fPathSpdMul;

  static Zarnith m_ZRN;
  static char m_szRoot[ROOT_LEN];

private:
  // True when this frame runs through the glow filter.
  bool PostFXThisFrame();
  // The two imports: the registered model of that name goes, the importer's model (if any)
  // is named and registered.
  ModelD3D* ImportModel(char* name, char* file, bool lightWave);

  // The facade's own copy of a caller's name, cut at 259 characters.
  struct OwnText {
    explicit OwnText(const char* src);
    char text[260];
  };
};
