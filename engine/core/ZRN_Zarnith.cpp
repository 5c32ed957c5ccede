// Zarnith: life cycle, file system, switches, 2D sounds and text boxes.
#include "ZRN_Zarnith.h"

#include <cstring>
#include <new>

#include "ZRN_D3DViewport.h"
#include "ZRN_D3DViewportManager.h"
#include "ZRN_EngineHeap.h"
#include "ZRN_FileSystem.h"
#include "ZRN_LogFile.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_ModelImporter.h"
#include "ZRN_ModelManagerD3D.h"
#include "ZRN_PostProcessFX.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_SoundManager.h"
#include "ZRN_TextBoxes.h"
#include "ZRN_World.h"

namespace {

// The value of Direct3D's D3DFILL_WIREFRAME.
const int kFillWireframe = 2;

void CopyRoot(const char* root)
{
  // strncpy adds no terminator when the source fills the count, so at most 63 characters are
  // copied and the last byte is set by hand. A null root gives an empty one.
  std::strncpy(Zarnith::m_szRoot, root ? root : "", Zarnith::ROOT_LEN - 1);
  Zarnith::m_szRoot[Zarnith::ROOT_LEN - 1] = '\0';
}

} // namespace

Zarnith::OwnText::OwnText(const char* src)
{
  std::strncpy(text, src ? src : "", sizeof(text) - 1);
  text[sizeof(text) - 1] = '\0';
}

// Relies on m_ZRN having static storage: its pointers are null before the first Init, so deleting
// m_pHeap does nothing then. Allocations use nothrow new, so a failure shows as null instead of an
// exception. The importer and the glow filter are optional: without them Init still goes on and
// returns true.
bool Zarnith::Init(HWND parent, HINSTANCE instance, char* root, int windowed, int x, int y,
                   int width, int height, int mode)
{
  // The result is ignored because the engine can run without a log; its writers then just return
  // false.
  g_Log.Open("zrn.log");

  // A second Init (after Destroy) replaces the arena's owner of the first.
  delete m_pHeap;
  m_pHeap = new (std::nothrow) EngineHeap;
  if (!m_pHeap)
    return false;
  m_pViewportMgr = new (std::nothrow) D3DViewportManager(parent);
  if (!m_pViewportMgr)
    return false;
  m_pViewport = new (std::nothrow) D3DViewport;
  if (!m_pViewport)
    return false;
  m_pWorld = World::Instance();

  char windowName[] = "main3D";
  m_pViewport->CreateRenderWindow(parent, instance, 5, windowName, windowed, x, y, width, height,
                                  0, 0);

  // Until AddViewport succeeds the viewport is not the manager's to delete, so this branch deletes
  // both. After it, deleting the manager is enough, and a second delete of the viewport would be a
  // double free.
  if (!m_pViewportMgr->AddViewport(m_pViewport)) {
    delete m_pViewport;
    delete m_pViewportMgr;
    m_pViewport = nullptr;
    m_pViewportMgr = nullptr;
    return false;
  }

  m_pRender = new (std::nothrow) RenderD3D;
  if (!m_pRender) {
    // The manager deletes the viewport it holds.
    delete m_pViewportMgr;
    m_pViewport = nullptr;
    m_pViewportMgr = nullptr;
    return false;
  }
  m_pViewport->SetRender3D(m_pRender);
  m_pViewportMgr->SetupRender();

  int level = m_pRender->GetCapsLevel();
  m_pRender->CreateShaders();

  // Level 1 gives 0 and no filter object, level 2 gives 1. Switching the effect on later at level
  // 1 changes only this flag: m_pPostFX stays null, so PostFXThisFrame still answers false.
  m_bPostFX = level >= 2 ? 1 : 0;
  m_bTerrain = 0;
  m_pViewportMgr->SetMode(mode, 0);

  m_pWorld->SetRender(m_pRender);
  m_pWorld->SetCurView(m_pViewport);
  m_pWorld->ToggleCamView(true);

  m_pImporter = new (std::nothrow) ModelImporter;
  if (m_pImporter)
    m_pImporter->SetRenderer(m_pRender);

  CopyRoot(root);
  GetModelManager();

  m_pPostFX = m_bPostFX ? new (std::nothrow) PostProcessFX(width, height, m_pRender) : nullptr;
  m_pTerrain = nullptr;

  // These switches are reset by every Init, so a host must set its own choices afterwards.
  m_bLocalLighting = 1;
  m_bParticles = 1;
  m_fPathSpdMul = 1.0f;
  return true;
}

int Zarnith::Update()
{
  if (!m_pViewportMgr)
    return 0;
  // The manager runs first, so the World's frame works with the input and cameras of this frame.
  int result = m_pViewportMgr->Update();
  if (m_pWorld)
    m_pWorld->Update();
  return result;
}

// Tests the pointer as well as the switch, because the filter may be absent while the switch is
// on. Render asks before the capture and again before Apply.
bool Zarnith::PostFXThisFrame()
{
  return m_pPostFX && m_bPostFX && m_pRender && m_pRender->GetFillMode() != kFillWireframe;
}

