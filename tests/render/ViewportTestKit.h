#pragma once
// Helpers of the viewport tests: a viewport whose protected state a test can set and read,
// and vector comparison with a tolerance.

#include <gtest/gtest.h>

#include <cmath>

#include "ZRN_Viewport.h"

namespace vptest {

class ViewportProbe : public Viewport {
public:
  using Viewport::m_bPickNext;
  using Viewport::m_fCamPitch;
  using Viewport::m_fCamYaw;
  using Viewport::m_nPlanes;
  using Viewport::m_nViewType;
  using Viewport::m_pLastSelObj;
  using Viewport::m_pLockedObj;
  using Viewport::m_pPlanes;
  using Viewport::m_pSelObj;
  using Viewport::m_vCamLoc;
  using Viewport::m_vCamLookAt;
  using Viewport::m_vCamUp;
  using Viewport::m_vOrigin;
  using Viewport::m_vPrevMouse;

  // A screen of w x h pixels for unprojection and the orthographic projection, without a
  // window.
  void SetScreen(int w, int h)
  {
    m_nWidth = w;
    m_nHeight = h;
    m_D3DViewport = D3DVIEWPORT8{0, 0, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
  }
  void SetCamera(const Vector3& loc, const Vector3& at, const Vector3& up)
  {
    m_vCamLoc = loc;
    m_vCamLookAt = at;
    m_vCamUp = up;
  }
  // The free camera looks along -f with f from these angles.
  static void SetAngles(float yaw, float pitch)
  {
    m_fCamYaw = yaw;
    m_fCamPitch = pitch;
  }
};

inline ::testing::AssertionResult Near(const Vector3& got, const Vector3& want, float tol = 1e-4f)
{
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol &&
      std::fabs(got.z - want.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z
                                       << "), want (" << want.x << ", " << want.y << ", "
                                       << want.z << ")";
}

inline Vector3 Unit(Vector3 v)
{
  v.Normalize();
  return v;
}

} // namespace vptest
