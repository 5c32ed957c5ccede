// Zarnith: ray tests against the models of the World's plain objects.
#include <cfloat>

#include "ZRN_ModelD3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_Viewport.h"
#include "ZRN_World.h"
#include "ZRN_Zarnith.h"

// Finds the nearest point where a ray meets the models of the world's plain objects. RayTrace
// walks the objects by index, drops those whose bounding sphere the ray's line misses, and tests
// the rest in model space. Pick builds its ray from the viewport's mouse position and passes it
// on. The hit argument is written only on success.
bool Zarnith::RayTrace(Vector3* origin, Vector3* dir, Vector3* hit)
{
  if (!origin || !dir || !hit || !m_pWorld)
    return false;
  float best = FLT_MAX;
  bool found = false;
  for (int i = 0; i < m_pWorld->GetNumObjs(); ++i) {
    SimpleObject* obj = m_pWorld->FindObject(i);
    if (!obj || obj->GetType() != ZRN_OBJ_SIMPLE || !obj->GetModel())
      continue;
    ModelD3D* model = obj->GetModel();

    // The ray's line against the object's bounding sphere (either side of the origin).
    const float r = model->GetRadius() * obj->GetScaleX();
    Vector3 o = *origin - obj->GetCenter();
    const float b = o.Dot(*dir);
    // This discriminant assumes a direction of length one: b = 4, o.o = 25 and r = 3 give 16 - (25
    // - 9) = 0, a mere touch, which counts as a miss.
    if (b * b - (o.Dot(o) - r * r) <= 0.0f)
      continue;

    Matrix44 world = obj->GetMatrix();
    Matrix44 toModel = world;
    toModel.Inverse();
    Matrix44 dirToModel = obj->GetMatrix_NoScale();
    dirToModel.Transpose();
    Vector3 localOrigin = *origin * toModel;
    Vector3 localDir = dir->XFormNormal(dirToModel);
    localDir.Normalize();

    Vector3 localHit(0.0f, 0.0f, 0.0f);
    if (!model->RayTrace(&localOrigin, &localDir, &localHit))
      continue;
    Vector3 worldHit = localHit * world;
    found = true;
    // Distances are compared in world space, since model-space lengths differ between scaled
    // objects.
    Vector3 d = worldHit - *origin;
    const float dist2 = d.Dot(d);
    if (dist2 < best) {
      best = dist2;
      *hit = worldHit;
    }
  }
  return found;
}

bool Zarnith::Pick(Vector3* hit)
{
  if (!m_pViewport)
    return false;
  Vector3 origin(0.0f, 0.0f, 0.0f), dir(0.0f, 0.0f, 0.0f);
  m_pViewport->GetMouseWorldLoc(origin, dir);
  return RayTrace(&origin, &dir, hit);
}
