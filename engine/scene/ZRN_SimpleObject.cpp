/*
 * Places an object in the scene, runs its extensions and hands its model to the renderer. Its
 * placement is a local matrix plus a scale; the world matrix is built from these and the parent
 * chain, then cached under the World's time key. Update must run before PreRender and Render,
 * because it sets the in-view flag both of them test. Hierarchy links and models are borrowed
 * pointers, while extensions are owned and deleted here. Parent and attachment names are turned
 * into pointers by ResolveHeirarchy, and extension data goes through one block format shared by
 * SaveExt and both loaders.
 */
#include "ZRN_SimpleObject.h"

#include <strings.h>

#include "ZRN_ExtPath.h"
#include "ZRN_FileSystem.h"
#include "ZRN_LogFile.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_Render3D.h"
#include "ZRN_Viewport.h"
#include "ZRN_World.h"

// Nonzero makes Render skip objects whose visible flag is clear. With zero Render ignores that
// flag, and Update instead clears the visible and in-view flags of an object whose parent is
// hidden.
int SimpleObject::m_bHonorVisFlag = 1;
int SimpleObject::m_bRenderBoundSphere = 0;

namespace {
// Whether the first surface material of a model blends: such objects are drawn with the
// translucent ones.
bool FirstSurfaceBlends(ModelD3D* model)
{
  MaterialD3D* material = model->GetMaterial(0, 0);
  return material && material->GetBlend().enable;
}

// Stored in m_uLightClrOverride when no override is set, so this one value cannot serve as an
// override colour.
const unsigned int kNoLightClrOverride = 0xFFFFFFFFu;
// Largest value count accepted for one extension in a stored extension block; a larger
// count means a damaged block.
const int kMaxStoredExtValues = 1024;
} // namespace

SimpleObject::SimpleObject()
  : m_pParent(nullptr), m_uTimeKey(0), m_sID(-1), m_uType(ZRN_OBJ_SIMPLE),
    m_uFlags(ZRN_OF_VISIBLE | ZRN_OF_ACTIVE), m_pModel(nullptr), m_vScale(1.0f, 1.0f, 1.0f),
    m_cNumExt(0), m_pSkin(nullptr), m_uLightClrOverride(kNoLightClrOverride), m_fMag(0.0f)
{
  for (int i = 0; i < MAX_ATTACH; ++i) {
    m_pAttached[i] = nullptr;
    std::strcpy(m_szAttachNames[i], "None");
  }
  // Slots from m_cNumExt upwards hold type 0 and null. Type 0 is also a usable extension type, so
  // searches must stop at m_cNumExt and not look for an empty slot.
  for (int i = 0; i < MAX_EXT; ++i) {
    m_cExtTypes[i] = 0;
    m_pExt[i] = nullptr;
  }
  m_szName[0] = 0;
  std::strcpy(m_szParentName, "None");
  m_LocalMtx.Identity();
  m_WorldMtx.Identity();
}

SimpleObject::SimpleObject(const SimpleObject& other) : m_cNumExt(0)
{
  // CopyMembers leaves the extension fields alone, so they must be made empty here; otherwise the
  // destructor would work on uninitialised pointers.
  for (int i = 0; i < MAX_EXT; ++i) {
    m_cExtTypes[i] = 0;
    m_pExt[i] = nullptr;
  }
  CopyMembers(other);
}

SimpleObject& SimpleObject::operator=(const SimpleObject& other)
{
  // The target keeps its own extensions through an assignment; those of the source are not taken
  // over.
  if (this != &other)
    CopyMembers(other);
  return *this;
}

void SimpleObject::CopyMembers(const SimpleObject& o)
{
  // Only the pointers are copied, so the copy refers to the same parent and attached objects. The
  // parent's attachment slots still name the source, so GetChildMtx gives the copy the parent's
  // plain world matrix, not that of an attachment point.
  std::memcpy(m_pAttached, o.m_pAttached, sizeof(m_pAttached));
  m_pParent = o.m_pParent;
  m_uTimeKey = o.m_uTimeKey;
  m_sID = o.m_sID;
  m_uType = o.m_uType;
  m_uFlags = o.m_uFlags;
  std::memcpy(m_szName, o.m_szName, sizeof(m_szName));
  m_pModel = o.m_pModel;
  m_LocalMtx = o.m_LocalMtx;
  m_vScale = o.m_vScale;
  std::memcpy(m_szParentName, o.m_szParentName, sizeof(m_szParentName));
  std::memcpy(m_szAttachNames, o.m_szAttachNames, sizeof(m_szAttachNames));
  m_WorldMtx = o.m_WorldMtx;
  m_pSkin = o.m_pSkin;
  m_uLightClrOverride = o.m_uLightClrOverride;
  m_fMag = o.m_fMag;
}

