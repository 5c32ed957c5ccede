// Viewport: the in-engine editor. Picks, drags, rotates, scales, copies and deletes scene
// objects, and inserts, picks, drags, links and unlinks path nodes, from the input mask of
// the frame (VP_ bits) and the mouse movement since the previous frame.
#include <cmath>

#include "ZRN_SimpleObject.h"
#include "ZRN_Viewport.h"
#include "ZRN_World.h"

namespace {

const float kDragSpeed = 0.003f;  // world units per pixel and unit of distance to the camera
const float kLiftSpeed = 0.1f;    // world units per pixel (Z drag)
const float kScaleSpeed = 0.1f;
const float kMinScale = 0.1f;
const float kTurnSpeed = 0.1f;    // radians per pixel

bool ValidNode(int id) { return Path::GetNode(id) != nullptr; }

} // namespace

Vector3 Viewport::DragDelta(float dx, float dy)
{
  const Vector3 r0 = m_ViewMtx.GetVector(0);
  const Vector3 r1 = m_ViewMtx.GetVector(1);
  return Vector3(r0.x * dx - r0.y * dy, r1.y * dy - r1.x * dx, 0.0f);
}

void Viewport::EditPathNodes(float mouseX, float mouseY, float dx, float dy, int buttons)
{
  Vector3 nearPt, farPt;
  PickRay(mouseX, mouseY, nearPt, farPt);
  int* sel = Path::m_SelNodes;

  if ((buttons & VP_KEY_INSERT) && m_nNodeType) {
    // A command node on the edge between the two selected nodes, from the one that links.
    if (ValidNode(sel[0]) && ValidNode(sel[1])) {
      int a = sel[0], b = sel[1];
      const Path::sNode* na = Path::GetNode(a);
      bool links = false;
      for (int k = 0; k < PATH_MAX_LINKS; ++k)
        links = links || na->m_sLink[k] == b;
      if (!links) {
        const int t = a;
        a = b;
        b = t;
      }
      Path::AddCommandNode(Path::GetNode(a), Path::GetNode(b));
    }
  } else if (buttons & VP_KEY_INSERT) {
    // A new node where the pick ray meets the ground plane z = 0.
    m_bPickNext = 1;
    const float dz = farPt.z - nearPt.z;
    const float t = dz != 0.0f ? -nearPt.z / dz : 0.0f;
    Vector3 p = nearPt + (farPt - nearPt) * t;
    p.z = 0.0f;
    int id;
    if (m_bUseDefNode) {
      p.z = m_DefNode.m_vPos.z;
      id = Path::AddNode(m_DefNode, p);
    } else {
      id = Path::AddNode(p);
    }
    Path* path = Path::GetCurPath();
    if (path && ValidNode(id)) {
      path->AddLocalNode(id);
      path->Highlight();
    }
    if (m_bAutoLink && path) {
      int count = 0;
      unsigned short* ids = path->GetLocalNodes(count);
      if (count >= 2 && ValidNode(ids[count - 2]) && ValidNode(ids[count - 1]))
        Path::ConnectNodes(ids[count - 2], ids[count - 1]);
    }
  } else if (!(buttons & VP_MOUSE_RIGHT)) {
    // Hovering: the node under the cursor becomes the second selection.
    m_bPickNext = 1;
    const int id = Path::SelectNode(nearPt, farPt);
    if (id >= 0)
      sel[1] = id;
  } else if (m_bPickNext) {
    const int id = Path::SelectNode(nearPt, farPt);
    if (id >= 0)
      sel[0] = id;
    m_bPickNext = 0;
  } else {
    if (Path::sNode* n = Path::GetNode(sel[0])) {
      const bool command = Path::IsCommandNode(n);
      if ((buttons & VP_KEY_Z) && !command) {
        n->m_vPos.z -= dy * kLiftSpeed;
      } else {
        const Vector3 m = DragDelta(dx, dy);
        const float d = Path::GetRealLoc(n).Distance(m_vCamLoc * m_fScale);
        if (command) {
          // A command node slides along its edge.
          float f = n->m_vPos.y + m.x * d * kDragSpeed;
          n->m_vPos.y = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        } else {
          n->m_vPos.x += m.x * d * kDragSpeed;
          n->m_vPos.y -= m.y * d * kDragSpeed;
        }
      }
    }
    m_bPickNext = 0;
  }

  if (buttons & VP_KEY_L) {
    if (ValidNode(sel[0]) && ValidNode(sel[1]))
      Path::ConnectNodes(sel[0], sel[1]);
  } else if (buttons & VP_KEY_U) {
    if (ValidNode(sel[0]))
      Path::UnlinkNode(sel[0]);
  }
}