void Zarnith::Render()
{
  if (!m_pViewportMgr)
    return;
  if (PostFXThisFrame())
    m_pPostFX->BeginCapture();
  m_pViewportMgr->Render();
  // Apply is tied to the capture: the filter puts the saved targets back only there.
  if (PostFXThisFrame())
    m_pPostFX->Apply();
  // Drawn after Apply, so the glow does not touch the text box, and before Present, so it appears
  // in the same frame. Slot 0 is a valid slot; negative means none.
  if (g_nActiveTextBox >= 0)
    DrawTextBoxSlot(g_nActiveTextBox);
  if (m_pRender)
    m_pRender->Present();
}

void Zarnith::Destroy()
{
  // The filter's render targets belong to the device, which goes with the viewports: release
  // them first. The filter object itself is deleted in its turn below.
  if (m_pPostFX)
    m_pPostFX->Release();
  // The viewport gets no delete of its own here, since the manager deletes it. The null manager
  // pointer also makes later Update and Render calls return at once.
  delete m_pViewportMgr;
  m_pViewportMgr = nullptr;
  delete m_pImporter;
  m_pImporter = nullptr;
  if (m_pPostFX) {
    delete m_pPostFX;
    m_pPostFX = nullptr;
  }
  // The terrain is never created (m_bTerrain stays 0).
  m_pTerrain = nullptr;
  delete m_pRender;
  m_pRender = nullptr;
  g_Log.Close();
  // A pack opened for writing exists only in memory until this call writes it out.
  DestroyFileSystem();
}

void Zarnith::SetupFileSystem(bool direct, char* path, bool write)
{
  // The result is not passed on; after a pack fails to open, later file opens fail.
  CreateFileSystem(direct, path, write);
}

void Zarnith::SetDataRoot(const char* root) { CopyRoot(root); }

void Zarnith::ClearHeap() { EngineHeap::Clear(); }

// ---- switches ----------------------------------------------------------------------------

void Zarnith::EnableModel(char* name, bool on)
{
  ModelManagerD3D* models = GetModelManager();
  ModelD3D* model = models && name ? models->GetModel(name) : nullptr;
  if (!model)
    return;
  // The flag means disabled, so switching on clears it. A null or unregistered name has already
  // returned without effect.
  if (on)
    model->ClearFlag(ZRN_MF_DISABLED);
  else
    model->SetFlag(ZRN_MF_DISABLED);
}

bool Zarnith::IsModelEnabled(char* name)
{
  ModelManagerD3D* models = GetModelManager();
  ModelD3D* model = models && name ? models->GetModel(name) : nullptr;
  // An unknown name counts as not enabled.
  return model && !model->IsFlagSet(ZRN_MF_DISABLED);
}

// ---- 2D sounds ---------------------------------------------------------------------------

int Zarnith::Create2DSound(char* file)
{
  // Without a sound manager the caller gets -1, and the other sound calls do nothing.
  if (!World::m_pSoundManager)
    return -1;
  OwnText own(file);
  return World::m_pSoundManager->Create2DSound(own.text);
}

void Zarnith::Play2DSound(int slot)
{
  if (World::m_pSoundManager)
    World::m_pSoundManager->Play2DSound(slot);
}

void Zarnith::Set2DSoundVolume(int slot, float volume)
{
  if (World::m_pSoundManager)
    World::m_pSoundManager->Set2DSoundVolume(slot, volume);
}

void Zarnith::Stop2DSound(int slot)
{
  if (World::m_pSoundManager)
    World::m_pSoundManager->Stop2DSound(slot);
}

void Zarnith::Delete2DSound(int slot)
{
  if (World::m_pSoundManager)
    World::m_pSoundManager->Delete2DSound(slot);
}

// ---- text boxes --------------------------------------------------------------------------

void Zarnith::AddTextBox(int x, int y, int width, int height, unsigned char frameR,
                         unsigned char frameG, unsigned char frameB, unsigned char insideR,
                         unsigned char insideG, unsigned char insideB, unsigned char textR,
                         unsigned char textG, unsigned char textB, int closeOnMatch, int slot,
                         char* word)
{
  // Three RGB triples in fixed order: frame at 0..2, inside at 3..5, text at 6..8.
  const unsigned char colours[9] = {frameR, frameG, frameB, insideR, insideG,
                                    insideB, textR,  textG,  textB};
  SetupTextBoxSlot(x, y, width, height, colours, closeOnMatch, slot, word);
}

// Only stores the slot; drawing starts with the next Render and goes on each frame until another
// value is set.
void Zarnith::RenderTextBox(int slot) { g_nActiveTextBox = slot; }

int Zarnith::IsTextBoxOpen(int slot) { return IsTextBoxSlotOpen(slot); }

// ---- terrain -----------------------------------------------------------------------------

void Zarnith::AddTerrainSphere(Vector3*, float) {}

// Does nothing, as there is no terrain to smooth.
void Zarnith::SmoothTerrain(int) {}
