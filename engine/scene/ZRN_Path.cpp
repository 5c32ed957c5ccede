/*
 * Keeps one static pool of path nodes, shared by all named paths and by the extensions that travel
 * along them. A node's id is its pool index, and links, path lists and the visibility and
 * highlight tables all refer to it by that number. Records are appended at m_nNodes, which rises
 * only once a record is filled. Command nodes live in the same pool but stand for a point on an
 * edge: x carries a marker, y the fraction along the edge, and the first two links its ends. The
 * random helpers at the end serve both this code and ExtPath.
 */
#include "ZRN_Path.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZRN_LogFile.h"

Path::sNode Path::m_NodePool[PATH_MAX_NODES];
int         Path::m_nNodes = 0;
// Indexed by node id. It starts as zero, which SelectNode treats as hidden, and adding a node does
// not change it; ClearNodes sets every entry to visible.
char        Path::m_NodeVis[PATH_MAX_NODES];
char        Path::m_NodeHighlight[PATH_MAX_NODES];
Path*       Path::m_curPath = 0;
int         Path::m_SelNodes[2] = { -1, -1 };

namespace {

// The fields a new node takes from a template (or the defaults of a node made from a
// position): everything but position, links, hold and release data.
void SetNodeDefaults(Path::sNode& n)
{
  for (int i = 0; i < 4; ++i)
    n.m_cAnim[i] = -1;
  n.m_fAnimSpdMin = n.m_fAnimSpdMax = 1.0f;
  n.m_fSpdMin = n.m_fSpdMax = 1.0f;
  n.m_fMaxOffsetStep = 10.0f;
  n.m_fLinkWeight = 1.0f;
  n.m_vOffsetMin = Vector2(0.0f, 0.0f);
  n.m_vOffsetMax = Vector2(0.0f, 0.0f);
  for (int i = 0; i < PATH_NUM_SKINS; ++i)
  {
    n.m_szSkin[i][0] = 0;
    n.m_uSkinClr[i] = 0xFFFFFFFF;
    // Weight 100 in slot 0 makes ExtPath::ApplySkin take that slot without a draw, and its empty
    // name changes nothing.
    n.m_uSkinWeight[i] = (i == 0) ? 100 : 0;
  }
}

void ClearLinks(Path::sNode& n)
{
  for (int i = 0; i < PATH_MAX_LINKS; ++i)
    n.m_sLink[i] = -1;
  n.m_bHold = 0;
  n.m_bOccupied = 0;
  n.m_sReleaseNode = -1;
  n.m_pWaitingExt = 0;
}

// The next record of the pool, or null (logged) when the pool is full.
Path::sNode* NextRecord()
{
  // Does not reserve the record: the caller fills it and then raises m_nNodes, otherwise the next
  // call returns the same one.
  if (Path::m_nNodes >= PATH_MAX_NODES)
  {
    ZRN_LOG_ERROR(LOG_PATH, "Node pool is full (%d nodes): node not added", PATH_MAX_NODES);
    return 0;
  }
  return &Path::m_NodePool[Path::m_nNodes];
}

bool ValidNodeID(int id) { return id >= 0 && id < Path::m_nNodes; }

} // namespace

// --- node record -------------------------------------------------------------------------

Path::sNode::sNode() : m_vPos(0.0f, 0.0f, 0.0f)
{
  SetNodeDefaults(*this);
  ClearLinks(*this);
}

Path::sNode::sNode(const sNode& n) = default;

Path::sNode& Path::sNode::operator=(const sNode& n) = default;

// --- a named path ------------------------------------------------------------------------

Path::Path() {}

Path::Path(const Path& p) { *this = p; }

Path& Path::operator=(const Path& p)
{
  if (this == &p)
    return *this;
  std::memcpy(m_szName, p.m_szName, sizeof(m_szName));
  m_nNumNodes = p.m_nNumNodes;
  // The count sizes the copy below, so one outside the array is turned into an empty path first.
  if (m_nNumNodes < 0 || m_nNumNodes > PATH_MAX_LOCAL_NODES)
    m_nNumNodes = 0;
  std::memcpy(m_uNodes, p.m_uNodes, m_nNumNodes * sizeof(m_uNodes[0]));
  m_bVisible = p.m_bVisible;
  return *this;
}

Path::~Path() {}

