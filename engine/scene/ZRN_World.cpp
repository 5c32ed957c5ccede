// World: construction, the object table and pools, the model-name replacement table, start
// points, camera helpers and the helpers that add things. The frame clock is in
// ZRN_WorldClock.cpp, the per-frame passes and queries in ZRN_WorldPasses.cpp.
#include "ZRN_World.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "ZRN_AnimatedObject.h"
#include "ZRN_FogVolume.h"
#include "ZRN_Light.h"
#include "ZRN_LogFile.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_ParticleSystem.h"
#include "ZRN_PerfCounter.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_SoundManager.h"
#include "ZRN_SoundObject.h"
#include "ZRN_Spline.h"
#include "ZRN_Viewport.h"
#include "winuser.h"

// Keeps the scene's objects in one table where an object's ID is its index, so adding, removing
// and compacting must keep the two in step. AddLight, AddGodRays and CopyObject take an element
// from a fixed pool, fill it in and enter it in the table. Pool elements do not go back one at a
// time: RemoveAllObjects empties the table and rewinds the pool counters together. Removing an
// entry without compacting leaves a null slot, so the loops over the table test for null. The view
// toggles, start points and model-name pairs are separate small states that later calls read back.
int World::m_bPause = 0;
unsigned int World::m_nTimeKey = 1;
SoundManager* World::m_pSoundManager = nullptr;
SimpleObject* World::m_pFollowCamObj = nullptr;
Render3D* World::gSaveRender = nullptr;
int World::m_nCurStartPoint = 0;
unsigned short World::m_uNumObjAlloc[World::NUM_POOLS] = {0, 0, 0, 0, 0, 0};

SimpleObject World::m_aSimpleObjPool[World::NUM_SIMPLE_POOL];
AnimatedObject World::m_aAnimObjPool[World::NUM_ANIM_POOL];
Light World::m_aLightPool[World::NUM_LIGHT_POOL];
FogVolume World::m_aFogVolPool[World::NUM_FOGVOL_POOL];
ParticleSystem World::m_aPSysPool[World::NUM_PSYS_POOL];
SoundObject World::m_aSoundObjPool[World::NUM_SOUND_POOL];

float World::m_fRenderTime = 0.0f, World::m_fSetupRenderTime = 0.0f,
      World::m_fPreRenderWorldTime = 0.0f, World::m_fRenderWorldTime = 0.0f,
      World::m_fExecRenderTime = 0.0f, World::m_fPresentTime = 0.0f, World::m_fClearTime = 0.0f,
      World::m_fBeginTime = 0.0f, World::m_fEndTime = 0.0f, World::m_fTextState = 0.0f,
      World::m_fTextVBLock = 0.0f, World::m_fTextVBFill = 0.0f, World::m_fTextVBUnlock = 0.0f,
      World::m_fUpdateWorld = 0.0f;

Matrix44 g_matIdentity;

namespace {
World* g_pWorld = nullptr;

// Faults reported with a message box since the scene was last cleared, by a hash of their
// caption and text. When the table is full, further faults are only logged.
const int kMaxSceneFaults = 256;
unsigned int g_SceneFaults[kMaxSceneFaults];
int g_nSceneFaults = 0;

// Hashes both strings with 32-bit FNV-1a, so a reported fault takes one integer in g_SceneFaults
// instead of its text. Neither pointer may be null; ReportSceneFault turns null into an empty
// string first.
unsigned int FaultKey(const char* caption, const char* text)
{
  unsigned int h = 2166136261u;
  for (const char* s = caption; *s; ++s)
    h = (h ^ (unsigned char)*s) * 16777619u;
  // The extra byte marks where the caption ends. Without it, "ab" with "c" and "a" with "bc" would
  // give the same key.
  h = (h ^ 0xFFu) * 16777619u;
  for (const char* s = text; *s; ++s)
    h = (h ^ (unsigned char)*s) * 16777619u;
  return h;
}

// Hands out elements in array order: with a count of 5 the caller gets pool[5] and the count
// becomes 6. The capacity must be the real array length and must fit the unsigned short counter.
// No constructor runs here, so an element taken again after RemoveAllObjects is the same C++
// object as before.
template <class T>
T* TakeFromPool(T* pool, int capacity, int which, const char* what)
{
  unsigned short& used = World::m_uNumObjAlloc[which];
  if (used >= capacity) {
    ZRN_LOG_ERROR(LOG_MEMORY, "%s pool is full (%d objects); object refused", what, capacity);
    return nullptr;
  }
  return &pool[used++];
}
} // namespace

