// World: the per-frame update, the render passes the renderer drives, the shadow passes and
// the queries over the object table (pick by ray, proximity search).
#include <cmath>

#include "ZRN_ExtBase.h"
#include "ZRN_Light.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_Path.h"
#include "ZRN_Render3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_SoundManager.h"
#include "ZRN_Spline.h"
#include "ZRN_Viewport.h"
#include "ZRN_World.h"
#include "ZRN_Zarnith.h"
#include "ZRN_ScriptSystem.h"

namespace {
// Runs the scene's frame over the object table: Update advances the clock, objects, lights, camera
// links and sound listener, and the render passes then draw the result. PreRender fills the
// volumetric buffer, Render draws opaque objects before translucent ones, and PostRender adds
// particles and applies the buffer. The two shadow passes divide casters into moving and static
// ones. The ray pick and the proximity search read the same table, and the search keeps its place
// in file-level variables between calls.
bool ParticlesEnabled() { return Zarnith::m_ZRN.IsParticlesEnabled() != 0; }

// Shadow casters whose centre lies at or below this height are left out.
const float kShadowFloorZ = -1.9f;

// Set by the first pre-render pass that draws fog volumes into the volumetric buffer.
bool g_bVolumetric = false;

// The proximity search (one at a time).
unsigned int g_uSearchMask = 0;
// Holds a copy of the search position, so the caller's vector need not outlive FindObject_Start.
Vector3 g_vSearchPos;
float g_fSearchRadius = 0.0f;
int g_nSearchNext = 0;

// An extension in slot 0 marks an object as moving for the shadow passes, even when its model has
// no sequences.
bool HasPathExt(SimpleObject* o) { return o->GetExt(0) != nullptr; }
} // namespace

// Does nothing while paused, so the script's Update function is not called either. Without a
// renderer the clock and frame rates still advance, but no object is updated.
void World::Update()
{
  if (m_bPause)
    return;
  UpdateFloatTime();
  UpdateFPS();
  if (!m_Render)
    return;
  // Must come before the object loop, which fills the light slots again from 0.
  m_Render->ResetLights();
  m_Render->SetupSun();

  if (m_bCamView && m_pCameraObj && m_pCameraTarget && m_pCurView) {
    // Uses the locations the camera and target hold before this frame's object updates in the loop
    // below.
    Vector3 eye = m_pCameraObj->GetLoc(), at = m_pCameraTarget->GetLoc(), up(0.0f, 0.0f, 1.0f);
    m_pCurView->SetViewLook(eye, at, up);
  }

  int nLights = 0;
  for (int i = 0; i < m_nNumObjs; ++i) {
    SimpleObject* o = m_pObjects[i];
    if (!o)
      continue;
    o->Update();
    // Set up after the light's own Update, so the renderer gets its state for this frame. Slots
    // are numbered by lights found, not by table index: lights at 3 and 8 take slots 0 and 1.
    if (o->GetType() == ZRN_OBJ_LIGHT)
      m_Render->SetupLight(nLights++, static_cast<Light*>(o));
  }

  // The camera target travels with the camera: the camera's extension leads, the target's
  // follows its parameter.
  if (m_pCameraObj && m_pCameraTarget && !m_pCameraTarget->IsFlagSet(ZRN_OF_PREFTARGET)) {
    ExtBase* camExt = m_pCameraObj->GetExt(0);
    ExtBase* targetExt = m_pCameraTarget->GetExt(0);
    if (camExt && targetExt) {
      camExt->SetLinkedObject(m_pCameraTarget);
      targetExt->SetLeader(m_pCameraObj);
      camExt->SetValue(1, m_fCameraSpd);
    }
    if (m_pFollowCamObj)
      if (ExtBase* followExt = m_pFollowCamObj->GetExt(0))
        followExt->SetValue(1, m_fCameraSpd);
  }

  if (m_pSoundManager && m_pCurView) {
    Vector3 pos = m_pCurView->GetCamLoc();
    Vector3 front = m_pCurView->GetCamLookAt() - pos;
    // The test on front.z needs unit length. A front of (0, 0.6, -0.8) has 0.8 above the 0.25
    // limit, so the x axis serves as the top vector.
    front.Normalize();
    // The world's up, unless the view looks steeply up or down, where it would come close
    // to the front vector.
    Vector3 top = std::fabs(front.z) > 0.25f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
    m_pSoundManager->UpdateListener(pos, front, top);
  }

  // Called last, so the script sees the objects after their updates.
  CallScriptFunction("Update");
}

