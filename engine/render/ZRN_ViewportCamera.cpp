// Viewport: camera set-up, projection, frustum planes and sphere tests, picking rays, the
// per-frame input with orthographic pan and zoom, and the camera modes.
#include <cmath>

#include "ZRN_SimpleObject.h"
#include "ZRN_Viewport.h"
#include "ZRN_World.h"

namespace {

const float kTwoPi = 6.2831855f;
const float kHalfDegToRad = 0.008726646f; // pi / 360
const float kMouseTurn = 0.0064f;         // radians per pixel of mouse look
// Stops short of a quarter turn (about 1.5708), so a view vector held within it never lines up
// with kWorldUp and the cross products that build the sideways axis do not vanish.
const float kPitchLimit = 1.5f;
const float kModelTurn = 0.08726646f;     // five degrees
// How far ahead of the eye the look-at point is put; LookAt needs the direction, so the length
// only has to be well above zero.
const float kLookDistance = 20.0f;

const Vector3 kWorldUp(0.0f, 0.0f, 1.0f);

// Takes its argument by value, so temporaries can be passed and the caller's vector stays as it
// was.
Vector3 Normalized(Vector3 v)
{
  v.Normalize();
  return v;
}

} // namespace

// ---- camera and projection ------------------------------------------------------------------

void Viewport::SetViewLook(Vector3& eye, Vector3& at, Vector3& up)
{
  // The scale goes back to 1 below because Update multiplies m_vCamLoc by it; an old zoom would
  // move the eye away from the place given here.
  m_vCamLoc = eye;
  m_vCamLookAt = at;
  m_ViewMtx.LookAt(eye, at, up);
  m_fScale = 1.0f;

  // The shared yaw and pitch that make the free camera look along d: it looks along -f with
  // f = (cos yaw cos pitch, sin yaw cos pitch, sin pitch).
  Vector3 d = Normalized(at - eye);
  // Rounding can leave a unit vector's z just past 1, where asin gives NaN. For d = (1, 0, 0) the
  // pitch is 0 and the yaw half a turn, so f = (-1, 0, 0) and -f is d again.
  float s = d.z > 1.0f ? 1.0f : (d.z < -1.0f ? -1.0f : d.z);
  m_fCamPitch = -std::asin(s);
  m_fCamYaw = std::atan2(-d.y, -d.x);
}

void Viewport::SetFOV(float fovDegrees, float aspect)
{
  m_ProjMtx.ProjPersp(fovDegrees, aspect);
  m_fFOV = fovDegrees;
  m_fAspect = aspect;
  m_fAspectScale = 1.0f / aspect;
  // Tangent of half the horizontal angle, taken as fovDegrees * aspect: 60 degrees at aspect 1.5
  // gives 90, half of it is 45, and the tangent is 1.
  m_fFOVTan = std::tan(fovDegrees * aspect * kHalfDegToRad);
  BuildFrustumPlanes(0, 1);
}

// Extracts planes from the current matrices, with positive distances inside. They are a snapshot:
// after a change to the projection, or to the view for world-space planes, they must be built
// again.
void Viewport::BuildFrustumPlanes(int worldSpace, int normalize)
{
  m_bWorldPlanes = worldSpace;
  m_nPlanes = worldSpace ? 6 : 4;
  Matrix44 m = worldSpace ? m_ViewMtx * m_ProjMtx : m_ProjMtx;

  delete[] m_pPlanes;
  m_pPlanes = new float[m_nPlanes * 4]();

  // Column k of m, (m1k, m2k, m3k, m4k), against which a point (x, y, z, 1) gives clip k.
  auto column = [&m](int k, int i) { return m.m[i][k]; };
  for (int i = 0; i < 4; ++i) {
    const float c1 = column(0, i), c2 = column(1, i), c3 = column(2, i), c4 = column(3, i);
    // A point is inside when -w <= x <= w, so w + x >= 0 gives the left plane and w - x >= 0 the
    // right. Depth runs from 0 to w, which is why near is c3 alone.
    m_pPlanes[0 * 4 + i] = c4 + c1; // left
    m_pPlanes[1 * 4 + i] = c4 - c1; // right
    m_pPlanes[2 * 4 + i] = c4 - c2; // top
    m_pPlanes[3 * 4 + i] = c4 + c2; // bottom
    if (m_nPlanes == 6) {
      m_pPlanes[4 * 4 + i] = c3;      // near
      m_pPlanes[5 * 4 + i] = c4 - c3; // far
    }
  }
  // SphereInsideFrustum compares plane distances with a radius, which needs normals of unit
  // length.
  if (normalize)
    for (int p = 0; p < m_nPlanes; ++p)
      NormalizePlane(m_pPlanes + p * 4);
}

