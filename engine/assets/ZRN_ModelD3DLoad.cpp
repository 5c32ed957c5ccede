// ModelD3D: building a model from a model file (Load, LoadData) and its frame buffers.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "ZRN_FileSystem.h"
#include "ZRN_LogFile.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_MaterialManagerD3D.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_ModelFile.h"
#include "ZRN_ModelSurfaceSave.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_TextureManagerD3D.h"
#include "d3d8.h"

#include "ZRN_Zarnith.h"

namespace {

// Both loaders number their materials "Material%d" from one counter, so that a material of
// one never takes the name (and so the manager's entry) of a material of the other.
int g_nMaterialCounter = 0;

// An empty name and "NONE" in any letter case both mean that the slot has no texture.
bool NamesTexture(const char* name) { return name[0] != 0 && strcasecmp(name, "NONE") != 0; }

// The match is case-sensitive: "wallbump" passes and "wallBump" does not. The length test comes
// first because n - 4 would wrap around for a shorter name.
bool EndsInBump(const char* name)
{
  const size_t n = std::strlen(name);
  return n >= 4 && std::strcmp(name + n - 4, "bump") == 0;
}

// The texture of that name from the manager; when there is none (and loading is allowed) a
// free pool record given the name, loaded and listed.
TextureD3D* FindOrLoadTexture(TextureManagerD3D* textures, const char* name, bool load,
                              bool fromPack)
{
  if (!textures)
    return nullptr;
  // A listed texture is shared, so surfaces naming the same one do not load it twice. With `load`
  // false the result may be null.
  TextureD3D* tex = textures->GetTexture(name);
  if (tex || !load)
    return tex;
  tex = textures->GetFreeTexture();
  if (!tex)
    return nullptr;
  tex->SetName(name);
  char path[300];
  if (fromPack) {
    // Pack textures are asked for by bare name, as "rock.dds"; the others get the root folder in
    // front.
    std::snprintf(path, sizeof(path), "%s.dds", name);
    tex->LoadTexData(path);
  } else {
    std::snprintf(path, sizeof(path), "%s\\%s.dds", Zarnith::m_szRoot, name);
    tex->LoadTex(path);
  }
  return textures->AddTexture(tex);
}

void CopyColor(float* dst, const float* src)
{
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
}

} // namespace

// Works in place and undoes itself: a second call on the same array restores the first state.
void ModelD3D::FixNormals(Model::VERTEX* vertices, int count)
{
  for (int i = 0; i < count; ++i)
    vertices[i].normal = -vertices[i].normal;
}

// Writes one buffer of bare positions per frame, for mesh 0 only. Vertices that share a track get
// the same position, and keys are picked by frame number, so a track with keys needs one for each
// frame of the sequence.
bool ModelD3D::CreateFramesVB(Model::MODEL_SAVE* save, void** buffers, int sequence,
                              IDirect3DDevice8* device)
{
  if (!save || !save->meshes || !buffers || !device)
    return false;
  const Model::MESH_SAVE& mesh = save->meshes[0];
  const Model::SEQ_SAVE& seq = mesh.sequences[sequence];
  for (int f = 0; f < seq.frameCount; ++f) {
    IDirect3DVertexBuffer8* vb = nullptr;
    if (FAILED(device->CreateVertexBuffer(mesh.vertexCount * FRAME_STRIDE, D3DUSAGE_WRITEONLY, 0,
                                          D3DPOOL_DEFAULT, &vb)) ||
        !vb)
      return false;
    // Stored before the lock, so that a failure later on still leaves the buffer where ReleaseMesh
    // finds it.
    buffers[f] = vb;
    BYTE* data = nullptr;
    if (FAILED(vb->Lock(0, 0, &data, 0)) || !data)
      return false;
    Vector3* out = reinterpret_cast<Vector3*>(data);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
      const Model::TRACK& track = seq.tracks[mesh.trackPerVertex[v]];
      out[v] = (track.keyCount && track.keys) ? track.keys[f].pos : mesh.vertices[v].pos;
    }
    vb->Unlock();
  }
  return true;
}

bool ModelD3D::Load(char* fileName, RenderD3D* render, int scaleToUnit)
{
  return LoadFile(fileName, render, scaleToUnit, false);
}