World* World::Instance()
{
  if (!g_pWorld)
    g_pWorld = new World();
  return g_pWorld;
}

World::World()
  : m_pImportObj(nullptr), m_nImportChannel(0), m_nNumObjs(0), m_pCameraObj(nullptr),
    m_pCameraTarget(nullptr), m_Render(nullptr), m_vCamPos(0.0f, 0.0f, 0.0f),
    m_vCamLookAt(0.0f, 0.0f, 0.0f), m_pCurView(nullptr), m_bCamView(false), m_fSplitTime(0.0f),
    m_fCurTime(0.0f), m_fFPS(0.0f), m_fFPS_10(0.0f), m_fFPS_Ave(0.0f), m_fCameraSpd(1.0f),
    m_nPaths(0), m_bMovie(false), m_nMovieFrame(0), m_nParticleCull(0), m_cCurveMode(0),
    m_cConstant(0), m_nMdlReplace(0), m_nStartPoints(0)
{
  for (int i = 0; i < 3; ++i)
    m_vImportKey[i] = Vector3(0.0f, 0.0f, 0.0f);
  std::memset(m_pObjects, 0, sizeof(m_pObjects));
  m_CameraMatrix.Identity();
  for (int i = 0; i < MAX_PATHS; ++i)
    m_Paths[i].Init();
  std::memset(m_MdlReplace, 0, sizeof(m_MdlReplace));
  std::memset(m_nCameraStartNodes, 0, sizeof(m_nCameraStartNodes));
  std::memset(m_nTargetStartNodes, 0, sizeof(m_nTargetStartNodes));
  // The counters are static, so building a second World would rewind the pools the first one draws
  // from.
  for (int i = 0; i < NUM_POOLS; ++i)
    m_uNumObjAlloc[i] = 0;
  m_nTimeKey = 1;
  m_pFollowCamObj = nullptr;
  ReadPerfFrequency();
  // Paired with SplineFreeBasis in the destructor. The path overlay evaluates its curves from this
  // shared basis.
  SplineInitBasis(10);
  m_pSoundManager = new SoundManager();
  g_matIdentity.Identity();
}

World::~World()
{
  SplineFreeBasis();
  delete m_pSoundManager;
  m_pSoundManager = nullptr;
}

// ---------------------------------------------------------------------------------------
// Object table
// ---------------------------------------------------------------------------------------

char* World::GetObjName(int i)
{
  // One shared byte stands in for the name of a missing object, so callers must not write through
  // the returned pointer unless they know the object exists.
  static char s_szNone[1] = {0};
  SimpleObject* o = FindObject(i);
  return o ? o->GetName() : s_szNone;
}

// Returns the object's index. An object that already has an ID keeps it and is not entered twice;
// null or a full table gives -1. The table stores only the pointer, so the object has to outlive
// its entry.
int World::AddObject(SimpleObject* obj)
{
  if (!obj)
    return -1;
  if (obj->GetID() >= 0)
    return obj->GetID();
  if (m_nNumObjs >= MAX_OBJECTS) {
    ZRN_LOG_ERROR(LOG_MEMORY, "Object table is full (%d entries); %s not added", MAX_OBJECTS,
                  obj->GetName());
    return -1;
  }
  const int id = m_nNumObjs++;
  m_pObjects[id] = obj;
  obj->SetID(id);
  return id;
}

