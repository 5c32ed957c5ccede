/*
 * Moves an object along the node graph in Path, one Catmull-Rom segment at a time. Start fills a
 * window of four nodes and their control points; Update turns elapsed time into distance, distance
 * into the segment parameter, and that into position, speed and orientation. When the parameter
 * reaches 1, the window shifts by one node and a new far node is chosen. Extensions also meet
 * through the shared node pool, where a held one stays registered until another reaches its
 * release node. Set the owner before the start node, because Start places the object.
 */
#include "ZRN_ExtPath.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "ZRN_AnimatedObject.h"
#include "ZRN_LogFile.h"
#include "ZRN_Matrix44.h"
#include "ZRN_Path.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_Spline.h"
#include "ZRN_World.h"
#include "ZRN_Zarnith.h"

namespace {

// --- the facade's path speed and skins ---------------------------------------------------

float GlobalPathSpeedMul() { return Zarnith::m_ZRN.GetPathSpdMul(); }

TextureD3D* FindOrLoadSkin(const char* name)
{
  return Zarnith::FindOrLoadSkin(World::Instance()->GetRenderer(), name);
}

// --- path faults --------------------------------------------------------------------------
//
// A broken graph is met again on every lap, inside the frame loop: each distinct fault gets
// its message box once per scene (World::ReportSceneFault), after that it is only logged.

void ReportPathFault(int line, const char* text, const char* caption)
{
  // The caller passes its own __LINE__, so the report names the place of the fault and not this
  // helper.
  World::ReportSceneFault(__FILE__, line, LOG_PATH, caption, text);
}

} // namespace

// A start node of -1 keeps Update idle until Start has been given a node that exists.
ExtPath::ExtPath()
  : m_nStartNode(-1),
    m_vCtrl(),
    m_vOffset(0.0f, 0.0f, 0.0f),
    m_vPos(0.0f, 0.0f, 0.0f),
    m_fStartSpd(0.0f),
    m_fEndSpd(0.0f),
    m_fStartAnimSpd(0.0f),
    m_fEndAnimSpd(0.0f),
    m_fT(0.0f),
    m_fSpeed(0.0f),
    m_fDist(0.0f),
    m_fSpdMul(1.0f),
    m_nSample(0),
    m_fSampleDist(0.0f),
    m_bHeld(0),
    m_nLastNode(-1)
{
  for (int i = 0; i < 4; ++i)
    m_NodeID[i] = -1;
}

ExtPath::~ExtPath()
{
  // A held extension is registered as the waiting extension of a release node: forget it
  // there so that a later arrival does not release a deleted extension.
  if (!m_bHeld)
    return;
  // The extension does not remember which node it waits on, so all nodes in use are searched.
  for (int i = 0; i < Path::m_nNodes; ++i)
    if (Path::m_NodePool[i].m_pWaitingExt == this)
    {
      Path::m_NodePool[i].m_pWaitingExt = 0;
      Path::m_NodePool[i].m_bOccupied = 0;
    }
}

void ExtPath::SetOwner(SimpleObject* owner)
{
  m_Object = owner;
  // The offset is a running value that GetNodeLoc steps from node to node; a new owner begins
  // again from zero.
  m_vOffset = Vector3(0.0f, 0.0f, 0.0f);
}

void ExtPath::SetValue(int index, float value)
{
  // The argument type picks the overload: the multiplier is reached only with a float, the start
  // node only with an int.
  if (index == 1)
    m_fSpdMul = value;
}

void ExtPath::SetValue(int index, int value)
{
  if (index == 0)
    Start(value);
}

int ExtPath::GetNumValues() { return 1; }

int ExtPath::GetValue(int index, int* out)
{
  if (index != 0)
    return index;
  // out may be null, since the id is also the return value.
  if (out)
    *out = m_nStartNode;
  return m_nStartNode;
}

// --- helpers --------------------------------------------------------------------------------

void ExtPath::QueueAnims(int node)
{
  Path::sNode* n = Path::GetNode(node);
  // The type check is what makes the cast to AnimatedObject below valid.
  if (!n || !m_Object || m_Object->GetType() != ZRN_OBJ_ANIMATED)
    return;
  AnimatedObject* anim = static_cast<AnimatedObject*>(m_Object);
  for (int i = 0; i < 4; ++i)
    if (n->m_cAnim[i] >= 0)
      anim->AddAnimToQue(n->m_cAnim[i]);
}