bool ModelD3D::LoadData(char* fileName, RenderD3D* render, int scaleToUnit)
{
  return LoadFile(fileName, render, scaleToUnit, true);
}

// Reads the file, corrects the parsed data in place, has Build make the model and then compiles
// materials. `older` selects narrow counts, normals that are always reversed, textures from the
// pack and no collision data, and it leaves out the log lines for the file name.
bool ModelD3D::LoadFile(char* fileName, RenderD3D* render, int scaleToUnit, bool older)
{
  m_pDevice = RenderD3D::m_Device;
  if (!fileName || !g_pFileSystem)
    return false;
  // The file layer reduces names in place: it gets a copy.
  char name[260];
  std::snprintf(name, sizeof(name), "%s", fileName);
  if (!older) {
    g_Log.Write("Load Model:\n");
    char line[272];
    std::snprintf(line, sizeof(line), "%s\n", name);
    g_Log.Write(line);
  }
  // Only the first four letters of the name as given are compared, in any letter case, so a name
  // that starts with a folder does not match.
  if (strncasecmp(name, "Back", 4) == 0)
    SetFlag(ZRN_MF_BACKNAME);
  const FileHandle h = g_pFileSystem->OpenFile(name, 0, 0);
  if (!h)
    return false;
  m_bLoaded = 1;

  Model::MODEL_SAVE save;
  ModelFile::FileInfo info;
  const bool read =
      ModelFile::Read(h, fileName, older ? ModelFile::READ_NARROW_COUNTS : ModelFile::READ_BY_VERSION,
                      &save, &info);
  // Closed before the result is looked at, so a refused file does not stay open.
  g_pFileSystem->CloseFile(h);
  if (!read)
    return false;
  Model::MESH_SAVE& mesh = save.meshes[0];
  if (mesh.vertexCount == 0 && !older) {
    ZRN_LOG_ERROR(LOG_MODEL, "Model file %s refused: it has no vertices", fileName);
    Model::FreeSaveData(&save);
    return false;
  }

  // Normals: stored reversed before the wide version (always, for the older reader); a zero
  // normal points up.
  if (older || info.version < ModelFile::VERSION_WIDE)
    FixNormals(mesh.vertices, (int)mesh.vertexCount);
  // Runs after the reversal, which is harmless for zero normals because -0.0 compares equal to
  // 0.0.
  for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
    Vector3& n = mesh.vertices[i].normal;
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
      n = Vector3(0.0f, 0.0f, 1.0f);
  }
  for (unsigned s = 0; s < mesh.surfaceCount; ++s) {
    Model::SURFACE_SAVE& surf = mesh.surfaces[s];
    // A power of exactly 4 in key 0 is taken as no highlight: power and specular colour are both
    // cleared. Later keys keep their values.
    if (surf.keyCount && surf.keys[0].power == 4.0f) {
      surf.keys[0].power = 0.0f;
      surf.keys[0].specular[0] = surf.keys[0].specular[1] = surf.keys[0].specular[2] = 0.0f;
    }
  }
  // m_Attach has room for 16 entries, so numAttach must not exceed MAX_ATTACH.
  std::memcpy(m_Attach, info.attach, sizeof(ATTACH) * info.numAttach);
  m_uNumAttach = info.numAttach;

  const bool ok = Build(save, info.version, render, scaleToUnit, older);
  // Runs whether or not Build succeeded. Build sets the pointers of arrays it takes over to null,
  // so only what is left in `save` is freed here.
  Model::FreeSaveData(&save);
  if (ok && render) {
    // One pass after Build covers all its listed materials at once; it also recompiles every other
    // material in the manager's list.
    MaterialManagerD3D* materials = static_cast<MaterialManagerD3D*>(render->GetMaterialManager());
    if (materials)
      materials->CompileAllMaterials(render);
  }
  return ok;
}