void Path::Init()
{
  m_nNumNodes = 0;
  m_bVisible = 1;
}

void Path::SetName(char* name)
{
  if (!name)
    name = const_cast<char*>("");
  std::strncpy(m_szName, name, PATH_NAME_LEN - 1);
  // strncpy writes no terminator when the name fills the space, so the last byte is set here.
  m_szName[PATH_NAME_LEN - 1] = 0;
}

void Path::AddLocalNode(int id)
{
  // Tested against the pool size, not the current node count, so ids may be listed before their
  // nodes exist. SetVis and Highlight index their tables with these ids unchecked and rely on this
  // test.
  if (id < 0 || id >= PATH_MAX_NODES)
  {
    ZRN_LOG_ERROR(LOG_PATH, "Path %.31s: node id %d is outside the node pool", m_szName, id);
    return;
  }
  for (int i = 0; i < m_nNumNodes; ++i)
    if (m_uNodes[i] == id)
      return;
  if (m_nNumNodes >= PATH_MAX_LOCAL_NODES)
  {
    ZRN_LOG_ERROR(LOG_PATH, "Path %.31s is full (%d nodes): node %d not added", m_szName,
                  PATH_MAX_LOCAL_NODES, id);
    return;
  }
  m_uNodes[m_nNumNodes++] = (unsigned short)id;
}

void Path::SetVis(bool v)
{
  m_bVisible = v ? 1 : 0;
  // The flag belongs to the node, so one listed in two paths shows whichever path was set last.
  for (int i = 0; i < m_nNumNodes; ++i)
    m_NodeVis[m_uNodes[i]] = (char)m_bVisible;
}

void Path::ToggleVis() { SetVis(!m_bVisible); }

void Path::Highlight()
{
  // Clearing the whole table first leaves only this path highlighted.
  std::memset(m_NodeHighlight, 0, sizeof(m_NodeHighlight));
  for (int i = 0; i < m_nNumNodes; ++i)
    m_NodeHighlight[m_uNodes[i]] = 1;
}

// --- the node graph ------------------------------------------------------------------------

void Path::ClearNodes()
{
  std::memset(m_NodeHighlight, 0, sizeof(m_NodeHighlight));
  std::memset(m_NodeVis, 1, sizeof(m_NodeVis));
  // Only the count is reset; old records keep their contents until they are overwritten.
  m_nNodes = 0;
}

int Path::AddNode(sNode& n)
{
  // Takes the record over whole, links and hold data included, and does not look for a node at the
  // same position as the other two overloads do.
  sNode* rec = NextRecord();
  if (!rec)
    return -1;
  *rec = n;
  return m_nNodes++;
}

int Path::AddNode(Vector3& p)
{
  // A point that exactly equals an existing position returns that node, so paths through the same
  // point share it.
  for (int i = 0; i < m_nNodes; ++i)
    if (m_NodePool[i].m_vPos == p)
      return i;
  sNode* rec = NextRecord();
  if (!rec)
    return -1;
  rec->m_vPos = p;
  SetNodeDefaults(*rec);
  ClearLinks(*rec);
  return m_nNodes++;
}

int Path::AddNode(sNode& tmpl, Vector3& p)
{
  for (int i = 0; i < m_nNodes; ++i)
    if (m_NodePool[i].m_vPos == p)
      return i;
  sNode* rec = NextRecord();
  if (!rec)
    return -1;
  if (rec != &tmpl)
    *rec = tmpl;
  rec->m_vPos = p;
  // The template's links and hold data must not pass to the new node, which starts unconnected.
  ClearLinks(*rec);
  return m_nNodes++;
}

int Path::AddCommandNode(sNode* from, sNode* to)
{
  if (!from)
    return -1;
  sNode* rec = NextRecord();
  if (!rec)
    return -1;
  sNode copy = *from;   // from may be the record itself
  *rec = copy;
  rec->m_vPos.x = PATH_COMMAND_X;
  // The command starts halfway along the edge. With from = 3 and to = 7 the links become 3 and 7,
  // and a traveller on that edge meets it at t = 0.5.
  rec->m_vPos.y = 0.5f;
  rec->m_sLink[0] = (short)GetNodeID(from);
  rec->m_sLink[1] = (short)GetNodeID(to);
  return m_nNodes++;
}