// Takes an entry out without deleting the object. With compact false the slot stays null and the
// other indices remain valid; with compact true the later entries move down one place and their
// IDs change, so indices kept elsewhere go stale.
void World::RemoveObject(int index, bool compact)
{
  if (index < 0 || index >= m_nNumObjs)
    return;
  if (SimpleObject* o = m_pObjects[index])
    o->SetID(-1);
  m_pObjects[index] = nullptr;
  if (!compact)
    return;
  // Each moved object gets its new index as ID. Removing index 1 from A, B, C moves C from 2 to 1,
  // and the last slot is then cleared.
  for (int i = index + 1; i < m_nNumObjs; ++i) {
    m_pObjects[i - 1] = m_pObjects[i];
    if (m_pObjects[i - 1])
      m_pObjects[i - 1]->SetID(i - 1);
  }
  m_pObjects[--m_nNumObjs] = nullptr;
}

// Finds the slot from the object's own ID. With compact true it also deletes the object, so that
// form is for objects allocated with new, not for elements of the static pools.
void World::RemoveObject(SimpleObject* obj, bool compact)
{
  if (!obj || obj->GetID() < 0)
    return;
  const int index = obj->GetID();
  obj->SetID(-1);
  if (index >= m_nNumObjs || m_pObjects[index] != obj)
    return; // not the entry it claims: leave the table alone
  m_pObjects[index] = nullptr;
  if (!compact)
    return;
  delete obj;
  // The slot is already null, so this call does not touch the deleted object and only closes the
  // gap.
  RemoveObject(index, true);
}

// Resets the objects but deletes none. Since the pool counters go back to zero, the next scene
// reuses the same elements, and pointers kept from the old scene may then refer to a different
// object.
void World::RemoveAllObjects(bool)
{
  for (int i = 0; i < m_nNumObjs; ++i) {
    if (m_pObjects[i])
      m_pObjects[i]->Reset();
    m_pObjects[i] = nullptr;
  }
  m_nNumObjs = 0;
  for (int i = 0; i < NUM_POOLS; ++i)
    m_uNumObjAlloc[i] = 0;
  m_fCameraSpd = 1.0f;
  g_nSceneFaults = 0;
}

SimpleObject* World::FindObject(int index)
{
  // Testing against the capacity is enough: slots at or beyond m_nNumObjs are kept null, so such
  // an index also returns null.
  if (index < 0 || index >= MAX_OBJECTS)
    return nullptr;
  return m_pObjects[index];
}

SimpleObject* World::FindObject(char* name)
{
  if (!name)
    return nullptr;
  // Names need not be unique; the entry with the lowest index wins, and case is ignored.
  for (int i = 0; i < m_nNumObjs; ++i)
    if (m_pObjects[i] && strcasecmp(m_pObjects[i]->GetName(), name) == 0)
      return m_pObjects[i];
  return nullptr;
}

void World::ClearSelFlags() { ClearObjFlag((int)ZRN_OF_SELECTED); }

void World::ClearObjFlag(int bits)
{
  for (int i = 0; i < m_nNumObjs; ++i)
    if (m_pObjects[i])
      m_pObjects[i]->ClearFlag((unsigned int)bits);
}

// Chooses camera and target by flags in one pass. The last camera found wins. A preferred target
// replaces whatever was chosen, while an ordinary target counts only if none has been found yet,
// so a preferred one wins whichever comes first in the table.
void World::FindCameraTarget()
{
  m_pCameraObj = nullptr;
  m_pCameraTarget = nullptr;
  for (int i = 0; i < m_nNumObjs; ++i) {
    SimpleObject* o = m_pObjects[i];
    if (!o)
      continue;
    if (o->IsFlagSet(ZRN_OF_CAMERA))
      m_pCameraObj = o;
    else if (o->IsFlagSet(ZRN_OF_PREFTARGET))
      m_pCameraTarget = o;
    else if (o->IsFlagSet(ZRN_OF_CAMTARGET) && !m_pCameraTarget)
      m_pCameraTarget = o;
  }
}