// Turns the parsed file into buffers, materials and collision data. Whatever is made is hung on
// m_pMesh or another member straight away, so after a false return halfway ReleaseMesh and the
// destructor can still free it. The order matters: scaling comes before the bounds and frame
// buffers, and the rest vertices are handed over only after every buffer that copies them is
// filled.
bool ModelD3D::Build(Model::MODEL_SAVE& save, unsigned version, RenderD3D* render,
                     int scaleToUnit, bool older)
{
  Model::MESH_SAVE& fm = save.meshes[0];
  // A model loaded a second time starts afresh.
  ReleaseMesh();
  delete[] m_pColVerts;
  delete[] m_pColTris;
  delete[] m_pColNormals;
  m_pColVerts = nullptr;
  m_pColTris = nullptr;
  m_pColNormals = nullptr;
  m_nNumColVerts = m_nNumColTris = 0;
  MESH* mesh = new (std::nothrow) MESH();
  if (!mesh)
    return false;
  // ReleaseMesh tests these pointers, so fields not yet filled must be null.
  std::memset(mesh, 0, sizeof(*mesh));
  m_pMesh = mesh;
  mesh->surfaceCount = fm.surfaceCount;
  mesh->vertexCount = (int)fm.vertexCount;
  mesh->trackCount = (int)fm.trackCount;
  mesh->sequenceCount = fm.sequenceCount;
  int totalIndices = 0;
  for (unsigned s = 0; s < fm.surfaceCount; ++s)
    totalIndices += (int)fm.surfaces[s].indexCount;
  mesh->totalIndexCount = totalIndices;

  TextureManagerD3D* textures =
      render ? static_cast<TextureManagerD3D*>(render->GetTextureManager()) : nullptr;
  // Without a renderer the bump type is 0, which rules out the 68-byte vertices and the loading of
  // bump textures.
  const int bumpType = render ? render->GetBumpType() : 0;

  // The trailing parentheses zero the records: a surface without indices keeps a null index buffer
  // and a count of 0.
  mesh->surfaces = fm.surfaceCount ? new (std::nothrow) SURFACE[fm.surfaceCount]() : nullptr;
  if (fm.surfaceCount && !mesh->surfaces)
    return false;

  // Bump decision: a slot-9 texture in key 0 of any surface on a card that draws bump maps.
  if (Render3D::m_RenderType > 1 && bumpType != 0) {
    for (unsigned s = 0; s < fm.surfaceCount; ++s) {
      const Model::SURFACE_SAVE& surf = fm.surfaces[s];
      if (surf.keyCount && NamesTexture(surf.keys[0].textureNames[MaterialD3D::SLOT_BUMP]))
        SetFlag(ZRN_MF_BASIS);
    }
  }

  // Bounds over the positions.
  auto bounds = [&](Vector3& lo, Vector3& hi) {
    lo = Vector3(100000.0f, 100000.0f, 1000000.0f);
    hi = Vector3(-100000.0f, -100000.0f, -100000.0f);
    for (uint32_t i = 0; i < fm.vertexCount; ++i) {
      const Vector3& p = fm.vertices[i].pos;
      if (p.x < lo.x) lo.x = p.x;
      if (p.y < lo.y) lo.y = p.y;
      if (p.z < lo.z) lo.z = p.z;
      if (p.x > hi.x) hi.x = p.x;
      if (p.y > hi.y) hi.y = p.y;
      if (p.z > hi.z) hi.z = p.z;
    }
  };
  Vector3 lo, hi;
  if (scaleToUnit) {
    bounds(lo, hi);
    // Each axis is divided by its own half size, so proportions are not kept and the model is not
    // moved to the origin. An x range of 2 to 6 has half = 2 and becomes 1 to 3. A flat axis has
    // half = 0 and is left as it is.
    const Vector3 half = hi - (lo + hi) * 0.5f;
    for (uint32_t i = 0; i < fm.vertexCount; ++i) {
      Vector3& p = fm.vertices[i].pos;
      if (half.x != 0.0f) p.x /= half.x;
      if (half.y != 0.0f) p.y /= half.y;
      if (half.z != 0.0f) p.z /= half.z;
    }
  }
  // Measured again, since scaling has moved the positions. A range of 1 to 3 gives centre 2 and
  // half extent 1.
  bounds(lo, hi);
  m_vCenter = (lo + hi) * 0.5f;
  m_vHalfExtent = hi - m_vCenter;
  // The radius reaches the corners of the box: half extents 3, 4 and 12 give 13. Only the rest
  // pose counts, so animation frames may reach outside it.
  m_fRadius = m_vHalfExtent.Magnitude();

  // Frame buffers of every sequence, from the final (possibly scaled) rest pose for vertices
  // without keys; then the model takes the parsed sequences and track table over.
  for (unsigned s = 0; s < fm.sequenceCount; ++s) {
    Model::SEQ_SAVE& seq = fm.sequences[s];
    // The entries start as null, so a sequence whose buffers are only partly made can be released.
    seq.frames = new (std::nothrow) IDirect3DVertexBuffer8*[seq.frameCount]();
    if (!seq.frames)
      return false;
  }
  mesh->sequences = fm.sequences;
  // Ownership moves here. Without the null, FreeSaveData and ReleaseMesh would both delete the
  // sequences; the track table below follows the same rule.
  fm.sequences = nullptr;
  fm.sequenceCount = 0;
  mesh->trackPerVertex = fm.trackPerVertex;
  fm.trackPerVertex = nullptr;
  for (int s = 0; s < mesh->sequenceCount; ++s) {
    // CreateFramesVB expects a whole MODEL_SAVE, but the sequences and track table have left `fm`.
    // This shallow copy puts them back for the call and owns nothing, so it must not be passed to
    // FreeSaveData.
    Model::MESH_SAVE frameSource = fm;
    frameSource.sequences = mesh->sequences;
    frameSource.trackPerVertex = mesh->trackPerVertex;
    Model::MODEL_SAVE view = {1, &frameSource, nullptr};
    if (!CreateFramesVB(&view, reinterpret_cast<void**>(mesh->sequences[s].frames), s,
                        m_pDevice))
      return false;
  }

  // The vertex buffer.
  const bool background =
      fm.surfaceCount > 0 && fm.surfaces[0].background != 0;
  // Surface 0 alone decides whether the buffer is dynamic, which the discarding locks here and in
  // MoveSurface depend on.
  const DWORD usage = D3DUSAGE_WRITEONLY | (background ? D3DUSAGE_DYNAMIC : 0);
  const bool basis = IsFlagSet(ZRN_MF_BASIS);
  // For 100 vertices this makes a buffer of 6800 bytes with a basis, or 3200 without.
  const UINT stride = basis ? sizeof(BASIS_VTX) : sizeof(Model::VERTEX);
  if (!m_pDevice || FAILED(m_pDevice->CreateVertexBuffer(fm.vertexCount * stride, usage, 0,
                                                         D3DPOOL_DEFAULT, &mesh->vertexBuffer)) ||
      !mesh->vertexBuffer)
    return false;
  BYTE* data = nullptr;
  if (FAILED(mesh->vertexBuffer->Lock(0, 0, &data, background ? D3DLOCK_DISCARD : 0)) || !data)
    return false;
  if (basis) {
    BASIS_VTX* out = reinterpret_cast<BASIS_VTX*>(data);
    const bool fileBasis = fm.basis && version >= ModelFile::VERSION_BASIS;
    for (uint32_t i = 0; i < fm.vertexCount; ++i) {
      const Model::VERTEX& in = fm.vertices[i];
      BASIS_VTX& v = out[i];
      v.pos = in.pos;
      v.normal = in.normal;
      v.third = Vector3(1.0f, 1.0f, 1.0f);
      v.u = in.u;
      v.v = in.v;
      // These axes stay when the file gives no basis. GenBasisVectors returns at once because the
      // flag is already set, so it takes RecomputeBasisVec to work out real ones.
      v.tangent = Vector3(1.0f, 0.0f, 0.0f);
      v.binormal = Vector3(0.0f, 1.0f, 0.0f);
      if (fileBasis) {
        const Model::BASIS& b = fm.basis[i];
        // The older reader's basis is reversed like its normals. Otherwise a pair that is all zero
        // keeps the default axes.
        if (older) {
          v.tangent = -b.tangent;
          v.binormal = -b.binormal;
        } else if (b.tangent.x != 0.0f || b.tangent.y != 0.0f || b.tangent.z != 0.0f ||
                   b.binormal.x != 0.0f || b.binormal.y != 0.0f || b.binormal.z != 0.0f) {
          v.tangent = b.tangent;
          v.binormal = b.binormal;
        }
      }
    }
  } else {
    std::memcpy(data, fm.vertices, (size_t)fm.vertexCount * sizeof(Model::VERTEX));
  }
  mesh->vertexBuffer->Unlock();

  // Rest vertices: the vertices as loaded.
  mesh->restVertices = fm.vertices;
  // From here on `fm.vertices` is null; later code has to read mesh->restVertices.
  fm.vertices = nullptr;

  // Collision data (not for the older reader).
  if (!older) {
    // A separate copy of the scaled positions in system memory, so ray tests need no buffer lock.
    m_nNumColVerts = (int)fm.vertexCount;
    m_pColVerts = new (std::nothrow) Vector3[fm.vertexCount];
    m_pColTris = totalIndices ? new (std::nothrow) unsigned short[totalIndices] : nullptr;
    if (!m_pColVerts || (totalIndices && !m_pColTris))
      return false;
    for (uint32_t i = 0; i < fm.vertexCount; ++i)
      m_pColVerts[i] = mesh->restVertices[i].pos;
  }

  MaterialManagerD3D* materials =
      render ? static_cast<MaterialManagerD3D*>(render->GetMaterialManager()) : nullptr;
  int written = 0;
  for (unsigned s = 0; s < fm.surfaceCount; ++s) {
    Model::SURFACE_SAVE& rec = fm.surfaces[s];
    SURFACE& surf = mesh->surfaces[s];
    MaterialD3D* mat = new (std::nothrow) MaterialD3D();
    if (!mat)
      return false;
    surf.material = mat;
    BuildMaterial(*mat, rec, textures, bumpType, older);
    if (rec.background)
      SetFlag(ZRN_MF_BACKGROUND);
    if (rec.ground)
      SetFlag(ZRN_MF_GROUND);

    char matName[MaterialD3D::NAME_SIZE];
    std::snprintf(matName, sizeof(matName), "Material%d", g_nMaterialCounter++);
    mat->SetName(matName);
    // AddMaterial returns another material when the name is taken and null when the table is full;
    // either differs from `mat`. The pass over the list in LoadFile would not reach such a
    // material.
    if (materials && materials->AddMaterial(mat, 0) != mat) {
      // Not listed (a full list): compiled on its own so that it still draws.
      ZRN_LOG_ERROR(LOG_MODEL, "Material %s of a model could not be listed", matName);
      materials->CompileMaterial(mat, render, Render3D::m_RenderType);
    }

    // One array, sized for all surfaces, is made on the first pass and filled by the passes that
    // follow.
    if (s == 0 && totalIndices) {
      mesh->allIndices = new (std::nothrow) unsigned short[totalIndices];
      if (!mesh->allIndices)
        return false;
    }
    if (rec.indexCount > 0) {
      if (FAILED(m_pDevice->CreateIndexBuffer(rec.indexCount * 2, D3DUSAGE_WRITEONLY,
                                              D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                              &surf.indexBuffer)) ||
          !surf.indexBuffer)
        return false;
      BYTE* idx = nullptr;
      if (FAILED(surf.indexBuffer->Lock(0, 0, &idx, 0)) || !idx)
        return false;
      std::memcpy(idx, rec.indices, rec.indexCount * 2);
      surf.indexBuffer->Unlock();
      surf.indexCount = (int)rec.indexCount;
      // `written` is where this surface starts in the joined list. Surfaces with 6 and 9 indices
      // start at 0 and 6, so triangle 2, which begins at index 6, is the first of the second
      // surface. Attachment points count triangles in this order.
      std::memcpy(mesh->allIndices + written, rec.indices, rec.indexCount * 2);
      if (m_pColTris) {
        std::memcpy(m_pColTris + written, rec.indices, rec.indexCount * 2);
        // The joined list is read in threes, so each surface needs an index count that is a
        // multiple of 3 to keep later triangles aligned.
        m_nNumColTris += (int)rec.indexCount / 3;
      }
      written += (int)rec.indexCount;
    }
  }

  // One outward normal per collision triangle (stored negated).
  if (m_nNumColTris) {
    m_pColNormals = new (std::nothrow) Vector3[m_nNumColTris];
    if (!m_pColNormals)
      return false;
    for (int t = 0; t < m_nNumColTris; ++t) {
      const unsigned short* tri = &m_pColTris[t * 3];
      Vector3 e1 = m_pColVerts[tri[1]] - m_pColVerts[tri[0]];
      e1.Normalize();
      Vector3 e2 = m_pColVerts[tri[2]] - m_pColVerts[tri[0]];
      e2.Normalize();
      // Corners (0,0,0), (1,0,0) and (0,1,0) give n = (0,0,1), and (0,0,-1) is stored.
      Vector3 n = e1.Cross(e2);
      n.Normalize();
      m_pColNormals[t] = -n;
    }
  }
  return true;
}

