#pragma once
// World: the scene singleton. It holds the object table, the named paths over the shared
// path node graph, the scene camera, the renderer and view of the current frame, the frame
// clock and frame-rate counters, the model-name replacement table, the camera start points
// and the sound manager.
//
// The member order and widths up to and including m_nPaths are shared with the saver
// program (it compiles GetFPS_10, GetNPaths and GetPath into its own code): insert nothing
// before m_nPaths and change no width there.

#include "ZRN_Color.h"
#include "ZRN_Event.h"
#include "ZRN_Matrix44.h"
#include "ZRN_Path.h"
#include "ZRN_Vector.h"

class SimpleObject;
class AnimatedObject;
class Light;
class FogVolume;
class ParticleSystem;
class SoundObject;
class ModelD3D;
class Render3D;
class Viewport;
class SoundManager;

// The identity matrix the sun shadow pass uses as its world transform; set by the World's
// constructor.
extern Matrix44 g_matIdentity;

struct MdlReplace_t {
  char from[32];
  char to[32];
};

struct LightInit_t {
  int type;
  float intensity;
  fRGB colour;
  Vector3 position;
};

class World {
public:
  enum {
    MAX_OBJECTS = 20000,
    MAX_PATHS = 1000,
    MAX_MDL_REPLACE = 20,
    MAX_START_POINTS = 32,
    NUM_SIMPLE_POOL = 2000,
    NUM_ANIM_POOL = 1000,
    NUM_LIGHT_POOL = 1000,
    NUM_FOGVOL_POOL = 50,
    NUM_PSYS_POOL = 100,
    NUM_SOUND_POOL = 100,
  };
  // Order of the pool counters in m_uNumObjAlloc.
  enum { POOL_SIMPLE, POOL_ANIM, POOL_LIGHT, POOL_FOGVOL, POOL_PSYS, POOL_SOUND, NUM_POOLS };

  static World* Instance();

  World();
  World(const World&) = default;
  World& operator=(const World&) = default;
  virtual ~World();

  // Object table.
  int GetNumObjs() { return m_nNumObjs; }
  char* GetObjName(int i);
  int AddObject(SimpleObject* obj);
  void RemoveObject(int index, bool compact);
  void RemoveObject(SimpleObject* obj, bool compact);
  void RemoveAllObjects(bool unused);
  SimpleObject* FindObject(int index);
  SimpleObject* FindObject(char* name);
  void ClearSelFlags();
  void ClearObjFlag(int bits);
  void FindCameraTarget();
  void DisableModel(char* modelName);
  int GetNLights();

  // Frame clock and rates.
  void UpdateFloatTime();
  float UpdateFPS();
  float GetSplitTime() { return m_fSplitTime; }
  float GetCurTime() { return m_fCurTime; }
  float GetFPS() { return m_fFPS; }
  float GetFPS_10() { return m_fFPS_10; }
  float GetFPS_Ave() { return m_fFPS_Ave; }
  void ResetTime();
  void ResetAveFPS();
  void StartMovie();
  void SetConstant(char c) { m_cConstant = c; }
  char GetConstant() { return m_cConstant; }
  static void Pause(int on) { m_bPause = on; }
  static void TogglePause() { m_bPause = !m_bPause; }

  // Camera and views.
  void SetCameraObj(SimpleObject* cam, SimpleObject* target)
  {
    m_pCameraObj = cam;
    m_pCameraTarget = target;
  }
  SimpleObject* GetCameraObj() { return m_pCameraObj; }
  SimpleObject* GetCameraTarget() { return m_pCameraTarget; }
  void SetCurView(Viewport* view) { m_pCurView = view; }
  Viewport* GetCurView() { return m_pCurView; }
  Matrix44& GetCameraMatrix();
  void ResetCameraSpd() { m_fCameraSpd = 1.0f; }
  void SetCameraSpd(float s) { m_fCameraSpd = s; }
  void ModCameraSpd(float delta);
  float GetCameraSpd() { return m_fCameraSpd; }
  void ToggleCamView(bool on);
  void ToggleTopView(bool on);
  void ToggleObjView(bool on);
  void ToggleMdlView(bool on);
  bool GetCamView() { return m_bCamView; }

  // Paths.
  void CreatePath(char* name);
  Path* GetPath(int i) { return &m_Paths[i]; }
  int GetNPaths() { return m_nPaths; }

  // Switches.
  void ToggleParticleCull(int on) { m_nParticleCull = on; }
  int GetParticleCull() { return m_nParticleCull; }
  void SetCurveMode(char c) { m_cCurveMode = c; }
  char GetCurveMode() { return m_cCurveMode; }