// Clears the visible and active flags on each object using the model, ignoring case. The objects
// stay in the table and keep their IDs.
void World::DisableModel(char* modelName)
{
  if (!modelName)
    return;
  for (int i = 0; i < m_nNumObjs; ++i) {
    SimpleObject* o = m_pObjects[i];
    if (o && o->GetModel() && strcasecmp(o->GetModel()->GetName(), modelName) == 0)
      o->ClearFlag(ZRN_OF_VISIBLE | ZRN_OF_ACTIVE);
  }
}

int World::GetNLights()
{
  int n = 0;
  for (int i = 0; i < m_nNumObjs; ++i)
    if (m_pObjects[i] && m_pObjects[i]->GetType() == ZRN_OBJ_LIGHT)
      ++n;
  return n;
}

// ---------------------------------------------------------------------------------------
// Pools
// ---------------------------------------------------------------------------------------

SimpleObject* World::GetSimpleObj()
{
  return TakeFromPool(m_aSimpleObjPool, NUM_SIMPLE_POOL, POOL_SIMPLE, "SimpleObject");
}
AnimatedObject* World::GetAnimObj()
{
  return TakeFromPool(m_aAnimObjPool, NUM_ANIM_POOL, POOL_ANIM, "AnimatedObject");
}
Light* World::GetLight() { return TakeFromPool(m_aLightPool, NUM_LIGHT_POOL, POOL_LIGHT, "Light"); }
FogVolume* World::GetFogVol()
{
  return TakeFromPool(m_aFogVolPool, NUM_FOGVOL_POOL, POOL_FOGVOL, "FogVolume");
}
ParticleSystem* World::GetPSys()
{
  return TakeFromPool(m_aPSysPool, NUM_PSYS_POOL, POOL_PSYS, "ParticleSystem");
}
SoundObject* World::GetSoundObj()
{
  return TakeFromPool(m_aSoundObjPool, NUM_SOUND_POOL, POOL_SOUND, "SoundObject");
}

// ---------------------------------------------------------------------------------------
// Paths, replacement table, start points
// ---------------------------------------------------------------------------------------

void World::CreatePath(char* name)
{
  if (m_nPaths >= MAX_PATHS) {
    // The name may be null here, and passing null to %s is undefined, so an empty string is logged
    // instead.
    ZRN_LOG_ERROR(LOG_PATH, "Path table is full (%d paths); path %s refused", MAX_PATHS,
                  name ? name : "");
    return;
  }
  char copy[PATH_NAME_LEN];
  SimpleObject::CopyName(copy, name);
  m_Paths[m_nPaths++].SetName(copy);
}

// A pair that differs only in case would change nothing, so it is dropped without using up a slot.
void World::AddMdlReplace(char* from, char* to)
{
  if (!from || !to || strcasecmp(from, to) == 0)
    return;
  if (m_nMdlReplace >= MAX_MDL_REPLACE) {
    ZRN_LOG_ERROR(LOG_MEMORY, "Model replacement table is full (%d pairs); %s -> %s refused",
                  MAX_MDL_REPLACE, from, to);
    return;
  }
  SimpleObject::CopyName(m_MdlReplace[m_nMdlReplace].from, from);
  SimpleObject::CopyName(m_MdlReplace[m_nMdlReplace].to, to);
  ++m_nMdlReplace;
}

// Overwrites the name in place with the first matching pair. The result is not looked up again:
// with a to b and b to c in the table, a becomes b. If a name was added twice, the earlier pair
// wins.
void World::SwapMdlName(char* name)
{
  if (!name)
    return;
  for (int i = 0; i < m_nMdlReplace; ++i)
    if (strcasecmp(m_MdlReplace[i].from, name) == 0) {
      // The caller's buffer must have room for the replacement, whose field is 32 bytes, even when
      // the old name is shorter.
      std::strcpy(name, m_MdlReplace[i].to);
      return;
    }
}

void World::SwapMdl(ModelD3D*, char* name) { SwapMdlName(name); }

// Clamps the count to the length of the start node arrays, so 40 becomes 32 and -1 becomes 0.
// GetOverride relies on this bound when it indexes them.
void World::SetNumStartPoints(int n)
{
  if (n < 0 || n > MAX_START_POINTS) {
    ZRN_LOG_ERROR(LOG_MEMORY, "%d camera start points; only %d are kept", n, MAX_START_POINTS);
    n = n < 0 ? 0 : MAX_START_POINTS;
  }
  m_nStartPoints = n;
}