// Fills the material's keys from the file, sets its surface properties and then attaches textures.
// It reads m_pMesh->sequenceCount, so Build must have set that first.
void ModelD3D::BuildMaterial(MaterialD3D& mat, Model::SURFACE_SAVE& rec,
                             TextureManagerD3D* textures, int bumpType, bool older)
{
  // A background surface is left out of tweening even in an animated model; MoveSurface is what
  // moves it.
  mat.SetTweenFlag(m_pMesh->sequenceCount > 0 && !rec.background ? 1 : 0);
  // Every key the file holds (one default key for a surface that stores none).
  const int keys = rec.keyCount ? (int)rec.keyCount : 1;
  mat.SetNumFrames(keys);
  MaterialD3D::FRAME* frames = mat.GetFrames();
  for (int k = 0; k < keys; ++k) {
    MaterialD3D::FRAME& f = frames[k];
    // Defaults go in first, so fields that are not copied below, and the single key of a surface
    // that stores none, still hold defined values.
    MaterialD3D::DefaultFrame(f);
    if (!rec.keyCount)
      continue;
    const MaterialD3D::FRAME_SAVE& in = rec.keys[k];
    f.time = in.time;
    CopyColor(f.diffuse, in.diffuse);
    CopyColor(f.ambient, in.ambient);
    CopyColor(f.specular, in.specular);
    CopyColor(f.emissive, in.emissive);
    f.power = in.power;
    f.opacity = in.opacity;
    std::memcpy(f.texGen, in.texGen, sizeof(f.texGen));
    f.spare = in.spare;
    f.bumpScale = in.bumpScale;
  }
  // Key 0 also becomes the current values; its bump scale is the surface's scale.
  mat.SetCurFrame(0);
  mat.SetBumpScale(0, rec.scale);
  mat.SetAsBackground(rec.background != 0);
  mat.SetAsGround(rec.ground != 0);
  mat.SetBlend(rec.blend);

  const MaterialD3D::FRAME& k0 = frames[0];
  // One emissive channel above 0.25 is enough, but all three diffuse channels must be below it.
  // Emissive (0.3, 0, 0) with diffuse (0.1, 0.1, 0.1) gets the setting; with diffuse (0.1, 0.5,
  // 0.1) it does not.
  if ((k0.emissive[0] > 0.25f || k0.emissive[1] > 0.25f || k0.emissive[2] > 0.25f) &&
      k0.diffuse[0] < 0.25f && k0.diffuse[1] < 0.25f && k0.diffuse[2] < 0.25f)
    mat.AddSetting(MaterialD3D::NO_CAUSTICS_DARK);

  // Counts the stored keys, not `keys`: a surface without any has no names to look up.
  for (int k = 0; k < (int)rec.keyCount; ++k) {
    for (int slot = 0; slot < MaterialD3D::NUM_TEXTURES; ++slot) {
      const char* name = rec.keys[k].textureNames[slot];
      if (!NamesTexture(name))
        continue;
      // On a card without bump mapping a bump texture is not loaded, though one already listed is
      // still used.
      const bool load = !(bumpType == 0 && EndsInBump(name));
      TextureD3D* tex = FindOrLoadTexture(textures, name, load, older);
      if (k == 0)
        mat.SetTexture(0, tex, slot); // key 0, the current values and the slot's name
      else
        frames[k].textures[slot] = tex;
    }
  }
  // Key 0 is made current once more now that its textures are in place.
  mat.SetCurFrame(0);
}