// Returns 1 for outside, 0 for inside and 2 for crossing; c must be in the space the planes were
// built in, so view-space planes need WorldToView first. With radius 2, a distance of -3 gives 1,
// a distance of 1 gives 2, and 5 goes on to the next plane. The first crossing ends the search, so
// 2 means "possibly visible": a later plane might still have ruled the sphere out.
int Viewport::SphereInsideFrustum(Vector3& c, float radius)
{
  for (int i = 0; i < m_nPlanes; ++i) {
    const float* p = m_pPlanes + i * 4;
    const float d = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
    if (d < -radius)
      return 1;
    if (std::fabs(d) < radius)
      return 2;
  }
  if (m_bWorldPlanes)
    return 0;
  // View-space planes leave out the camera plane: view space looks along -z.
  if (c.z > radius)
    return 1;
  if (c.z <= -radius)
    return 0;
  return 2;
}

void Viewport::WorldToView(Vector3& in, Vector3& out) { out = in * m_ViewMtx; }

// Unprojects the cursor at depth 0 and depth 1, which gives two world points that span the ray. It
// reads m_ViewMtx as last built, so camera moves not yet put into the matrix do not count.
void Viewport::PickRay(float mouseX, float mouseY, Vector3& nearPt, Vector3& farPt)
{
  const D3DVIEWPORT8& vp = m_D3DViewport;
  nearPt = Vector3(mouseX, mouseY, 0.0f)
               .Unproject(vp.X, vp.Y, vp.Width, vp.Height, vp.MinZ, vp.MaxZ, &m_ProjMtx,
                          &m_ViewMtx);
  farPt = Vector3(mouseX, mouseY, 1.0f)
              .Unproject(vp.X, vp.Y, vp.Width, vp.Height, vp.MinZ, vp.MaxZ, &m_ProjMtx,
                         &m_ViewMtx);
}

void Viewport::GetMouseWorldLoc(Vector3& origin, Vector3& direction)
{
  // The manager hit-tests the cursor 20 pixels below the window's own position.
  Vector3 farPt;
  // Update receives a mouseY between 20 and height + 20, so this brings it back to 0 to height.
  PickRay(m_fMouseX, m_fMouseY - 20.0f, origin, farPt);
  direction = Normalized(farPt - origin);
}

// ---- per-frame input ------------------------------------------------------------------------

void Viewport::BuildOrthoProjection()
{
  float w, h;
  ClientSize(w, h);
  float a = 0.0f, b = 0.0f;
  // Each pair of view types shows one plane, and a and b are the origin's coordinates in it. The
  // pairs must match those in Update's pan, or panning would move an axis that is not on screen.
  switch (m_nViewType) {
  case 2:
  case 3:
    a = m_vOrigin.x;
    b = m_vOrigin.z;
    break;
  case 4:
  case 5:
    a = m_vOrigin.y;
    b = m_vOrigin.z;
    break;
  case 6:
  case 7:
    a = m_vOrigin.x;
    b = m_vOrigin.y;
    break;
  default:
    break;
  }
  // World units shown are pixels divided by scale: a window 800 pixels wide at scale 2 spans 400
  // units.
  m_ProjMtx.ProjOrtho(std::fabs(w) / m_fScale, std::fabs(h) / m_fScale, a, b);
}