SimpleObject::~SimpleObject()
{
  // Extensions are all the object owns. The model, skin, parent and attached objects are left to
  // others.
  for (int i = 0; i < m_cNumExt; ++i)
    delete m_pExt[i];
}

void SimpleObject::Reset()
{
  m_uType = ZRN_OBJ_SIMPLE;
  // Unlike a newly constructed object, a reset one is neither visible nor active until its flags
  // are set again.
  m_uFlags = 0;
  m_pModel = nullptr;
  m_LocalMtx.Identity();
  m_WorldMtx.Identity();
  m_vScale = Vector3(1.0f, 1.0f, 1.0f);
  m_sID = -1;
  for (int i = 0; i < MAX_EXT; ++i) {
    // Pointers below m_cNumExt are owned and are freed before the slot is cleared, so the count
    // may drop to 0 only after this loop.
    if (i < m_cNumExt)
      delete m_pExt[i];
    m_pExt[i] = nullptr;
    m_cExtTypes[i] = 0;
  }
  m_cNumExt = 0;
  m_fMag = 0.0f;
  m_pParent = nullptr;
  m_pSkin = nullptr;
  m_uLightClrOverride = kNoLightClrOverride;
  for (int i = 0; i < MAX_ATTACH; ++i)
    m_pAttached[i] = nullptr;
}

void SimpleObject::SetModel(ModelD3D* model)
{
  m_pModel = model;
  if (model && FirstSurfaceBlends(model))
    m_uFlags |= ZRN_OF_TRANSLUCENT;
}

bool SimpleObject::ModelDisabled() { return m_pModel && m_pModel->IsFlagSet(ZRN_MF_DISABLED); }

void SimpleObject::SetName(char* name)
{
  // The comparisons below see the stored name, already cut to 31 characters, and ignore case. The
  // flag set here ends up as the variant number of the render queue entry.
  CopyName(m_szName, name);
  if (strcasecmp(m_szName, "Outcrop_5.cmf") == 0)
    m_uFlags |= ZRN_OF_VARIANT2;
  else if (strcasecmp(m_szName, "Cairn_mossy_9.cmf") == 0)
    m_uFlags |= ZRN_OF_VARIANT1;
}

// ---------------------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------------------

void SimpleObject::GetMatrix(Matrix44** out)
{
  // The matrix is rebuilt only when the World's key has moved on. A change to the location, scale
  // or parent after the first call under one key therefore shows up under the next key.
  if (m_uTimeKey != World::m_nTimeKey) {
    // The key is taken first, so that a parent chain that loops back to this object ends
    // at the cached matrix instead of recursing without end.
    m_uTimeKey = World::m_nTimeKey;
    Matrix44 world;
    if (m_vScale.x == 1.0f && m_vScale.y == 1.0f && m_vScale.z == 1.0f) {
      world = m_LocalMtx;
    } else {
      Matrix44 s;
      s.Scale(m_vScale);
      // Vectors multiply from the left, so the scale acts first, then the local matrix, then the
      // parent's. Scaling thus happens along the object's own axes and does not stretch its offset
      // from the parent.
      world = s * m_LocalMtx;
    }
    if (m_pParent)
      world = world * m_pParent->GetChildMtx(this);
    m_WorldMtx = world;
  }
  if (out)
    *out = &m_WorldMtx;
}

Matrix44 SimpleObject::GetMatrix()
{
  GetMatrix(nullptr);
  return m_WorldMtx;
}