int Path::GetNodeID(sNode* n)
{
  // Pointers outside the pool, null among them, give -1. The bound is the pool size, so an unused
  // record also has an id.
  if (n < m_NodePool || n >= m_NodePool + PATH_MAX_NODES)
    return -1;
  return (int)(n - m_NodePool);
}

Path::sNode* Path::GetNodeParent(sNode* n)
{
  int id = GetNodeID(n);
  if (id < 0)
    return 0;
  for (int i = 0; i < m_nNodes; ++i)
    for (int k = 0; k < PATH_MAX_LINKS; ++k)
    {
      int link = m_NodePool[i].m_sLink[k];
      if (link == id && ValidNodeID(link))
        return &m_NodePool[i];
    }
  return 0;
}

void Path::ConnectNodes(int a, int b)
{
  if (!ValidNodeID(a) || !ValidNodeID(b))
  {
    ZRN_LOG_ERROR(LOG_PATH, "ConnectNodes(%d, %d): no such node", a, b);
    return;
  }
  sNode& na = m_NodePool[a];
  // The links of a command node name its edge, so it can be neither end of an ordinary connection.
  if (IsCommandNode(&na) || IsCommandNode(&m_NodePool[b]))
    return;
  for (int k = 0; k < PATH_MAX_LINKS; ++k)
    if (na.m_sLink[k] == b)
      return;
  // The link is one-way and takes the first free slot; with no slot free, nothing changes.
  for (int k = 0; k < PATH_MAX_LINKS; ++k)
    if (na.m_sLink[k] < 0)
    {
      na.m_sLink[k] = (short)b;
      return;
    }
}

void Path::RemoveChild(sNode* n, int k)
{
  if (!n || k < 0 || k >= PATH_MAX_LINKS)
    return;
  // Later links move down to close the gap: removing slot 0 from 4, 9, -1 leaves 9, -1, -1. Slot 0
  // matters because ExtPath::Start follows it.
  for (int i = k; i < PATH_MAX_LINKS - 1; ++i)
    n->m_sLink[i] = n->m_sLink[i + 1];
  n->m_sLink[PATH_MAX_LINKS - 1] = -1;
}

void Path::UnlinkNode(int n)
{
  if (!ValidNodeID(n))
  {
    ZRN_LOG_ERROR(LOG_PATH, "UnlinkNode(%d): no such node", n);
    return;
  }
  // The record stays in the pool, as removing it would shift the ids of all later nodes.
  for (int k = 0; k < PATH_MAX_LINKS; ++k)
    m_NodePool[n].m_sLink[k] = -1;
  for (int i = 0; i < m_nNodes; ++i)
  {
    if (i == n)
      continue;
    for (int k = 0; k < PATH_MAX_LINKS; ++k)
      if (m_NodePool[i].m_sLink[k] == n)
      {
        RemoveChild(&m_NodePool[i], k);
        break;
      }
  }
}

int Path::FindCommandNodes(float t0, float t1, int from, int to)
{
  for (int i = 0; i < m_nNodes; ++i)
  {
    sNode& n = m_NodePool[i];
    if (!IsCommandNode(&n) || n.m_sLink[0] != from || n.m_sLink[1] != to)
      continue;
    // The interval includes t0 but not t1, so successive steps do not both match: for a command at
    // 0.5, the step 0.48 to 0.5 misses and 0.5 to 0.52 matches.
    if (t0 <= n.m_vPos.y && n.m_vPos.y < t1)
      return i;
  }
  return -1;
}

Vector3 Path::GetRealLoc(sNode* n)
{
  if (!n)
    return Vector3(0.0f, 0.0f, 0.0f);
  if (!IsCommandNode(n))
    return n->m_vPos;
  sNode* a = GetNode(n->m_sLink[0]);
  sNode* b = GetNode(n->m_sLink[1]);
  if (!a || !b)   // an edge that no longer exists: nowhere better to put it
    return n->m_vPos;
  // Places the command on the straight line between the two nodes, not on the curve. With x at 10
  // and 30, f = 0.5 gives 20.
  float f = n->m_vPos.y;
  return Vector3(a->m_vPos.x + (b->m_vPos.x - a->m_vPos.x) * f,
                 a->m_vPos.y + (b->m_vPos.y - a->m_vPos.y) * f,
                 a->m_vPos.z + (b->m_vPos.z - a->m_vPos.z) * f);
}