void Viewport::Update(float mouseX, float mouseY, int buttons, int editMode, int editTarget)
{
  m_fMouseX = mouseX;
  m_fMouseY = mouseY;

  if (m_nViewType != VP_VIEW_PERSPECTIVE && m_nViewType != 1 && m_nViewType != 8) {
    if (buttons & VP_KEY_ZOOMIN)
      m_fScale += 0.01f;
    else if (buttons & VP_KEY_ZOOMOUT)
      m_fScale -= 0.01f;
    // Zooming out stops at the smallest step: a zero scale would divide the pan and the
    // projection by zero.
    if (m_fScale < 0.01f)
      m_fScale = 0.01f;
    // One pan step is one pixel on screen at any zoom: at scale 0.5 a pixel covers 2 units and the
    // step is 2. If opposite keys are both down, LEFT and UP win.
    const float step = 1.0f / m_fScale;
    const float h = (buttons & VP_KEY_LEFT) ? -step : (buttons & VP_KEY_RIGHT) ? step : 0.0f;
    const float v = (buttons & VP_KEY_UP) ? -step : (buttons & VP_KEY_DOWN) ? step : 0.0f;
    if (h != 0.0f || v != 0.0f) {
      switch (m_nViewType) {
      case 2:
      case 3:
        m_vOrigin.x += h;
        m_vOrigin.z += v;
        break;
      case 4:
      case 5:
        m_vOrigin.y += h;
        m_vOrigin.z += v;
        break;
      case 6:
      case 7:
        m_vOrigin.x += h;
        m_vOrigin.y += v;
        break;
      default:
        break;
      }
    }
    BuildOrthoProjection();
  }

  if (m_nViewType == VP_VIEW_PERSPECTIVE) {
    // Movement since this viewport's previous Update; m_vPrevMouse is therefore written last,
    // after the camera and the editor have used the difference.
    const float dx = mouseX - m_vPrevMouse.x;
    const float dy = mouseY - m_vPrevMouse.y;
    if (m_bFixMdlView)
      UpdateCamera_Mdl(dx, dy, buttons & VP_MOUSE_LEFT, buttons);
    else if (m_bCameraUpdate)
      UpdateCamera(dx, dy, buttons & VP_MOUSE_LEFT, buttons);

    // The left button turns the camera, so editing pauses while it is held and the selection stays
    // as it is.
    if (editMode == 1 && !(buttons & VP_MOUSE_LEFT)) {
      if (editTarget == 1)
        EditPathNodes(mouseX, mouseY, dx, dy, buttons);
      else
        EditObjects(mouseX, mouseY, dx, dy, buttons);
    }

    const int held = VP_MOUSE_LEFT | VP_MOUSE_RIGHT | VP_KEY_DELETE | VP_KEY_INSERT;
    // In modes 0 and 1 the view matrix follows the camera on each call; in other modes it keeps
    // its last value until one of the held inputs is down. It is rebuilt after the editing above,
    // so picks and drags use the previous matrix.
    if (editMode == 0 || editMode == 1 || (buttons & held)) {
      Vector3 eye = m_vCamLoc * m_fScale + m_vOrigin;
      Vector3 at = m_vCamLookAt + m_vOrigin;
      m_ViewMtx.LookAt(eye, at, m_vCamUp);
    }
  }

  // Outside the perspective block, so it applies to all view types. DELETE here removes the object
  // left by a finished drag, and the pointer is cleared because the object is gone.
  if (editMode == 1) {
    if (SimpleObject* o = GetSelObj())
      o->SetFlag(ZRN_OF_SELECTED);
    if ((buttons & VP_KEY_DELETE) && m_pLastSelObj) {
      World::Instance()->RemoveObject(m_pLastSelObj->GetID(), true);
      m_pLastSelObj = nullptr;
    }
  }

  m_vPrevMouse.x = mouseX;
  m_vPrevMouse.y = mouseY;
}

// ---- camera modes ---------------------------------------------------------------------------