// Returns the current start point's camera node for 1 and its target node for 2. Any other
// selector, or a current start point outside the count, gives back the caller's value unchanged.
int World::GetOverride(int which, int value)
{
  if (m_nStartPoints <= 0 || m_nCurStartPoint < 0 || m_nCurStartPoint >= m_nStartPoints)
    return value;
  if (which == 1)
    return m_nCameraStartNodes[m_nCurStartPoint];
  if (which == 2)
    return m_nTargetStartNodes[m_nCurStartPoint];
  return value;
}

// ---------------------------------------------------------------------------------------
// Camera and views
// ---------------------------------------------------------------------------------------

Matrix44& World::GetCameraMatrix()
{
  Vector3 up(0.0f, 0.0f, 1.0f);
  // Rebuilt on each call from the stored position and look-at point, with z as up. The returned
  // reference is to the member, so a later call overwrites it.
  m_CameraMatrix.LookAt(m_vCamPos, m_vCamLookAt, up);
  return m_CameraMatrix;
}

// Keeps the speed between 0.6 and 2.0: from 1.0, a delta of 1.5 gives 2.5 and is cut to 2.0.
// SetCameraSpd applies no such limit.
void World::ModCameraSpd(float delta)
{
  m_fCameraSpd += delta;
  if (m_fCameraSpd < 0.6f)
    m_fCameraSpd = 0.6f;
  if (m_fCameraSpd > 2.0f)
    m_fCameraSpd = 2.0f;
}

void World::ToggleCamView(bool on)
{
  m_bCamView = on;
  m_fCameraSpd = 1.0f;
  if (!m_pCurView)
    return;
  // The scene camera and the viewport's own camera update exclude each other: Update sets the view
  // while m_bCamView is on, so the viewport's update is switched off then.
  m_pCurView->ToggleCameraUpdate(!on);
  if (on) {
    m_pCurView->FixToTopView(0);
    m_pCurView->FixToObjView(0);
  }
}

// Switching on first leaves the camera view, which also resets the camera speed, and then the
// object view. Switching off only releases the top view.
void World::ToggleTopView(bool on)
{
  if (on) {
    ToggleCamView(false);
    if (m_pCurView)
      m_pCurView->FixToObjView(0);
  }
  if (m_pCurView)
    m_pCurView->FixToTopView(on);
}

void World::ToggleObjView(bool on)
{
  if (on) {
    ToggleCamView(false);
    // Passing false skips the branch in ToggleTopView that would drop other views, so this only
    // releases the top view.
    ToggleTopView(false);
  }
  if (m_pCurView)
    m_pCurView->FixToObjView(on);
}

void World::ToggleMdlView(bool on)
{
  if (on) {
    m_bCamView = false;
    m_fCameraSpd = 1.0f;
    if (m_pCurView) {
      m_pCurView->ToggleCameraUpdate(1);
      m_pCurView->FixToTopView(0);
      m_pCurView->FixToObjView(0);
    }
  }
  if (m_pCurView)
    m_pCurView->FixToMdlView(on);
}

// ---------------------------------------------------------------------------------------
// Renderer
// ---------------------------------------------------------------------------------------

void World::SetRender(Render3D* r)
{
  // Kept in both places because PreRender and Render fetch gSaveRender when the member is null.
  m_Render = r;
  gSaveRender = r;
  if (!r) {
    static const char kMsg[] = "World::SetRender() -- render==NULL";
    MessageBoxA(nullptr, kMsg, "ERROR", MB_OK);
    // The line number this message has always carried in the log.
    g_Log.ErrorAt("ZRN_World", 189, LOG_MEMORY, "%s", kMsg);
  }
}

// ---------------------------------------------------------------------------------------
// Adding things
// ---------------------------------------------------------------------------------------