namespace {

// One offset component drawn within [lo, hi], moved at most step away from prev.
float StepOffset(float lo, float hi, float step, float prev)
{
  // With range -5 to 5, step 2 and prev 1, a draw of 4 becomes 3. The range wins over the step:
  // prev 10 with range 0 to 3 gives 3, however far that is.
  float r = Path::RandomValue(lo, hi);
  if (std::fabs(r - prev) > step)
  {
    r = (r < prev) ? prev - step : prev + step;
    if (r < lo)
      r = lo;
    if (r > hi)
      r = hi;
  }
  return r;
}

} // namespace

Vector3 Path::GetNodeLoc(int node, int a, int b, Vector3& offset)
{
  sNode* n = GetNode(node);
  if (!n)
    return Vector3(0.0f, 0.0f, 0.0f);

  // Side direction: the heading from a to b in the ground plane (none without both nodes).
  float dx = 0.0f, dy = 0.0f;
  sNode* na = GetNode(a);
  sNode* nb = GetNode(b);
  if (na && nb)
  {
    dx = nb->m_vPos.x - na->m_vPos.x;
    dy = nb->m_vPos.y - na->m_vPos.y;
    float len = std::sqrt(dx * dx + dy * dy);
    // Nodes at the same ground position give no heading; dx and dy stay 0 and only the height is
    // offset.
    if (len != 0.0f)
    {
      dx /= len;
      dy /= len;
    }
  }

  float rx = StepOffset(n->m_vOffsetMin.x, n->m_vOffsetMax.x, n->m_fMaxOffsetStep, offset.x);
  float ry = StepOffset(n->m_vOffsetMin.y, n->m_vOffsetMax.y, n->m_fMaxOffsetStep, offset.y);
  // Written back so that the next node's offset starts from this one; callers must go through the
  // nodes in travel order.
  offset.x = rx;
  offset.y = ry;

  Vector3& base = n->m_vPos;
  return Vector3(base.x + dx * rx, base.y + dy * ry, base.z + ry);
}

int Path::SelectNode(Vector3& p0, Vector3& p1)
{
  float dx = p1.x - p0.x, dy = p1.y - p0.y, dz = p1.z - p0.z;
  float dd = dx * dx + dy * dy + dz * dz;
  float best = 1000000.0f;
  int found = -1;
  for (int i = 0; i < m_nNodes; ++i)
  {
    if (!m_NodeVis[i])
      continue;
    Vector3 c = GetRealLoc(&m_NodePool[i]);
    float cx = c.x - p0.x, cy = c.y - p0.y, cz = c.z - p0.z;
    // t is not limited to 0 to 1, so distance is measured to the endless line through p0 and p1.
    // If the points coincide, it is the distance to p0.
    float t = (dd != 0.0f) ? (cx * dx + cy * dy + cz * dz) / dd : 0.0f;
    float ex = cx - dx * t, ey = cy - dy * t, ez = cz - dz * t;
    float dist = std::sqrt(ex * ex + ey * ey + ez * ez);
    // On equal distances the lower id stays selected; nodes a million units away or more are never
    // picked.
    if (dist < best)
    {
      best = dist;
      found = i;
    }
  }
  return found;
}

int Path::Rand()
{
  // Scales any RAND_MAX to 0 to 32767. The product is taken in long long because it would overflow
  // an int.
  return (int)((long long)std::rand() * 32768 / ((long long)RAND_MAX + 1));
}

float Path::RandomValue(float a, float b)
{
  if (a == b)
    return a;
  // Both ends can occur: a draw of 0 gives a, and 32767 gives b.
  return a + (b - a) * (float)Rand() / 32767.0f;
}

int Path::RandomValue(int a, int b)
{
  if (a == b)
    return a;
  // Unlike the float version, b itself is excluded: 0 and 100 give 0 to 99. The test above keeps
  // the modulus from being zero.
  return a + Rand() % (b - a);
}

float Path::SCurve(float t)
{
  // Half a cosine wave: 0 gives 0, 0.25 about 0.146, 0.5 gives 0.5 and 1 gives 1, flat at both
  // ends so that speed changes gently at the nodes.
  return (std::cos((t + 1.0f) * 3.1415927f) + 1.0f) * 0.5f;
}