void ExtPath::SetGlobalAnimSpeed(float speed)
{
  if (m_Object && m_Object->GetType() == ZRN_OBJ_ANIMATED)
    static_cast<AnimatedObject*>(m_Object)->SetGlobalAnimSpd(speed);
}

int ExtPath::ChooseNextNode(int node)
{
  Path::sNode* n = Path::GetNode(node);
  if (!n)
    return -1;

  // x runs from 0 to 1 with both ends possible, because Path::Rand returns 0 to 32767.
  float x = (float)Path::Rand() / 32767.0f;

  // The links that name existing nodes, in slot order, with their weights.
  int   ids[PATH_MAX_LINKS];
  float w[PATH_MAX_LINKS];
  int   k = 0;
  float total = 0.0f;
  for (int i = 0; i < PATH_MAX_LINKS; ++i)
  {
    Path::sNode* next = Path::GetNode(n->m_sLink[i]);
    if (!next)
      continue;
    ids[k] = n->m_sLink[i];
    w[k] = next->m_fLinkWeight;
    total += w[k];
    ++k;
  }
  if (k == 0)
  {
    ZRN_LOG_ERROR(LOG_PATH,
                  "NodeID %d: There are no connections from this node! Its a dead end!!!", node);
    return -1;
  }
  // With all weights zero this avoids a division by zero; no sum then exceeds x and the first link
  // is taken.
  if (total == 0.0f)
    total = 1.0f;
  // Running sums split 0 to 1 by weight. Weights 1 and 3 give limits 0.25 and 1.0, so x = 0.2
  // takes the first link and x = 0.6 the second.
  float sum = 0.0f;
  for (int i = 0; i < k; ++i)
  {
    sum += w[i];
    if (x < sum / total)
      return ids[i];
  }
  // Reached when x is exactly 1, as the comparison above is strict.
  return ids[0];
}

void ExtPath::ApplySkin(int node)
{
  Path::sNode* n = Path::GetNode(node);
  if (!n || !m_Object)
    return;

  int cmd = 0;
  // A first weight of 100 or more always selects slot 0, without using up a random number.
  if (n->m_uSkinWeight[0] < 100)
  {
    int total = 0;
    for (int i = 0; i < PATH_NUM_SKINS; ++i)
      total += n->m_uSkinWeight[i];
    // Each failed slot takes its weight off v. With weights 50, 30 and 20, v = 65 fails the first,
    // becomes 15 and selects slot 1. A total of 0 leaves slot 0 selected.
    int v = Path::RandomValue(0, total);
    for (int i = 0; i < PATH_NUM_SKINS; ++i)
    {
      if (v < n->m_uSkinWeight[i])
      {
        cmd = i;
        break;
      }
      v -= n->m_uSkinWeight[i];
    }
  }

  char name[PATH_SKIN_NAME_LEN + 1];
  std::memcpy(name, n->m_szSkin[cmd], PATH_SKIN_NAME_LEN);
  name[PATH_SKIN_NAME_LEN] = 0;   // a full-width name from a file has no terminator
  // An empty name means no skin command: both skin and light colour stay as they are.
  if (!name[0])
    return;
  if (strcasecmp(name, "clear") == 0)
  {
    m_Object->SetSkin(0);
    m_Object->SetLightClrOverride(0xFFFFFFFF);
    return;
  }
  TextureD3D* skin = FindOrLoadSkin(name);
  if (skin)
    m_Object->SetSkin(skin);
  // The colour is applied even if the skin could not be found, in which case the old skin stays.
  m_Object->SetLightClrOverride(n->m_uSkinClr[cmd]);
}

void ExtPath::Orient(Vector3& dir)
{
  // Builds a right-angled frame from the heading. For d = (0, 1, 0), x becomes (1, 0, 0) and z
  // becomes (0, 0, 1), so the object is unrotated. m_Object must be set; Update checks it before
  // calling.
  Vector3 d = dir;
  d.Normalize();
  Vector3 x = d.Cross(Vector3(0.0f, 0.0f, 1.0f));
  x.Normalize();
  Vector3 z = x.Cross(d);
  z.Normalize();
  Matrix44 m;
  m.Identity();
  m.SetVector(x, 0);
  m.SetVector(d, 1);
  m.SetVector(z, 2);
  m.SetVector(m_vPos, 3);
  m_Object->SetMatrix(m);
}

// --- start ----------------------------------------------------------------------------------