void Viewport::EditObjects(float mouseX, float mouseY, float dx, float dy, int buttons)
{
  World* world = World::Instance();

  if (!(buttons & VP_MOUSE_RIGHT)) {
    // Released: the edited (or locked) object stays as the last selected one.
    if (m_pSelObj && !m_pLockedObj) {
      m_pLastSelObj = m_pSelObj;
      m_pSelObj->ClearFlag(ZRN_OF_SELECTED);
    } else if (m_pLockedObj) {
      m_pLastSelObj = m_pLockedObj;
      if (m_pSelObj)
        m_pSelObj->ClearFlag(ZRN_OF_SELECTED);
    }
    m_pSelObj = nullptr;
    if ((buttons & VP_KEY_U) && m_pLastSelObj)
      m_pLastSelObj->RemoveExt(0);
    return;
  }

  if (!m_pSelObj) {
    if (m_pLockedObj) {
      m_pSelObj = m_pLockedObj;
    } else {
      Vector3 nearPt, farPt;
      PickRay(mouseX, mouseY, nearPt, farPt);
      m_pSelObj = world->SelectObj(nearPt, farPt);
    }
    if (m_pLastSelObj && m_pLastSelObj != m_pSelObj)
      m_pLastSelObj->ClearFlag(ZRN_OF_SELECTED);
    // Later picks return this object until the host locks another one (or none).
    m_pLockedObj = m_pSelObj;
    if (m_pfnSelect && m_pSelObj)
      m_pfnSelect(m_pSelObj);
    m_pLastSelObj = nullptr;
  } else if (m_pLockedObj) {
    m_pSelObj = m_pLockedObj;
  }

  SimpleObject* o = m_pSelObj;
  if (!o)
    return;

  if (buttons & VP_KEY_DELETE) {
    world->RemoveObject(o->GetID(), true);
    ClearSelected();
    return;
  }
  if (buttons & VP_KEY_INSERT) {
    world->CopyObject(o);
    ClearSelected();
    return;
  }

  if (buttons & VP_KEY_Z) {
    Vector3 loc = o->GetLoc();
    loc.z -= dy * kLiftSpeed;
    o->SetLoc(loc);
  } else if (buttons & VP_KEY_S) {
    if (dy != 0.0f) {
      Vector3& s = o->GetScale();
      s.x = std::fmax(s.x - dy * kScaleSpeed, kMinScale);
      s.y = std::fmax(s.y - dy * kScaleSpeed, kMinScale);
      s.z = std::fmax(s.z - dy * kScaleSpeed, kMinScale);
    }
  } else if (buttons & (VP_KEY_Y | VP_KEY_P | VP_KEY_R)) {
    // The first of Y, P and R that is down turns the object about its own location.
    float angles[3] = {0.0f, 0.0f, 0.0f}; // R, P, Y: the three Euler arguments in order
    float delta;
    int axis;
    if (buttons & VP_KEY_Y) {
      delta = dx;
      axis = 2;
    } else if (buttons & VP_KEY_P) {
      delta = dy;
      axis = 1;
    } else {
      delta = dx;
      axis = 0;
    }
    if (delta != 0.0f) {
      angles[axis] = delta * kTurnSpeed;
      const Vector3 loc = o->GetLoc();
      Matrix44 m = o->GetMatrix_NoScale();
      m.SetVector(Vector3(0.0f, 0.0f, 0.0f), 3);
      Matrix44 turn;
      turn.EulerToMatrix(angles[0], angles[1], angles[2]);
      m = m * turn;
      m.SetVector(loc, 3);
      o->SetMatrix(m);
    }
  } else {
    const Vector3 m = DragDelta(dx, dy);
    const float d = o->GetCenter().Distance(m_vCamLoc * m_fScale);
    Vector3 loc = o->GetLoc();
    loc.x += m.x * d * kDragSpeed;
    loc.y -= m.y * d * kDragSpeed;
    o->SetLoc(loc);
  }
}
