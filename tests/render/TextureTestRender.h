// A renderer for the texture tests: it only hands out a texture manager, so that a record
// falling back to "white" finds the table through the World as the engine's textures do.
#pragma once

#include "ZRN_Render3D.h"
#include "ZRN_TextureManagerD3D.h"
#include "ZRN_World.h"

namespace textest {

// Every operation a renderer must have, doing nothing.
class QuietRender : public Render3D {
public:
  void RenderWorldSM() override {}
  void RenderScreenQuad(float, float, float, float, void*) override {}
  void SetupShadowMapStates() override {}
  void SetOverrideTex(void*) override {}
  void SetFog(float, float*) override {}
  float GetFog(float*) override { return 0.0f; }
  void PushFog() override {}
  void PopFog() override {}
  void DisableFog() override {}
  Vector3 GetSunDir() override { return Vector3(0.0f, 0.0f, -1.0f); }
  void SetUseVolumetric(int) override {}
  int BeginVolumetric() override { return 0; }
  int EndVolumetric() override { return 0; }
  void ApplyVolumetric() override {}
  int GetCapsLevel() override { return 0; }
  void CreateShaders() override {}
  void CreateShadersBasic() override {}
  bool HasDeviceCap(int) override { return false; }
  void RenderSunShadow() override {}
  void RenderStaticShadows() override {}
  void* GetSunShadowTex() override { return nullptr; }
  void ShowSunShadow() override {}
  void ShowVolumetricBuffer() override {}
  void ResetStreams() override {}
  void SetBlendColor(float, float, float, float) override {}
  void LoadNormalizerCubemap() override {}
  void ClearRenderQueue() override {}
  RenderQueEntry* AddQueueEntry() override { return nullptr; }
  void RenderQueue() override {}
};

// Installed as the World's renderer for its life; afterwards the World keeps a quiet one
// (never a test's local, never null).
class ManagerRender : public QuietRender {
public:
  explicit ManagerRender(TextureManagerD3D* manager) : m_manager(manager) { World::Instance()->SetRender(this); }
  ~ManagerRender() override { World::Instance()->SetRender(&Idle()); }

  void* GetTextureManager() override { return m_manager; }

  static QuietRender& Idle()
  {
    static QuietRender idle;
    return idle;
  }

private:
  TextureManagerD3D* m_manager;
};

} // namespace textest