bool World::AddLight(LightInit_t* init)
{
  World* w = Instance();
  if (!init)
    return false;
  // Checked before taking from the pool, so a full table does not use up a light that could not be
  // entered.
  if (w->m_nNumObjs >= MAX_OBJECTS) {
    ZRN_LOG_ERROR(LOG_MEMORY, "Object table is full (%d entries); light not added", MAX_OBJECTS);
    return false;
  }
  Light* l = GetLight();
  if (!l)
    return false;
  l->SetLightType(init->type);
  l->SetIntensity(init->intensity);
  l->SetDiffuseColor(init->colour);
  l->SetSpecularColor(init->colour);
  l->SetLoc(init->position);
  // The light is entered here directly instead of through AddObject, so an ID left on the pool
  // element cannot stop it from being added. The name comes from the index: 7 gives LIGHT07 and
  // 123 gives LIGHT123.
  const int id = w->m_nNumObjs;
  char name[32];
  std::snprintf(name, sizeof(name), "LIGHT%02d", id);
  l->SetName(name);
  l->SetID(id);
  w->m_pObjects[id] = l;
  ++w->m_nNumObjs;
  return true;
}

// Adds the fog volume at most once while an object of that name is in the table, so repeated calls
// do not draw further elements from the pool.
void World::AddGodRays()
{
  char name[] = "GodRays";
  if (FindObject(name))
    return;
  FogVolume* fv = GetFogVol();
  if (!fv)
    return;
  Color3 white(1.0f, 1.0f, 1.0f);
  fv->SetColor(white, 3.0f);
  Vector3 scale(300.0f, 300.0f, 40.0f), loc(4.0f, -106.0f, 14.0f), dir(0.0f, 0.0f, -1.0f);
  fv->SetScale(scale);
  fv->SetLoc(loc);
  fv->SetDensityTex(nullptr);
  fv->SetProjectDir(dir);
  fv->SetUseCaustics(1);
  fv->SetName(name);
  if (fv->GetID() < 0)
    AddObject(fv);
}

SimpleObject* World::CopyObject(SimpleObject* src)
{
  if (!src)
    return nullptr;
  SimpleObject* copy = GetSimpleObj();
  if (!copy)
    return nullptr;
  // A copy of a copy takes the source's base name instead of gaining a second suffix.
  char base[SimpleObject::NAME_LEN];
  SimpleObject::CopyName(base, src->GetName());
  const int len = (int)std::strlen(base);
  if (char* c = std::strrchr(base, 'C'))
    if (c - base >= len - 3)
      *c = 0;
  char name[64];
  // The count is the index AddObject will assign next, so it serves as the suffix. With 40 entries
  // in the table, a source named treeC12 is cut to tree and its copy becomes treeC40.
  std::snprintf(name, sizeof(name), "%sC%d", base, m_nNumObjs);
  copy->SetName(name);
  copy->SetModel(src->GetModel());
  copy->SetMatrix(src->GetMatrix_NoScale());
  copy->SetScale(src->GetScale());
  copy->SetFlags(src->GetFlags()); // a hidden source gives a copy that is not visible
  if (copy->GetID() < 0)
    AddObject(copy);
  return copy;
}

// ---------------------------------------------------------------------------------------
// Faults met inside the frame loop
// ---------------------------------------------------------------------------------------

void World::ReportSceneFault(const char* unit, int line, int category, const char* caption,
                             const char* text)
{
  if (!caption)
    caption = "";
  if (!text)
    text = "";
  g_Log.ErrorAt(unit ? unit : "ZRN_World", line, category, "%s", text);
  const unsigned int key = FaultKey(caption, text);
  for (int i = 0; i < g_nSceneFaults; ++i)
    if (g_SceneFaults[i] == key)
      return;
  if (g_nSceneFaults >= kMaxSceneFaults)
    return;
  // Recorded before the box opens. MessageBoxA runs its own message loop until it is closed, so
  // the same fault met in that time finds its key and opens no second box.
  g_SceneFaults[g_nSceneFaults++] = key;
  MessageBoxA(nullptr, text, caption, MB_OK);
}
