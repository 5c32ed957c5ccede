// ModelD3D::Save: the model written back as a model file of the current version, its vertices
// and indices read back from the Direct3D buffers.
#include <cstdio>
#include <cstring>
#include <vector>

#include "ZRN_FileSystem.h"
#include "ZRN_LogFile.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_ModelFile.h"
#include "ZRN_ModelSurfaceSave.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_TextureD3D.h"
#include "d3d8.h"

namespace {

void CopyColor(float* dst, const float* src)
{
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
}

// One stored key from a material key; the texture names are those of the current textures.
void SaveKey(const MaterialD3D::FRAME& src, const MaterialD3D::FRAME& current,
             MaterialD3D::FRAME_SAVE& out)
{
  // The whole record goes to the file byte for byte, so clearing it first keeps stray memory out
  // of the padding and out of the bytes behind each texture name.
  std::memset(&out, 0, sizeof(out));
  out.time = src.time;
  CopyColor(out.diffuse, src.diffuse);
  CopyColor(out.ambient, src.ambient);
  CopyColor(out.specular, src.specular);
  CopyColor(out.emissive, src.emissive);
  out.power = src.power;
  out.opacity = src.opacity;
  // A slot without a texture keeps its empty name. Since the names come from current and not from
  // src, all keys of one material are stored with the same names.
  for (int slot = 0; slot < MaterialD3D::NUM_TEXTURES; ++slot)
    if (current.textures[slot])
      std::snprintf(out.textureNames[slot], sizeof(out.textureNames[slot]), "%s",
                    current.textures[slot]->GetName());
  std::memcpy(out.texGen, src.texGen, sizeof(out.texGen));
  out.spare = src.spare;
  out.bumpScale = src.bumpScale;
}

// Copies size bytes out of the buffer so that it can be unlocked at once. size must not exceed
// what the buffer holds, because the lock covers the buffer as a whole and the copy trusts the
// caller's figure.
bool ReadBack(IDirect3DVertexBuffer8* vb, size_t size, std::vector<uint8_t>& out)
{
  BYTE* data = nullptr;
  if (!vb || FAILED(vb->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data)
    return false;
  out.assign(data, data + size);
  vb->Unlock();
  return true;
}

// count is in 16-bit indices, not bytes: 6 indices copy 12 bytes. An empty surface succeeds
// without touching its buffer, so a null buffer is accepted there but refused for any other count.
bool ReadBack(IDirect3DIndexBuffer8* ib, size_t count, std::vector<uint16_t>& out)
{
  out.assign(count, 0);
  if (count == 0)
    return true;
  BYTE* data = nullptr;
  if (!ib || FAILED(ib->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data)
    return false;
  std::memcpy(out.data(), data, count * 2);
  ib->Unlock();
  return true;
}

} // namespace

// Builds a MODEL_SAVE that points into local vectors and into the live mesh, then has
// ModelFile::Write turn it into bytes. The file is opened only after all buffers have been read
// back, so a failed lock returns before an existing file is touched.
bool ModelD3D::Save(char* fileName, RenderD3D*)
{
  m_pDevice = RenderD3D::m_Device;
  if (!fileName || !g_pFileSystem || !m_pMesh)
    return false;
  const MESH& mesh = *m_pMesh;
  const bool basis = IsFlagSet(ZRN_MF_BASIS);
  const size_t nv = (size_t)mesh.vertexCount;

  // The parsed form of this model; its arrays are borrowed or held here.
  std::vector<uint8_t> vbBytes;
  // The stride has to follow the layout the buffer was filled with: with the basis flag each
  // vertex also carries a tangent and a binormal.
  if (!ReadBack(mesh.vertexBuffer, nv * (basis ? sizeof(BASIS_VTX) : sizeof(Model::VERTEX)),
                vbBytes))
    return false;
  std::vector<Model::VERTEX> vertices(nv);
  std::vector<Model::BASIS> pairs(basis ? nv : 0);
  // The file keeps vertices and basis pairs as two separate arrays, while the buffer interleaves
  // them, so they are split here.
  if (basis) {
    const BASIS_VTX* in = reinterpret_cast<const BASIS_VTX*>(vbBytes.data());
    for (size_t i = 0; i < nv; ++i) {
      vertices[i].pos = in[i].pos;
      vertices[i].normal = in[i].normal;
      vertices[i].u = in[i].u;
      vertices[i].v = in[i].v;
      pairs[i].tangent = in[i].tangent;
      pairs[i].binormal = in[i].binormal;
    }
  } else if (nv) {
    std::memcpy(vertices.data(), vbBytes.data(), nv * sizeof(Model::VERTEX));
  }
  // The file stores a track number for every vertex, even in a mesh that has none. This vector
  // supplies zeros then, and stays empty when the mesh has its own array.
  std::vector<uint16_t> noTracks(mesh.trackPerVertex ? 0 : nv, 0);

  const int ns = mesh.surfaceCount;
  std::vector<Model::SURFACE_SAVE> surfaces(ns);
  // These outer vectors are sized once and must not grow afterwards. The surface records keep raw
  // pointers into the inner vectors until Write has run.
  std::vector<std::vector<MaterialD3D::FRAME_SAVE>> keys(ns);
  std::vector<std::vector<uint16_t>> indices(ns);
  for (int s = 0; s < ns; ++s) {
    Model::SURFACE_SAVE& out = surfaces[s];
    std::memset(&out, 0, sizeof(out));
    const SURFACE& surf = mesh.surfaces[s];
    if (!ReadBack(surf.indexBuffer, (size_t)surf.indexCount, indices[s]))
      return false;
    out.indexCount = (uint32_t)surf.indexCount;
    out.indices = indices[s].data();
    MaterialD3D* mat = surf.material;
    if (!mat) {
      // A surface without material keeps its indices and one default key.
      MaterialD3D::FRAME def;
      MaterialD3D::DefaultFrame(def);
      keys[s].resize(1);
      SaveKey(def, def, keys[s][0]);
    } else {
      std::snprintf(out.name, sizeof(out.name), "%s", mat->GetName());
      const MaterialD3D::FRAME& current = mat->GetCurValues();
      // A material without an animated key list is stored as one key made from its current values,
      // so each surface ends up with at least one key.
      if (mat->GetNumFrames() <= 1 || !mat->GetFrames()) {
        keys[s].resize(1);
        SaveKey(current, current, keys[s][0]);
      } else {
        keys[s].resize((size_t)mat->GetNumFrames());
        for (int k = 0; k < mat->GetNumFrames(); ++k)
          SaveKey(mat->GetFrames()[k], current, keys[s][k]);
      }
      out.blend = mat->GetBlend();
      out.settings = (uint32_t)mat->GetSettings();
      // The readers take this word as key 0's bump scale, so key 0's bump scale goes here.
      out.scale = mat->GetBumpScale(0);
      out.background = mat->IsSetAsBackground() ? 1 : 0;
      out.ground = mat->IsSetAsGround() ? 1 : 0;
    }
    // The material's two reserved values: no reader sets them, so they hold their
    // constructed values.
    out.reserved1 = 0;
    out.reserved2 = 1.0f;
    out.keyCount = (uint32_t)keys[s].size();
    out.keys = keys[s].data();
  }

  Model::MESH_SAVE m;
  std::memset(&m, 0, sizeof(m));
  m.vertexCount = (uint32_t)nv;
  m.surfaceCount = (uint16_t)ns;
  m.sequenceCount = (uint8_t)mesh.sequenceCount;
  m.trackCount = (uint32_t)mesh.trackCount;
  m.vertices = vertices.data();
  m.basis = basis ? pairs.data() : nullptr;
  m.trackPerVertex = mesh.trackPerVertex ? mesh.trackPerVertex : noTracks.data();
  m.surfaces = surfaces.data();
  m.sequences = mesh.sequences;
  // One mesh, matching the single mesh that the parser reads. The arrays stay owned by the locals
  // above and by the model, so this must not go to Model::FreeSaveData.
  Model::MODEL_SAVE save = {1, &m, nullptr};

  std::vector<uint8_t> bytes;
  ModelFile::Write(save, m_Attach, m_uNumAttach, bytes);

  char name[260];
  std::snprintf(name, sizeof(name), "%s", fileName);
  // OpenFile takes the final size, which is why the whole file is assembled in memory first.
  const FileHandle h = g_pFileSystem->OpenFile(name, (unsigned)bytes.size(), 1);
  if (!h)
    return false;
  g_pFileSystem->Write(bytes.data(), 1, (unsigned)bytes.size(), h);
  g_pFileSystem->CloseFile(h);
  return true;
}