Vector3 Viewport::MouseLook(float dx, float dy, int rotate)
{
  if (rotate) {
    if (dx != 0.0f)
      m_fCamYaw = std::fmod(m_fCamYaw - dx * kMouseTurn, kTwoPi);
    if (dy != 0.0f) {
      m_fCamPitch += dy * kMouseTurn;
      if (m_fCamPitch > kPitchLimit)
        m_fCamPitch = kPitchLimit;
      if (m_fCamPitch < -kPitchLimit)
        m_fCamPitch = -kPitchLimit;
    }
  }
  const float cp = std::cos(m_fCamPitch);
  return Normalized(Vector3(std::cos(m_fCamYaw) * cp, std::sin(m_fCamYaw) * cp,
                            std::sin(m_fCamPitch)));
}

// The walking camera's step through the scene: the World's swept-ellipsoid collision moves
// the position as far as the static geometry allows, under gravity (0, 0, -1), with an
// ellipsoid of radii (3, 3, 5). The World offers no collision sweep yet, so the walk moves
// unobstructed and without gravity until it does.
static void WalkCollision(Vector3& position, Vector3& move)
{
  (void)position;
  (void)move;
}

// The first mode that applies wins: walking, top view, object view, then free fly. Object view
// without a selected object falls through to free fly. Each mode sets location, look-at point and
// up vector together, as Update builds the matrix from all three.
void Viewport::UpdateCamera(float dx, float dy, int rotate, int buttons)
{
  const bool z = (buttons & VP_KEY_Z) != 0;

  if (m_bCollisionMove) {
    Vector3 f = MouseLook(dx, dy, rotate);
    // Because f points backwards, f x up is the viewer's left: looking along +x, f = (-1, 0, 0)
    // and r = (0, 1, 0).
    Vector3 r = Normalized(f.Cross(kWorldUp));
    // Flattened and normalized again, so looking up or down does not change the walking speed.
    Vector3 h = Normalized(Vector3(f.x, f.y, 0.0f)) * 0.05f;
    Vector3 side = Normalized(Vector3(r.x, r.y, 0.0f)) * 0.05f;
    Vector3 p = m_vCamLoc;
    if (buttons & VP_KEY_DOWN) {
      if (z)
        p.z -= 1.0f;
      else
        p = p + h;
    }
    if (buttons & VP_KEY_UP) {
      if (z)
        p.z += 1.0f;
      else
        p = p - h;
    }
    if (buttons & VP_KEY_LEFT)
      p = p + side * 0.8f;
    if (buttons & VP_KEY_RIGHT)
      p = p - side * 0.8f;
    Vector3 move = p - m_vCamLoc;
    WalkCollision(p, move);
    m_vCamLoc = p;
    m_vCamLookAt = p - f * kLookDistance;
    m_vCamUp = kWorldUp;
    return;
  }

  if (m_bFixTopView) {
    const Vector3 f(0.0f, 0.0f, 1.0f);
    const Vector3 a(0.0f, 1.0f, 0.0f);
    // Gives (-1, 0, 0), so LEFT lowers x by 8. Mouse look is not called here, which leaves yaw and
    // pitch for the other modes as they were.
    const Vector3 r = f.Cross(a);
    if (buttons & VP_KEY_DOWN) {
      if (z)
        m_vCamLoc.z -= 10.0f;
      else
        m_vCamLoc = m_vCamLoc - a * 10.0f;
    }
    if (buttons & VP_KEY_UP) {
      if (z)
        m_vCamLoc.z += 10.0f;
      else
        m_vCamLoc = m_vCamLoc + a * 10.0f;
    }
    if (buttons & VP_KEY_LEFT)
      m_vCamLoc = m_vCamLoc + r * 8.0f;
    if (buttons & VP_KEY_RIGHT)
      m_vCamLoc = m_vCamLoc - r * 8.0f;
    m_vCamLookAt = m_vCamLoc - f * kLookDistance;
    m_vCamUp = a;
    return;
  }

  SimpleObject* target = GetSelObj();
  if (m_bFixObjView && target) {
    const Vector3 t = target->GetCenter();
    // Here f points towards the target, unlike the other modes, so r is the viewer's right. Steps
    // along r and up are straight, not arcs: at distance 10, a step of 2 ends about 10.2 away.
    const Vector3 f = Normalized(t - m_vCamLoc);
    // Within about 8 degrees of vertical the cross product with kWorldUp would be close to zero,
    // so the y axis takes over.
    const Vector3 u = std::fabs(f.z) > 0.99f ? Vector3(0.0f, 1.0f, 0.0f) : kWorldUp;
    const Vector3 r = Normalized(f.Cross(u));
    const Vector3 up = Normalized(r.Cross(f));
    if (buttons & VP_KEY_DOWN)
      m_vCamLoc = z ? m_vCamLoc - f * 10.0f : m_vCamLoc - up * 2.0f;
    if (buttons & VP_KEY_UP)
      m_vCamLoc = z ? m_vCamLoc + f * 10.0f : m_vCamLoc + up * 2.0f;
    if (buttons & VP_KEY_LEFT)
      m_vCamLoc = m_vCamLoc + r * 2.0f;
    if (buttons & VP_KEY_RIGHT)
      m_vCamLoc = m_vCamLoc - r * 2.0f;
    m_vCamLookAt = t;
    m_vCamUp = up;
    return;
  }

  // Free fly.
  Vector3 f = MouseLook(dx, dy, rotate);
  Vector3 r = Normalized(f.Cross(kWorldUp));
  // f keeps its pitch, so flying follows the line of sight; with Z down the move is along world z
  // instead.
  if (buttons & VP_KEY_DOWN) {
    if (z)
      m_vCamLoc.z -= 10.0f;
    else
      m_vCamLoc = m_vCamLoc + f * 10.0f;
  }
  if (buttons & VP_KEY_UP) {
    if (z)
      m_vCamLoc.z += 10.0f;
    else
      m_vCamLoc = m_vCamLoc - f * 10.0f;
  }
  if (buttons & VP_KEY_LEFT)
    m_vCamLoc = m_vCamLoc + r * 8.0f;
  if (buttons & VP_KEY_RIGHT)
    m_vCamLoc = m_vCamLoc - r * 8.0f;
  m_vCamLookAt = m_vCamLoc - f * kLookDistance;
  m_vCamUp = kWorldUp;
}