  // Model-name replacement.
  void ClearMdlReplace() { m_nMdlReplace = 0; }
  void AddMdlReplace(char* from, char* to);
  void SwapMdlName(char* name);
  void SwapMdl(ModelD3D* model, char* name);

  // Camera start points.
  int GetNumStartPoints() { return m_nStartPoints; }
  void SetNumStartPoints(int n);
  int* GetCameraStartNodes() { return m_nCameraStartNodes; }
  int* GetTargetStartNodes() { return m_nTargetStartNodes; }
  int GetOverride(int which, int value);

  // Renderer.
  void SetRender(Render3D* r);
  Render3D* GetRenderer() { return m_Render; }

  // Adding things.
  static bool AddLight(LightInit_t* init);
  void AddGodRays();
  SimpleObject* CopyObject(SimpleObject* src);

  // Per-frame passes.
  void Update();
  void PreRender();
  void Render();
  void PostRender();
  void RenderSM();
  void RenderSM_Static();

  // Queries.
  float DistRay(SimpleObject* obj, Vector3& a, Vector3& b);
  SimpleObject* SelectObj(Vector3& a, Vector3& b);
  SimpleObject* FindObject_Start(unsigned int flagMask, Vector3& pos, float radius);
  SimpleObject* FindObject_Next();

  // Faults met inside the frame loop (a broken path graph, say) are reported once per
  // scene: the first time a distinct fault (same caption and text) is met since the scene
  // was last cleared, it is logged as "File: %s, Line: %d > %s\n" in the given category and
  // shown in a message box with the caption; every later time it is only logged.
  // RemoveAllObjects starts a new scene and forgets what was reported.
  static void ReportSceneFault(const char* unit, int line, int category, const char* caption,
                               const char* text);

  static int m_bPause;
  static unsigned int m_nTimeKey;
  static SoundManager* m_pSoundManager;
  static SimpleObject* m_pFollowCamObj;
  static Render3D* gSaveRender;
  static int m_nCurStartPoint;
  static unsigned short m_uNumObjAlloc[NUM_POOLS];

  static SimpleObject m_aSimpleObjPool[NUM_SIMPLE_POOL];
  static AnimatedObject m_aAnimObjPool[NUM_ANIM_POOL];
  static Light m_aLightPool[NUM_LIGHT_POOL];
  static FogVolume m_aFogVolPool[NUM_FOGVOL_POOL];
  static ParticleSystem m_aPSysPool[NUM_PSYS_POOL];
  static SoundObject m_aSoundObjPool[NUM_SOUND_POOL];

  // Frame-phase timers in seconds, written by the viewport and the font.
  static float m_fRenderTime, m_fSetupRenderTime, m_fPreRenderWorldTime, m_fRenderWorldTime,
      m_fExecRenderTime, m_fPresentTime, m_fClearTime, m_fBeginTime, m_fEndTime, m_fTextState,
      m_fTextVBLock, m_fTextVBFill, m_fTextVBUnlock, m_fUpdateWorld;

protected:
  // Pool hand-out: the next unused element of a pool, or null (logged) when it is spent.
  static SimpleObject* GetSimpleObj();
  static AnimatedObject* GetAnimObj();
  static Light* GetLight();
  static FogVolume* GetFogVol();
  static ParticleSystem* GetPSys();
  static SoundObject* GetSoundObj();

  SimpleObject* m_pImportObj;
  int m_nImportChannel;
  Vector3 m_vImportKey[3];
  int m_nNumObjs;
  SimpleObject* m_pObjects[MAX_OBJECTS];
  SimpleObject* m_pCameraObj;
  SimpleObject* m_pCameraTarget;
  Render3D* m_Render;
  Vector3 m_vCamPos;
  Vector3 m_vCamLookAt;
  Matrix44 m_CameraMatrix;
  Viewport* m_pCurView;
  bool m_bCamView;
  float m_fSplitTime;
  float m_fCurTime;
  float m_fFPS;
  float m_fFPS_10;
  float m_fFPS_Ave;
  float m_fCameraSpd;
  Path m_Paths[MAX_PATHS];
  int m_nPaths;
  // ---- end of the layout shared with the saver program ----
  bool m_bMovie;
  int m_nMovieFrame;
  int m_nParticleCull;
  char m_cCurveMode;
  char m_cConstant;
  int m_nMdlReplace;
  MdlReplace_t m_MdlReplace[MAX_MDL_REPLACE];
  int m_nStartPoints;
  int m_nCameraStartNodes[MAX_START_POINTS];
  int m_nTargetStartNodes[MAX_START_POINTS];
  WorldEventHandler m_EventHandler;
};