void ExtPath::Start(int node)
{
  Path::sNode* start = Path::GetNode(node);
  if (!start)
  {
    ZRN_LOG_ERROR(LOG_PATH, "Start node %d does not exist: the object does not move", node);
    return;
  }

  m_nStartNode = node;
  m_fT = 0.0f;
  m_fDist = 0.0f;
  m_nSample = 0;
  m_fSampleDist = 0.0f;

  m_vPos = start->m_vPos;
  if (m_Object)
    m_Object->SetLoc(m_vPos);

  // The first two steps follow link slot 0; the weighted choice starts with the first segment
  // change in Update.
  int end = start->m_sLink[0];
  Path::sNode* endNode = Path::GetNode(end);
  int after = endNode ? endNode->m_sLink[0] : -1;
  if (!endNode)
    end = -1;
  if (!Path::GetNode(after))
    after = -1;
  m_NodeID[0] = (short)node;
  // The start node fills both the previous and the start slot, since nothing precedes it.
  m_NodeID[1] = (short)node;
  m_NodeID[2] = (short)end;
  m_NodeID[3] = (short)after;

  for (int i = 0; i < 4; ++i)
  {
    int a = m_NodeID[i > 0 ? i - 1 : 0];
    int b = m_NodeID[i < 3 ? i + 1 : 3];
    // The order of this loop matters: each call moves m_vOffset on, and the next node's offset is
    // limited relative to it. The neighbours in the window give the heading, with the end slots
    // standing in for themselves.
    m_vCtrl[i] = Path::GetNodeLoc(m_NodeID[i], a, b, m_vOffset);
  }

  m_fStartSpd = Path::RandomValue(start->m_fSpdMin, start->m_fSpdMax);
  m_fStartAnimSpd = Path::RandomValue(start->m_fAnimSpdMin, start->m_fAnimSpdMax);
  if (endNode)
  {
    m_fEndSpd = Path::RandomValue(endNode->m_fSpdMin, endNode->m_fSpdMax);
    m_fEndAnimSpd = Path::RandomValue(endNode->m_fAnimSpdMin, endNode->m_fAnimSpdMax);
  }
  else
  {
    m_fEndSpd = 1.0f;
    m_fEndAnimSpd = 1.0f;
  }
  m_fSpeed = m_fStartSpd;

  SetGlobalAnimSpeed(m_fStartAnimSpd);
  QueueAnims(node);
}

// --- one frame ------------------------------------------------------------------------------

