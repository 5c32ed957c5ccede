// The models' test rig: a headless device with a RenderD3D on it that the World draws with,
// the file layer in direct mode, the engine log in the test's output folder, and a model
// whose inner state the tests can read.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ModelFileFixture.h"
#include "ZRN_FileSystem.h"
#include "ZRN_LogFile.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_World.h"
#include "d3d8.h"

namespace mtest {

// A model whose protected state is readable.
class TestModel : public ModelD3D {
public:
  MESH* Mesh() { return m_pMesh; }
  float Tween() const { return m_fTween; }
  int FrameA() const { return m_uFrameA; }
  int FrameB() const { return m_uFrameB; }
  int Sequence() const { return m_nSequence; }
  int NumColTris() const { return m_nNumColTris; }
  Vector3* ColNormals() { return m_pColNormals; }
  bool Loaded() const { return m_bLoaded != 0; }

  // The vertex buffer's bytes as `T` records.
  template <class T> std::vector<T> Vertices()
  {
    std::vector<T> out;
    if (!m_pMesh || !m_pMesh->vertexBuffer)
      return out;
    BYTE* data = nullptr;
    if (FAILED(m_pMesh->vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
      return out;
    const T* v = reinterpret_cast<const T*>(data);
    out.assign(v, v + m_pMesh->vertexCount);
    m_pMesh->vertexBuffer->Unlock();
    return out;
  }
  // The positions held by frame buffer `frame` of sequence `seq`.
  std::vector<Vector3> FramePositions(int seq, int frame)
  {
    std::vector<Vector3> out;
    IDirect3DVertexBuffer8* vb = m_pMesh->sequences[seq].frames[frame];
    BYTE* data = nullptr;
    if (!vb || FAILED(vb->Lock(0, 0, &data, D3DLOCK_READONLY)))
      return out;
    const Vector3* p = reinterpret_cast<const Vector3*>(data);
    out.assign(p, p + m_pMesh->vertexCount);
    vb->Unlock();
    return out;
  }
};

class Rig {
public:
  ~Rig()
  {
    render.reset();
    if (device)
      device->Release();
    if (d3d)
      d3d->Release();
    DestroyFileSystem();
    g_Log.Close();
  }

  // Device, renderer, file layer and log; `logName` is the log file in the output folder.
  ::testing::AssertionResult Create(const char* logName = "model.log")
  {
    m_logPath = std::string(ZRN_TEST_OUT) + "/" + logName;
    g_Log.Open(m_logPath.c_str());
    CreateFileSystem(true, "", false);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d)
      return ::testing::AssertionFailure() << "no Direct3D";
    D3DPRESENT_PARAMETERS pp;
    std::memset(&pp, 0, sizeof(pp));
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 32;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    const HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                         D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &device);
    if (FAILED(hr) || !device)
      return ::testing::AssertionFailure() << "no device, hr " << hr;
    render.reset(new RenderD3D());
    render->InitDevice(device);
    World::Instance()->SetRender(render.get());
    return ::testing::AssertionSuccess();
  }

  // The path of a file in the output folder.
  static std::string Out(const std::string& name) { return std::string(ZRN_TEST_OUT) + "/" + name; }

  // Writes the fixture and loads it with Load (or LoadData when `older`).
  std::unique_ptr<TestModel> Load(const mfix::File& f, const std::string& name, bool older = false,
                                  bool* result = nullptr)
  {
    const std::string path = mfix::WriteBytes(Out(name), mfix::Build(f));
    return LoadPath(path, older, result);
  }
  std::unique_ptr<TestModel> LoadPath(const std::string& path, bool older = false,
                                      bool* result = nullptr)
  {
    std::unique_ptr<TestModel> m(new TestModel());
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    const bool ok = older ? m->LoadData(name.data(), render.get(), 0)
                          : m->Load(name.data(), render.get(), 0);
    if (result)
      *result = ok;
    return m;
  }

  // The log written so far.
  std::string LogText() const
  {
    const std::vector<uint8_t> b = mfix::ReadBytes(m_logPath);
    return std::string(b.begin(), b.end());
  }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  std::unique_ptr<RenderD3D> render; // large (the queue is inside): never on the stack

private:
  std::string m_logPath;
};

} // namespace mtest
