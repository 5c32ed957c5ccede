// ModelD3D: ray tests in model space against the system-memory copy of the triangles (never
// the Direct3D buffers).
#include <cfloat>
#include <cmath>

#include "ZRN_ModelD3D.h"

namespace {
float Axis(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
} // namespace

// Intersects the line origin + t * dir with the triangle's plane, then asks PointInsideTri whether
// that point lies within the edges. The sign of d is not tested, so triangles are hit from either
// side. hit is written only on success, but t can change on a miss too.
bool ModelD3D::RayTri(Vector3* origin, Vector3* dir, Vector3* hit, unsigned short* tri, float& t)
{
  const Vector3& p0 = m_pColVerts[tri[0]];
  const Vector3& p1 = m_pColVerts[tri[1]];
  const Vector3& p2 = m_pColVerts[tri[2]];
  Vector3 e1 = p1 - p0;
  e1.Normalize();
  Vector3 e2 = p2 - p0;
  e2.Normalize();
  Vector3 n = e1.Cross(e2);
  n.Normalize();

  const float d = n.Dot(*dir);
  if (d == 0.0f)
    return false;
  // For a plane at z = 0 with n = (0, 0, 1), an origin at z = 5 and dir (0, 0, -1), d is -1 and t
  // is 5. t counts lengths of dir, so dir need not be normalized.
  t = -(n.Dot(*origin) - n.Dot(p0)) / d;
  if (t <= 0.0f)
    return false;
  Vector3 q = *origin + *dir * t;
  Vector3 corners[4] = {p0, p1, p2, p0};
  if (!PointInsideTri(q, corners, n))
    return false;
  *hit = q;
  return true;
}

// Even-odd test: counts the edges crossed when going from the point towards greater u. corners
// must hold four entries, the last repeating the first, to close the outline.
bool ModelD3D::PointInsideTri(Vector3& point, Vector3* corners, Vector3& normal)
{
  // The plane of the two axes the normal leans on least.
  const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  int iu, iv;
  if (ax >= ay && ax >= az) {
    iu = 1;
    iv = 2;
  } else if (ay >= az) {
    iu = 0;
    iv = 2;
  } else {
    iu = 0;
    iv = 1;
  }
  const float u = Axis(point, iu), v = Axis(point, iv);
  int crossings = 0;
  const Vector3* prev = &corners[0];
  for (int i = 0; i < 4; ++i) {
    const Vector3& c = corners[i];
    const float ua = Axis(*prev, iu), va = Axis(*prev, iv);
    const float ub = Axis(c, iu), vb = Axis(c, iv);
    // The range of v is half open, so a corner shared by a rising pair of edges counts once. Edges
    // with va == vb are skipped before the division, which also drops the first pass, where prev
    // and c are the same corner.
    if (v > std::fmin(va, vb) && v <= std::fmax(va, vb) && u <= std::fmax(ua, ub) && va != vb &&
        (ua == ub || u < (v - va) * (ub - ua) / (vb - va) + ua))
      ++crossings;
    prev = &c;
  }
  return (crossings & 1) != 0;
}

bool ModelD3D::RayTrace(Vector3* origin, Vector3* dir, Vector3* hit)
{
  if (!m_pColVerts || !m_pColTris)
    return false;
  float best = FLT_MAX;
  bool found = false;
  for (int i = 0; i < m_nNumColTris; ++i) {
    Vector3 q;
    float t = 0.0f;
    // t values compare directly because each triangle is tested with the same dir. On a tie the
    // earlier triangle stays, and hit is left alone if nothing is struck.
    if (RayTri(origin, dir, &q, &m_pColTris[i * 3], t) && t < best) {
      best = t;
      *hit = q;
      found = true;
    }
  }
  return found;
}