void Viewport::UpdateCamera_Mdl(float dx, float dy, int rotate, int buttons)
{
  const Vector3 f = Normalized(m_vOrigin - m_vCamLoc);
  if (buttons & VP_KEY_DOWN)
    m_vCamLoc = m_vCamLoc - f * 0.25f;
  if (buttons & VP_KEY_UP)
    m_vCamLoc = m_vCamLoc + f * 0.25f;
  if (rotate) {
    // Only the direction counts, with a dead zone of one pixel: dx = 5 and dx = 50 both turn by
    // five degrees, dx = 1 not at all.
    const float sx = dx > 1.0f ? 1.0f : (dx < -1.0f ? -1.0f : 0.0f);
    const float sy = dy > 1.0f ? 1.0f : (dy < -1.0f ? -1.0f : 0.0f);
    Matrix44 turn;
    if (sx != 0.0f) {
      turn.EulerToMatrix(0.0f, 0.0f, sx * kModelTurn);
      // Turning the offset from m_vOrigin, not the location itself, keeps the orbit's distance.
      m_vCamLoc = m_vOrigin + (m_vCamLoc - m_vOrigin) * turn;
    }
    if (sy != 0.0f) {
      turn.EulerToMatrix(0.0f, sy * kModelTurn, 0.0f);
      m_vCamLoc = m_vOrigin + (m_vCamLoc - m_vOrigin) * turn;
    }
  }
  // Update adds m_vOrigin to the look-at point, so zero here means looking at the origin.
  m_vCamLookAt = Vector3(0.0f, 0.0f, 0.0f);
  m_vCamUp = kWorldUp;
}
