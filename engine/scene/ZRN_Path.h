#pragma once
// The shared path node graph and the named paths over it.
//
// Every node of every path lives in one process-wide pool, Path::m_NodePool, reached through
// the static members of Path. A node links to up to four next nodes and carries the speed,
// offset, animation, hold and skin-command data that the path-follow extension (ExtPath)
// uses when an object passes it. A command node sits on an edge: its x is the marker
// PATH_COMMAND_X, its y the fraction along the edge, link 0 the from-node and link 1 the
// to-node.
//
// A Path object is only a named list of node ids used to group, show and highlight nodes in
// the editor; the World holds a fixed array of them, and its layout (and so the size of
// Path) is shared with the screen-saver program, which reads paths through inline World
// accessors. Do not add, remove or reorder members of Path.

#include "ZRN_Vector.h"

class ExtPath;

// Capacities of the node graph.
#define PATH_MAX_NODES       10000   // nodes in the pool
#define PATH_MAX_LOCAL_NODES 10000   // node ids in one Path
#define PATH_MAX_LINKS       4       // next-node links per node
#define PATH_NUM_SKINS       6       // skin commands per node
#define PATH_SKIN_NAME_LEN   16      // bytes of a skin command name (zero-terminated)
#define PATH_NAME_LEN        32      // bytes of a path name (zero-terminated)

// x of a command node's position.
#define PATH_COMMAND_X (-1000000.0f)

class Path
{
public:
  // One node of the graph. The scene file stores these fields one by one; the record itself
  // is never written as a block.
  struct sNode
  {
    Vector3       m_vPos;                 // location; command node: (PATH_COMMAND_X, fraction, z)
    signed char   m_cAnim[4];             // sequences queued on an animated object reaching the node, -1 = none
    float         m_fAnimSpdMin;          // bounds of the animation speed picked here
    float         m_fAnimSpdMax;
    float         m_fSpdMin;              // bounds of the travel speed picked here (units per second)
    float         m_fSpdMax;
    float         m_fMaxOffsetStep;       // largest change of the side offsets from one node to the next
    float         m_fLinkWeight;          // weight of this node when a neighbour chooses among its links
    Vector2       m_vOffsetMin;           // bounds of the random offsets (x: first, y: second)
    Vector2       m_vOffsetMax;
    short         m_sLink[PATH_MAX_LINKS];// next node ids, -1 = none; command node: 0 from, 1 to
    unsigned char m_bHold;                // an object reaching the node hides and waits
    unsigned char m_bOccupied;            // run time: an object waits to be released here
    short         m_sReleaseNode;         // node whose occupied flag is set when an object holds here
    ExtPath*      m_pWaitingExt;          // run time: the waiting extension (meaningless in a file)
    char          m_szSkin[PATH_NUM_SKINS][PATH_SKIN_NAME_LEN]; // texture name, "clear" or empty
    unsigned int  m_uSkinClr[PATH_NUM_SKINS];    // light colour override of each skin command
    unsigned char m_uSkinWeight[PATH_NUM_SKINS]; // chance weights; >= 100 in the first: always the first

    // Position and offset bounds zero; every other field takes the default of a node made
    // from a position (see AddNode(Vector3&)).
    sNode();
    sNode(const sNode& n);
    sNode& operator=(const sNode& n);
  };

  Path();                      // sets nothing: the World calls Init for each of its paths
  Path(const Path& p);
  Path& operator=(const Path& p);
  virtual ~Path();

  void Init();                 // no nodes, visible

  // --- members of a named path ---
  void  SetName(char* name);
  char* GetName() { return m_szName; }
  void  AddLocalNode(int id);  // appends id unless it is listed already
  unsigned short* GetLocalNodes(int& count) { count = m_nNumNodes; return m_uNodes; }
  int   GetNumLocalNodes() const { return m_nNumNodes; }
  int   IsVisible() const { return m_bVisible; }
  void  SetVis(bool v);
  void  ToggleVis();
  void  Highlight();

  // --- the node graph ---
  static void   ClearNodes();
  static int    AddNode(sNode& n);
  static int    AddNode(Vector3& p);
  static int    AddNode(sNode& tmpl, Vector3& p);
  static int    AddCommandNode(sNode* from, sNode* to);
  static bool   IsCommandNode(sNode* n) { return n && n->m_vPos.x == PATH_COMMAND_X; }
  static sNode* GetNode(int id) { return (id < 0 || id >= m_nNodes) ? 0 : &m_NodePool[id]; }
  static int    GetNodeID(sNode* n);
  static int    GetNumNodes() { return m_nNodes; }
  static sNode* GetNodeParent(sNode* n);
  static void   ConnectNodes(int a, int b);
  static void   UnlinkNode(int n);
  static void   RemoveChild(sNode* n, int k);
  static int    FindCommandNodes(float t0, float t1, int from, int to);
  static Vector3 GetRealLoc(sNode* n);
  static Vector3 GetNodeLoc(int node, int a, int b, Vector3& offset);
  static int    SelectNode(Vector3& p0, Vector3& p1);

  // The engine's random source: the C runtime generator (seeded with srand) brought to
  // 0..32767, the range every scaling by 1/32767 in the engine assumes. The Linux runtime's
  // rand() runs to 2^31 - 1, so engine code draws through Rand, never rand() directly.
  static int    Rand();
  static float  RandomValue(float a, float b);   // a when equal, else a + (b - a) Rand() / 32767
  static int    RandomValue(int a, int b);       // a when equal, else a + Rand() mod (b - a)
  static float  SCurve(float t);

  static char   GetNodeVis(int id) { return (id < 0 || id >= PATH_MAX_NODES) ? 0 : m_NodeVis[id]; }
  static char   GetNodeHighlight(int id)
  {
    return (id < 0 || id >= PATH_MAX_NODES) ? 0 : m_NodeHighlight[id];
  }
  static void   SetCurPath(Path* p) { m_curPath = p; }
  static Path*  GetCurPath() { return m_curPath; }
  static void   SetSelNode(int i, int id) { if (i == 0 || i == 1) m_SelNodes[i] = id; }
  static int    GetSelNode(int i) { return (i == 0 || i == 1) ? m_SelNodes[i] : -1; }

  static sNode  m_NodePool[PATH_MAX_NODES];
  static int    m_nNodes;                        // nodes in use: ids 0 to m_nNodes - 1
  static char   m_NodeVis[PATH_MAX_NODES];       // 1 = shown in the editor
  static char   m_NodeHighlight[PATH_MAX_NODES]; // 1 = highlighted in the editor
  static Path*  m_curPath;
  static int    m_SelNodes[2];

private:
  char           m_szName[PATH_NAME_LEN];
  int            m_nNumNodes;
  unsigned short m_uNodes[PATH_MAX_LOCAL_NODES];
  int            m_bVisible;
};