void World::PreRender()
{
  if (!m_Render) {
    // Picks up the renderer saved by SetRender and skips this pass; drawing starts with the next
    // call.
    m_Render = gSaveRender;
    return;
  }
  if (m_Render->GetUseShadows())
    m_Render->RenderSunShadow();
  if (m_Render->BeginVolumetric()) {
    for (int i = 0; i < m_nNumObjs; ++i) {
      SimpleObject* o = m_pObjects[i];
      if (o && o->GetType() == ZRN_OBJ_FOGVOLUME)
        o->Render(m_Render);
    }
    g_bVolumetric = true;
    m_Render->EndVolumetric();
  }
  // Objects without a model, or flagged as not found, have nothing to prepare here.
  for (int i = 0; i < m_nNumObjs; ++i) {
    SimpleObject* o = m_pObjects[i];
    if (o && o->GetModel() && !o->IsFlagSet(ZRN_OF_NOTFOUND))
      o->PreRender(m_Render);
  }
}

namespace {
// The editor's view of the path node graph: a box per shown node, a line or curve per link.
void RenderPathOverlay(Render3D* r, bool curves)
{
  const int n = Path::GetNumNodes();
  for (int i = 0; i < n; ++i) {
    if (!Path::m_NodeVis[i])
      continue;
    Path::sNode* node = Path::GetNode(i);
    float clr[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    if (i == Path::m_SelNodes[0]) {
      clr[0] = 0.0f;
      clr[1] = 1.0f;
      clr[2] = 0.0f;
    } else if (i == Path::m_SelNodes[1]) {
      clr[0] = 1.0f;
      clr[1] = 0.0f;
      clr[2] = 0.0f;
    }
    const bool highlight = Path::m_NodeHighlight[i] != 0;
    // Brightens the box while keeping its hue visible: grey (0.5, 0.5, 0.5) becomes white, and the
    // green of the first selected node, (0, 1, 0), becomes (0.5, 1, 0.5).
    if (highlight)
      for (int c = 0; c < 3; ++c)
        clr[c] = clr[c] < 0.5f ? clr[c] + 0.5f : 1.0f;
    Vector3 size(0.25f, 0.25f, 0.25f), pos = Path::GetRealLoc(node);
    r->RenderCube(size, pos, clr, nullptr, 0);
    // A command node gets its box, but its links are not drawn.
    if (Path::IsCommandNode(node))
      continue;

    float lineClr[4] = {highlight ? 1.0f : 0.0f, 1.0f, 1.0f, 1.0f};
    for (int k = 0; k < PATH_MAX_LINKS; ++k) {
      Path::sNode* linked = Path::GetNode(node->m_sLink[k]);
      if (!linked)
        continue;
      if (curves) {
        Path::sNode* parent = Path::GetNodeParent(node);
        Path::sNode* after = Path::GetNode(linked->m_sLink[0]);
        if (!parent || !after)
          continue;
        // Each tangent is half the vector between the neighbours on either side. With parent,
        // node, linked and after at x = 0, 10, 20 and 40, t0 is 10 and t1 is 15. A link lacking
        // either outer neighbour has no tangent and is skipped above.
        Vector3 t0 = (linked->m_vPos - parent->m_vPos) * 0.5f;
        Vector3 t1 = (after->m_vPos - node->m_vPos) * 0.5f;
        Vector3 prev, cur;
        SplineEvalSample(prev, node->m_vPos, linked->m_vPos, t0, t1, 0);
        // Joins consecutive samples, so nSamples points give nSamples - 1 lines. Sample 0 is
        // already in prev.
        for (int s = 1; s < g_SplineBasis.nSamples; ++s) {
          SplineEvalSample(cur, node->m_vPos, linked->m_vPos, t0, t1, s);
          r->RenderLine(prev, cur, lineClr);
          prev = cur;
        }
      } else {
        Vector3 lift(0.0f, 0.0f, 0.1f);
        Vector3 from = node->m_vPos + lift, to = linked->m_vPos + lift;
        r->RenderLine(from, to, lineClr);
      }
    }
  }
}
} // namespace

// Draws opaque objects first, then the path overlay, then translucent objects, so that these blend
// over what lies behind them. In camera view the camera, its targets, the lights and the overlay
// are left out.
void World::Render()
{
  if (!m_Render) {
    m_Render = gSaveRender;
    return;
  }
  for (int i = 0; i < m_nNumObjs; ++i) {
    SimpleObject* o = m_pObjects[i];
    if (!o || o->IsFlagSet(ZRN_OF_TRANSLUCENT))
      continue;
    const int type = o->GetType();
    if (type == ZRN_OBJ_FOGVOLUME || type == ZRN_OBJ_PSYSTEM)
      continue;
    if (m_bCamView && (o->IsFlagSet(ZRN_OF_CAMERA | ZRN_OF_CAMTARGET) || type == ZRN_OBJ_LIGHT))
      continue;
    o->Render(m_Render);
  }
  if (!m_bCamView && Path::GetNumNodes() > 0)
    RenderPathOverlay(m_Render, m_cCurveMode != 0);
  for (int i = 0; i < m_nNumObjs; ++i) {
    SimpleObject* o = m_pObjects[i];
    if (o && o->IsFlagSet(ZRN_OF_TRANSLUCENT))
      o->Render(m_Render);
  }
}

void World::PostRender()
{
  if (!m_Render)
    return;
  if (ParticlesEnabled())
    for (int i = 0; i < m_nNumObjs; ++i) {
      SimpleObject* o = m_pObjects[i];
      if (o && o->GetType() == ZRN_OBJ_PSYSTEM)
        o->Render(m_Render);
    }
  // Comes after the particles, so the volumetric buffer is applied over them as well.
  if (g_bVolumetric)
    m_Render->ApplyVolumetric();
}

// Takes the moving casters: simple or animated objects whose model has sequences or which carry an
// extension in slot 0. RenderSM_Static uses the opposite test on simple objects, so none is drawn
// in both passes.
void World::RenderSM()
{
  if (!m_Render)
    return;
  m_Render->SetupShadowMapStates();
  for (int i = 0; i < m_nNumObjs; ++i) {
    SimpleObject* o = m_pObjects[i];
    if (!o || o->IsFlagSet(ZRN_OF_NOTFOUND | ZRN_OF_CAMERA | ZRN_OF_CAMTARGET))
      continue;
    if (o->GetType() != ZRN_OBJ_SIMPLE && o->GetType() != ZRN_OBJ_ANIMATED)
      continue;
    ModelD3D* m = o->GetModel();
    if (!m || !(m->GetNSeq() > 0 || HasPathExt(o)))
      continue;
    if (o->GetCenter().z > kShadowFloorZ)
      o->RenderSM(m_Render);
  }
}

// Leaves out background models as well, a test RenderSM does not make.
void World::RenderSM_Static()
{
  if (!m_Render)
    return;
  m_Render->SetupShadowMapStates();
  for (int i = 0; i < m_nNumObjs; ++i) {
    SimpleObject* o = m_pObjects[i];
    if (!o || o->IsFlagSet(ZRN_OF_NOTFOUND | ZRN_OF_CAMERA | ZRN_OF_CAMTARGET))
      continue;
    ModelD3D* m = o->GetModel();
    if (o->GetType() != ZRN_OBJ_SIMPLE || !m || m->GetNSeq() > 0 || HasPathExt(o) ||
        m->IsFlagSet(ZRN_MF_BACKGROUND))
      continue;
    if (o->GetCenter().z > kShadowFloorZ)
      o->RenderSM_Static(m_Render);
  }
}

// ---------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------

float World::DistRay(SimpleObject* obj, Vector3& a, Vector3& b)
{
  const Vector3 d = b - a;
  const Vector3 c = obj->GetCenter() - a;
  const float dd = d.Dot(d);
  if (dd == 0.0f)
    return c.Magnitude(); // a and b coincide: the distance from that point
  // Projects the centre onto the infinite line through a and b. With a at the origin, b at (10, 0,
  // 0) and the centre at (4, 3, 0), t is 0.4 and the distance 3. Since t is not clamped, a centre
  // at (-5, 3, 0), behind a, also gives 3.
  const float t = c.Dot(d) / dd;
  return (c - d * t).Magnitude();
}

SimpleObject* World::SelectObj(Vector3& a, Vector3& b)
{
  SimpleObject* best = nullptr;
  float bestDist = 1000000.0f;
  for (int i = 0; i < m_nNumObjs; ++i) {
    SimpleObject* o = m_pObjects[i];
    if (!o)
      continue;
    const float dist = DistRay(o, a, b);
    // A NaN distance fails both comparisons and is passed over. On a tie the earlier entry stays,
    // and if no centre is within 1000000 the result is null.
    if (dist >= 0.0f && dist < bestDist) {
      bestDist = dist;
      best = o;
    }
  }
  return best;
}

// Starts a search and returns its first hit. The state is shared, so starting another search
// abandons the one in progress. An object matches on any one bit of the mask; a mask of 0 matches
// nothing.
SimpleObject* World::FindObject_Start(unsigned int flagMask, Vector3& pos, float radius)
{
  g_vSearchPos = pos;
  g_uSearchMask = flagMask;
  g_fSearchRadius = radius;
  g_nSearchNext = 0;
  return FindObject_Next();
}

// Resumes after the last hit by table index. Compacting the table between calls moves entries
// down, so the one after a removed hit would be missed.
SimpleObject* World::FindObject_Next()
{
  for (int i = g_nSearchNext; i < m_nNumObjs; ++i) {
    SimpleObject* o = m_pObjects[i];
    if (!o || !(o->GetFlags() & g_uSearchMask))
      continue;
    const Vector3 centre = o->GetCenter();
    const float r = o->GetModel() ? o->GetScaleX() * o->GetModel()->GetRadius() : 0.0f;
    // Tests whether two spheres touch. With x scale 2, model radius 3 and search radius 4, an
    // object is found up to 10 units away; one without a model counts as a point.
    if (r + g_fSearchRadius >= (g_vSearchPos - centre).Magnitude()) {
      g_nSearchNext = i + 1;
      return o;
    }
  }
  g_nSearchNext = m_nNumObjs;
  return nullptr;
}