void ExtPath::Update()
{
  float m = GlobalPathSpeedMul();
  if (m_bHeld || m_nStartNode < 0)   // waiting at a hold node, or never given a start node
    return;

  if (!m_Leader)
  {
    float dt = World::Instance()->GetSplitTime();
    if (dt < 0.000001f)
      dt = 0.000001f;
    // Uses the speed computed at the end of the previous frame, or the start speed on the first
    // one.
    m_fDist += dt * (m_fSpdMul * m_fSpeed) * m;
    float tOld = m_fT;
    m_fT = SplineAdvance(m_vCtrl[0], m_vCtrl[1], m_vCtrl[2], m_vCtrl[3], m_fDist, m_nSample,
                         m_fSampleDist);

    int c = Path::FindCommandNodes(tOld, m_fT, m_NodeID[1], m_NodeID[2]);
    if (c >= 0 && m_Object)
    {
      QueueAnims(c);
      ApplySkin(c);
    }

    if (m_LinkedObject)
    {
      ExtPath* follower = dynamic_cast<ExtPath*>(m_LinkedObject->GetExt(0));
      // Handed over before the segment change below, so the follower also receives values of 1 or
      // more and can change its own segment.
      if (follower)
        follower->SetT(m_fT);
    }
  }

  if (m_fT >= 1.0f)
  {
    // End of the segment: the overshoot carries into the next one.
    m_fDist -= SplineSegmentLength(m_vCtrl[0], m_vCtrl[1], m_vCtrl[2], m_vCtrl[3]);
    // With a length of 10 and a distance of 10.4, 0.4 is carried over. A follower does not add to
    // m_fDist itself, so the difference can be negative and is held at 0.
    if (m_fDist < 0.0f)
      m_fDist = 0.0f;
    // The sample state belongs to the old curve and must restart with the new one, as in Start.
    m_nSample = 0;
    m_fSampleDist = 0.0f;

    int r = m_NodeID[2];
    Path::sNode* reached = Path::GetNode(r);
    if (!reached || !m_Object)
    {
      char text[128];
      std::snprintf(text, sizeof(text), "m_NodeID[2] (%d) or m_Object (%x) is invalid!", r,
                    (unsigned int)(uintptr_t)m_Object);
      ReportPathFault(__LINE__, text, "{Path} Node ERROR!");
    }
    else if (r != m_nLastNode)
    {
      if (reached->m_bHold)
      {
        Path::sNode* release = Path::GetNode(reached->m_sReleaseNode);
        if (release)
        {
          // Registers with the release node and hides the object. The rest of this frame still
          // runs, so the window has already moved on when the extension is released.
          release->m_bOccupied = 1;
          release->m_pWaitingExt = this;
          m_Object->ClearFlag(ZRN_OF_VISIBLE);
          m_bHeld = 1;
        }
        else
        {
          ZRN_LOG_ERROR(LOG_PATH,
                        "NodeID %d: release node %d does not exist, the object does not hold", r,
                        reached->m_sReleaseNode);
        }
      }
      else if (reached->m_bOccupied && reached->m_pWaitingExt)
      {
        // The arrival of this extension frees the one that was waiting here, which resumes with
        // its next Update.
        ExtPath* waiting = reached->m_pWaitingExt;
        waiting->m_bHeld = 0;
        reached->m_bOccupied = 0;
        reached->m_pWaitingExt = 0;
        if (waiting->m_Object)
          waiting->m_Object->SetFlag(ZRN_OF_VISIBLE);
      }
      ApplySkin(r);
    }

    // The window moves on by one node.
    m_NodeID[0] = m_NodeID[1];
    m_NodeID[1] = (short)r;
    m_NodeID[2] = m_NodeID[3];
    m_nLastNode = r;
    int end = m_NodeID[2];
    Path::sNode* endNode = Path::GetNode(end);
    // The node after the end is chosen a whole segment ahead, because the curve up to the end
    // needs the point beyond it.
    int after = endNode ? ChooseNextNode(end) : -1;
    m_NodeID[3] = (short)after;
    if (!endNode || after < 0)
    {
      char text[128];
      std::snprintf(text, sizeof(text), "NodeID = %d or %d", m_NodeID[1], m_NodeID[2]);
      ReportPathFault(__LINE__, text, "{Path} Node Connection ERROR!");
    }

    // The three older points are moved, not computed again: a new random offset would make the
    // path jump at the node.
    m_vCtrl[0] = m_vCtrl[1];
    m_vCtrl[1] = m_vCtrl[2];
    m_vCtrl[2] = m_vCtrl[3];
    m_vCtrl[3] = Path::GetNodeLoc(after, end, after, m_vOffset);

    m_fStartSpd = m_fEndSpd;
    m_fStartAnimSpd = m_fEndAnimSpd;
    // Without an end node the old end speeds stay, so start and end are equal and the speed is
    // constant.
    if (endNode)
    {
      m_fEndSpd = Path::RandomValue(endNode->m_fSpdMin, endNode->m_fSpdMax);
      m_fEndAnimSpd = Path::RandomValue(endNode->m_fAnimSpdMin, endNode->m_fAnimSpdMax);
    }

    QueueAnims(r);

    // Finds the parameter for the carried distance on the new curve, so that this frame's position
    // lies on it.
    m_fT = SplineAdvance(m_vCtrl[0], m_vCtrl[1], m_vCtrl[2], m_vCtrl[3], m_fDist, m_nSample,
                         m_fSampleDist);
  }

  // Speed eased between the two nodes' speeds.
  float lo = m_fStartSpd < m_fEndSpd ? m_fStartSpd : m_fEndSpd;
  float hi = m_fStartSpd < m_fEndSpd ? m_fEndSpd : m_fStartSpd;
  // From speed 2 to 6, t = 0.25 gives about 2.59 and t = 0.5 gives 4. The limits below absorb
  // rounding.
  m_fSpeed = m_fStartSpd + (m_fEndSpd - m_fStartSpd) * Path::SCurve(m_fT);
  if (m_fSpeed < lo)
    m_fSpeed = lo;
  if (m_fSpeed > hi)
    m_fSpeed = hi;

  SplinePoint(m_vPos, m_vCtrl, m_fT);
  Vector3 dir;
  SplineTangent(dir, m_vCtrl, m_fT);
  dir.Normalize();

  if (m_Object)
  {
    // Animation speed follows the parameter linearly, unlike the eased travel speed.
    SetGlobalAnimSpeed(m_fStartAnimSpd + (m_fEndAnimSpd - m_fStartAnimSpd) * m_fT);
    Orient(dir);
  }
}