Matrix44 SimpleObject::GetChildMtx(SimpleObject* child)
{
  Matrix44 world = GetMatrix();
  if (!m_pModel || !child)
    return world;
  for (int k = 0; k < MAX_ATTACH; ++k) {
    // A child in an attachment slot follows that point of the model. If the model cannot supply
    // the orientation, or the child is in no slot, the child follows the object's own world
    // matrix.
    if (m_pAttached[k] == child) {
      Matrix44 result;
      if (m_pModel->GetAttachOrient(-1, 0.0f, k, world, &result))
        return result;
      break;
    }
  }
  return world;
}

Vector3 SimpleObject::GetCenter()
{
  GetMatrix(nullptr);
  if (m_pModel)
    return m_pModel->GetCenter() * m_WorldMtx;
  return m_WorldMtx.GetVector(3);
}

void SimpleObject::GetRotation(Vector3& out) { m_LocalMtx.ExtractEulerAngles(out); }

void SimpleObject::SetRotation(Vector3& angles)
{
  // The location is held in row 3 of the same matrix, so it is saved before the angles are written
  // and put back afterwards.
  Vector3 loc = m_LocalMtx.GetVector(3);
  m_LocalMtx.EulerToMatrix(angles.x, angles.y, angles.z);
  m_LocalMtx.SetVector(loc, 3);
}

void SimpleObject::AttachObject(SimpleObject* child, int index)
{
  if (!child || child == this)
    return;
  child->m_pParent = this;
  // With a usable attachment point the child's own placement is dropped: the identity matrix puts
  // it exactly on the point. Any other index, such as -1, gives a free attachment that keeps the
  // child where it is.
  if (index >= 0 && index < MAX_ATTACH && m_pModel && index < m_pModel->GetNumAttach()) {
    m_pAttached[index] = child;
    child->m_LocalMtx.Identity();
    return;
  }
  // The child's local matrix is taken as a world placement and made relative to this object. With
  // no rotation or scale, a parent at x = 10 and a child at x = 12 give a local x of 2, which the
  // parent's matrix brings back to 12.
  Matrix44 inv = GetMatrix();
  inv.Inverse();
  child->m_LocalMtx = child->m_LocalMtx * inv;
}

void SimpleObject::SeperateObject()
{
  if (!m_pParent)
    return;
  // The world placement without this object's own scale, which is applied on top of the
  // local matrix and must not be baked into it.
  m_LocalMtx = m_LocalMtx * m_pParent->GetChildMtx(this);
  m_pParent = nullptr;
}

void SimpleObject::ResolveHeirarchy()
{
  // Names are looked up among the World's objects, so run this once the objects they refer to have
  // been added. The name "None", in any case, means no link.
  World* w = World::Instance();
  m_pParent = strcasecmp(m_szParentName, "None") == 0 ? nullptr : w->FindObject(m_szParentName);
  for (int i = 0; i < MAX_ATTACH; ++i)
    m_pAttached[i] =
        strcasecmp(m_szAttachNames[i], "None") == 0 ? nullptr : w->FindObject(m_szAttachNames[i]);
}

int SimpleObject::GetObjLevel()
{
  int level = 0;
  // The bound on level ends the walk even if the parent links form a loop.
  for (SimpleObject* p = m_pParent; p && level < World::MAX_OBJECTS; p = p->m_pParent)
    ++level;
  return level;
}

int SimpleObject::GetNumChild()
{
  World* w = World::Instance();
  int n = 0;
  for (int i = 0; i < w->GetNumObjs(); ++i) {
    SimpleObject* o = w->FindObject(i);
    if (o && o != this && o->m_pParent == this)
      ++n;
  }
  return n;
}

SimpleObject* SimpleObject::GetChild(int index)
{
  World* w = World::Instance();
  int n = 0;
  for (int i = 0; i < w->GetNumObjs(); ++i) {
    SimpleObject* o = w->FindObject(i);
    // The index counts children only, in World order: n rises only after the parent test has
    // passed. An index that is negative or too large finds nothing and gives null.
    if (o && o != this && o->m_pParent == this && n++ == index)
      return o;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Extensions
// ---------------------------------------------------------------------------------------

bool SimpleObject::CreateExt(int type)
{
  if (m_cNumExt >= MAX_EXT)
    return false;
  // One object holds at most one extension of a type, which lets GetExt stop at the first match.
  for (int i = 0; i < m_cNumExt; ++i)
    if (m_cExtTypes[i] == type)
      return false;
  // The object built is an ExtPath whatever the type; the type only serves as the key for later
  // searches.
  ExtPath* ext = new ExtPath();
  m_cExtTypes[(int)m_cNumExt] = (signed char)type;
  m_pExt[(int)m_cNumExt] = ext;
  ext->SetOwner(this);
  ++m_cNumExt;
  return false; // callers find the extension with GetExt
}

ExtBase* SimpleObject::GetExt(int type)
{
  for (int i = 0; i < m_cNumExt; ++i)
    if (m_cExtTypes[i] == type)
      return m_pExt[i];
  return nullptr;
}

bool SimpleObject::SetExtValue(int type, int index, float value)
{
  bool found = false;
  for (int i = 0; i < m_cNumExt; ++i)
    if (m_cExtTypes[i] == type) {
      m_pExt[i]->SetValue(index, value);
      found = true;
    }
  return found;
}

bool SimpleObject::SetExtValue(int type, int index, int value)
{
  bool found = false;
  for (int i = 0; i < m_cNumExt; ++i)
    if (m_cExtTypes[i] == type) {
      m_pExt[i]->SetValue(index, value);
      found = true;
    }
  return found;
}

bool SimpleObject::RemoveExt(int type)
{
  for (int i = 0; i < m_cNumExt; ++i) {
    if (m_cExtTypes[i] != type)
      continue;
    delete m_pExt[i];
    // The later entries move down so that the used slots stay contiguous, as every loop up to
    // m_cNumExt requires. Removing type 2 from types 0, 2, 3 leaves 0, 3 and clears the third
    // slot.
    for (int j = i + 1; j < m_cNumExt; ++j) {
      m_cExtTypes[j - 1] = m_cExtTypes[j];
      m_pExt[j - 1] = m_pExt[j];
    }
    --m_cNumExt;
    m_cExtTypes[(int)m_cNumExt] = 0;
    m_pExt[(int)m_cNumExt] = nullptr;
    return true;
  }
  return false;
}

namespace {
bool WriteInt32(FILE* f, int v)
{
  // Writing byte by byte, lowest first, keeps the format independent of the machine's byte order.
  // The value 300 is stored as the bytes 44, 1, 0, 0.
  const unsigned int u = (unsigned int)v;
  const unsigned char b[4] = {(unsigned char)u, (unsigned char)(u >> 8), (unsigned char)(u >> 16),
                              (unsigned char)(u >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

int DecodeInt32(const unsigned char* b)
{
  // Each byte is widened to unsigned before shifting, so a top byte of 128 or more does not
  // overflow a signed int.
  return (int)((unsigned int)b[0] | ((unsigned int)b[1] << 8) | ((unsigned int)b[2] << 16) |
               ((unsigned int)b[3] << 24));
}
} // namespace

bool SimpleObject::SaveExt(FILE* f)
{
  if (!f)
    return false;
  // The block is the extension count, then for each extension its type, its value count and its
  // values as integers. LoadExtBlock reads the same order, so the two must change together.
  WriteInt32(f, m_cNumExt);
  for (int i = 0; i < m_cNumExt; ++i) {
    const int n = m_pExt[i]->GetNumValues();
    WriteInt32(f, m_cExtTypes[i]);
    WriteInt32(f, n);
    for (int k = 0; k < n; ++k) {
      int v = 0;
      m_pExt[i]->GetValue(k, &v);
      WriteInt32(f, v);
    }
  }
  return true;
}

bool SimpleObject::LoadExtBlock(ReadInt32Fn read, void* source, int remap)
{
  int count = 0;
  if (!read(source, count))
    return false;
  // The limit is 64, well above the four slots, so a block may list more extensions than fit.
  // Counts are checked before use, so damaged data cannot drive a very long loop.
  if (count < 0 || count > MAX_EXT * 16)
    return ReportBadExtBlock("extension count", count);
  for (int e = 0; e < count; ++e) {
    int type = 0, n = 0;
    if (!read(source, type) || !read(source, n))
      return false;
    if (type < 0)
      type = 0;
    if (n < 0 || n > kMaxStoredExtValues)
      return ReportBadExtBlock("extension value count", n);
    // The result is ignored on purpose. If the type exists already, the values below overwrite
    // those of the existing extension; if all slots are taken, they are still read but dropped,
    // which keeps the reader in step with the next extension.
    CreateExt(type);
    for (int i = 0; i < n; ++i) {
      int v = 0;
      if (!read(source, v))
        return false;
      // A remap of 1 or more passes each value through the World's override lookup; 0 or less
      // stores it unchanged.
      if (remap >= 1)
        v = World::Instance()->GetOverride(remap, v);
      SetExtValue(type, i, v);
    }
  }
  return true;
}

bool SimpleObject::LoadExt(FILE* f, int remap)
{
  if (!f)
    return false;
  return LoadExtBlock(
      [](void* src, int& out) {
        // A short read ends the load with false. Extensions and values taken in before that point
        // stay on the object.
        unsigned char b[4];
        if (std::fread(b, 1, 4, (FILE*)src) != 4)
          return false;
        out = DecodeInt32(b);
        return true;
      },
      f, remap);
}

bool SimpleObject::LoadExtData(unsigned int handle, int remap)
{
  if (!handle || !g_pFileSystem)
    return false;
  return LoadExtBlock(
      [](void* src, int& out) {
        // This reader does not report failure: a block cut short yields zeros, and a missing
        // extension count reads as an empty block.
        unsigned char b[4];
        g_pFileSystem->Read(b, 1, 4, *(FileHandle*)src); // zeros past the file's end
        out = DecodeInt32(b);
        return true;
      },
      &handle, remap);
}

bool SimpleObject::ReportBadExtBlock(const char* what, int value)
{
  char text[160];
  std::snprintf(text, sizeof(text), "Object %s: damaged extension block (%s %d)", m_szName, what,
                value);
  ZRN_LOG_ERROR(LOG_OBJECT, "%s", text);
  // Always false, so that the loader can report and fail in one return statement.
  return false;
}

// ---------------------------------------------------------------------------------------
// Per frame
// ---------------------------------------------------------------------------------------

void SimpleObject::Update()
{
  if (ModelDisabled() || !IsActive())
    return;
  // Extensions run before the view test, so any movement they make can count in the same frame,
  // provided the world matrix has not yet been computed under the current key.
  for (int i = 0; i < m_cNumExt; ++i)
    m_pExt[i]->Update();
  if (m_pParent && !m_pParent->IsVisible() && m_bHonorVisFlag == 0) {
    m_uFlags &= ~(ZRN_OF_VISIBLE | ZRN_OF_INVIEW);
    return;
  }
  if (InsideFrustum())
    m_uFlags |= ZRN_OF_INVIEW;
  else
    m_uFlags &= ~ZRN_OF_INVIEW;
}

bool SimpleObject::InsideFrustum()
{
  Viewport* view = World::Instance()->GetCurView();
  if (!m_pModel || (m_uFlags & ZRN_OF_NOCULL) || !view)
    return true;
  // The largest scale factor is used so that the sphere encloses the model at any orientation:
  // radius 2 with scale (1, 3, 1) gives 6.
  const float r = m_pModel->GetRadius() * m_vScale.Max();
  Vector3 c = GetCenter(), vc;
  view->WorldToView(c, vc);
  // Only a result of 1 counts as outside; any other result keeps the object in view.
  return view->SphereInsideFrustum(vc, r) != 1;
}

bool SimpleObject::InFrontCam()
{
  Viewport* view = World::Instance()->GetCurView();
  if (!m_pModel || !view)
    return true;
  Vector3 c = GetCenter() * view->GetViewMtx();
  // The view looks down negative z, so the object passes while its nearest part has z of 0 or
  // less. With radius 2, a centre at z = 1.5 passes and one at z = 3 fails.
  return c.z - m_pModel->GetRadius() <= 0.0f;
}

void SimpleObject::PreRender(Render3D* render)
{
  // Background models are drawn here directly and never enter the render queue; Render only
  // advances their surface.
  if (!render || !m_pModel || !m_pModel->IsFlagSet(ZRN_MF_BACKGROUND) ||
      !(m_uFlags & ZRN_OF_INVIEW))
    return;
  GetMatrix(nullptr);
  render->RenderObject(m_pModel, m_WorldMtx, (m_uFlags & ZRN_OF_SELECTED) != 0, 0, nullptr, 1.0f);
}

void SimpleObject::Render(Render3D* render)
{
  if (!render || ModelDisabled() || (!IsVisible() && m_bHonorVisFlag != 0))
    return;
  const bool selected = (m_uFlags & ZRN_OF_SELECTED) != 0;
  // Cameras and camera targets are drawn as editor cubes and return early, so they queue no model
  // and show no bounding sphere.
  if (m_uFlags & ZRN_OF_CAMERA) {
    float clr[4] = {1.0f, selected ? 0.5f : 1.0f, 0.0f, 1.0f};
    Vector3 size(0.5f, 0.5f, 0.5f), loc = GetLoc();
    render->RenderCube(size, loc, clr, nullptr, 0);
    if (SimpleObject* target = World::Instance()->GetCameraTarget()) {
      Vector3 to = target->GetLoc();
      render->RenderLine(loc, to, clr);
    }
    return;
  }
  if (m_uFlags & ZRN_OF_CAMTARGET) {
    float clr[4] = {1.0f, 0.0f, selected ? 0.5f : 1.0f, 1.0f};
    Vector3 size(0.4f, 0.4f, 0.4f), loc = GetLoc();
    render->RenderCube(size, loc, clr, nullptr, 0);
    return;
  }
  if ((m_uFlags & ZRN_OF_INVIEW) && m_pModel) {
    if (m_pModel->IsFlagSet(ZRN_MF_BACKGROUND)) {
      // Drawing was PreRender's part; this only moves the surface on to the current time.
      m_pModel->MoveSurface(World::Instance()->GetCurTime());
    } else if (RenderQueEntry* e = render->AddQueueEntry()) {
      GetMatrix(nullptr);
      const Vector3& half = m_pModel->GetHalfExtent();
      e->m_pObject = this;
      e->m_pModel = m_pModel;
      // The entry points at the object's own matrix instead of a copy, so the object must stay
      // alive and its matrix unchanged until the queue has been drawn.
      e->m_pWorld = &m_WorldMtx;
      e->m_bSelected = selected ? 1 : 0;
      e->m_cVariant = (m_uFlags & ZRN_OF_VARIANT1) ? 1 : (m_uFlags & ZRN_OF_VARIANT2) ? 2 : 0;
      e->m_pBlend = nullptr;
      e->m_fFade = 1.0f;
      e->m_pSkin = m_pSkin;
      e->m_vCenter = GetCenter();
      // The three axes span the oriented box around the model. The matrix rows already carry the
      // scale, so a half extent of 2 under an x scale of 3 gives an axis of length 6.
      e->m_vAxes[0] = m_WorldMtx.GetVector(0) * half.x;
      e->m_vAxes[1] = m_WorldMtx.GetVector(1) * half.y;
      e->m_vAxes[2] = m_WorldMtx.GetVector(2) * half.z;
      render->SetupEntryAnim(e, (m_uType == ZRN_OBJ_ANIMATED && m_pModel->GetNSeq() > 0) ? 1 : 0);
    }
  }
  if (m_bRenderBoundSphere && m_uType != ZRN_OBJ_SOUND) {
    Vector3 c = GetCenter();
    render->RenderSphere(c, m_vScale.Max() * (m_pModel ? m_pModel->GetRadius() : 0.0f), 0);
  }
}

void SimpleObject::RenderSM(Render3D* render)
{
  // Hidden objects are left out here whatever m_bHonorVisFlag says, unlike in Render.
  if (!render || !IsVisible() || !m_pModel ||
      m_pModel->IsFlagSet(ZRN_MF_BACKGROUND | ZRN_MF_GROUND) || !InFrontCam())
    return;
  GetMatrix(nullptr);
  render->RenderObjectSM(m_pModel, m_WorldMtx);
}

void SimpleObject::RenderSM_Static(Render3D* render)
{
  // Neither visibility nor the camera is considered, so the result does not depend on the current
  // view.
  if (!render || !m_pModel || m_pModel->IsFlagSet(ZRN_MF_BACKGROUND | ZRN_MF_GROUND))
    return;
  GetMatrix(nullptr);
  render->RenderObjectSM(m_pModel, m_WorldMtx);
}

// The base class makes no copy, so callers must be ready for null.
SimpleObject* SimpleObject::Copy() { return nullptr; }
