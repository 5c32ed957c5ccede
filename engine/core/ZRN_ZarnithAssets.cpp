// Zarnith: models, textures, objects, skins, skin swaps and particle systems.
//
// Every caller's name is copied into a buffer of this unit before it goes on: the pack file
// layer reduces names to their bare file name in place, which would write into a caller's
// string literal.
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "ZRN_AnimatedObject.h"
#include "ZRN_LogFile.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_ModelImporter.h"
#include "ZRN_ModelManagerD3D.h"
#include "ZRN_ParticleSystem.h"
#include "ZRN_Path.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_TextureManagerD3D.h"
#include "ZRN_World.h"
#include "ZRN_Zarnith.h"

namespace {

const int kPathLen = 260;
const char kAnimLoop = 0x1;  // AnimatedObject: loop the current sequence

TextureManagerD3D* Textures(Render3D* render)
{
  return render ? static_cast<TextureManagerD3D*>(render->GetTextureManager()) : nullptr;
}

// The facade only ever makes a RenderD3D.
RenderD3D* D3DRender(Render3D* render) { return static_cast<RenderD3D*>(render); }

// Seam: the particle definition reader comes with the particle code (ParticleSystem::Load2).
// Until then no definition loads, so particle systems the facade is asked for are dropped.
bool LoadParticleDefinition(ParticleSystem* psys, char* file)
{
  (void)psys;
  (void)file;
  return false;
}

} // namespace

ModelD3D* Zarnith::LoadOrCreateModel(char* name, char* file)
{
  ModelManagerD3D* models = GetModelManager();
  OwnText ownName(name), ownFile(file);
  if (models)
    if (ModelD3D* found = models->GetModel(ownName.text))
      return found;
  ModelD3D* model = new (std::nothrow) ModelD3D;
  if (!model) {
    ZRN_LOG_ERROR(LOG_MEMORY, "Could not allocate the model %s", ownName.text);
    return nullptr;
  }
  model->SetName(ownName.text);
  // A model whose file fails to load is registered all the same (it draws nothing).
  model->Load(ownFile.text, D3DRender(m_pRender), 0);
  // A full registry refuses it (logged): the model then stays with its objects.
  if (models)
    models->AddModel(model);
  return model;
}

ModelD3D* Zarnith::ImportModel(char* name, char* file, bool lightWave)
{
  ModelManagerD3D* models = GetModelManager();
  OwnText ownName(name), ownFile(file);
  if (models)
    if (ModelD3D* old = models->GetModel(ownName.text))
      models->RemoveModel(old);
  if (!m_pImporter)
    return nullptr;
  ModelD3D* model = lightWave ? m_pImporter->ImportLightWaveObj(ownFile.text)
                              : m_pImporter->ImportXFile(ownFile.text);
  if (model) {
    model->SetName(ownName.text);
    if (models)
      models->AddModel(model);
  }
  return model;
}

ModelD3D* Zarnith::ImportLightWaveObjFile(char* name, char* file)
{
  return ImportModel(name, file, true);
}

ModelD3D* Zarnith::ImportXFile(char* name, char* file) { return ImportModel(name, file, false); }

int Zarnith::SaveModel(char* file, ModelD3D* model)
{
  if (!model)
    return 0;
  OwnText ownFile(file);
  return model->Save(ownFile.text, D3DRender(m_pRender)) ? 1 : 0;
}

int Zarnith::LoadModel_MdlEdit(char* name, char* file)
{
  // The editable model comes with the model editor's code.
  ZRN_LOG_ERROR(LOG_MODEL, "Model editor files cannot be read yet: %s (%s)", file ? file : "",
                name ? name : "");
  return 0;
}

TextureD3D* Zarnith::LoadOrCreateTexture(char* name, char* file)
{
  TextureManagerD3D* textures = Textures(m_pRender);
  if (!textures)
    return nullptr;
  OwnText ownName(name), ownFile(file);
  if (TextureD3D* found = textures->GetTexture(ownName.text))
    return found;
  TextureD3D* texture = new (std::nothrow) TextureD3D;
  if (!texture) {
    ZRN_LOG_ERROR(LOG_MEMORY, "Could not allocate the texture %s", ownName.text);
    return nullptr;
  }
  texture->SetName(ownName.text);
  texture->LoadTex(ownFile.text);
  textures->AddTexture(texture);
  return texture;
}

SimpleObject* Zarnith::AddObject(char* name, char* file, Matrix44* matrix, int forceAnim)
{
  OwnText ownName(name);
  ModelD3D* model = LoadOrCreateModel(ownName.text, file);

  SimpleObject* obj;
  if ((model && model->GetNSeq() > 0) || forceAnim) {
    AnimatedObject* anim = new (std::nothrow) AnimatedObject;
    if (anim)
      anim->SetAnimFlag(kAnimLoop);
    obj = anim;
  } else {
    obj = new (std::nothrow) SimpleObject;
  }
  if (!obj) {
    ZRN_LOG_ERROR(LOG_MEMORY, "Could not allocate the object %s", ownName.text);
    return nullptr;
  }

  char objName[kPathLen + 16];
  std::snprintf(objName, sizeof(objName), "%s%d", ownName.text, m_pWorld ? m_pWorld->GetNumObjs() : 0);
  obj->SetName(objName);
  obj->SetModel(model);
  if (matrix) {
    obj->SetMatrix(*matrix);
  } else {
    Matrix44 identity;
    identity.Identity();
    obj->SetMatrix(identity);
  }
  if (m_pWorld)
    m_pWorld->AddObject(obj);
  return obj;
}

TextureD3D* Zarnith::FindOrLoadSkin(Render3D* render, const char* name)
{
  TextureManagerD3D* textures = Textures(render);
  if (!textures)
    return nullptr;
  OwnText ownSkin(name);
  if (TextureD3D* found = textures->GetTexture(ownSkin.text))
    return found;
  TextureD3D* record = textures->GetFreeTexture();
  if (!record)
    return nullptr;
  record->SetName(ownSkin.text);
  char path[kPathLen + ROOT_LEN + 8];
  std::snprintf(path, sizeof(path), "%s\\%s.dds", m_szRoot, ownSkin.text);
  record->LoadTex(path);
  return textures->AddTexture(record);
}

void Zarnith::SetObjectSkin(SimpleObject* obj, char* skin)
{
  if (!obj)
    return;
  // No free record: the skin stays as it was.
  if (TextureD3D* texture = FindOrLoadSkin(m_pRender, skin))
    obj->SetSkin(texture);
}

void Zarnith::SwapSkins(int n, SkinSwap_t* swaps)
{
  if (n <= 0 || !swaps)
    return;
  for (int node = 0; node < PATH_MAX_NODES; ++node) {
    Path::sNode& nd = Path::m_NodePool[node];
    for (int k = 0; k < PATH_NUM_SKINS; ++k) {
      char* skin = nd.m_szSkin[k];
      if (!skin[0])
        continue;
      for (int i = 0; i < n; ++i) {
        if (strncasecmp(skin, swaps[i].from, sizeof(swaps[i].from)) != 0)
          continue;
        // Node skin names hold at most 15 characters.
        int c = 0;
        for (; c < PATH_SKIN_NAME_LEN - 1 && c < int(sizeof(swaps[i].to)) && swaps[i].to[c]; ++c)
          skin[c] = swaps[i].to[c];
        skin[c] = '\0';
        nd.m_uSkinClr[k] = (unsigned int)swaps[i].colour;
        break;
      }
    }
  }
}

void Zarnith::AddParticleSystem(char* name, char* file, Vector3* pos)
{
  OwnText ownName(name), ownFile(file);
  ParticleSystem* psys = new (std::nothrow) ParticleSystem;
  if (!psys)
    return;
  char objName[kPathLen + 24];
  std::snprintf(objName, sizeof(objName), "%s%d_PSYS", ownName.text,
                m_pWorld ? m_pWorld->GetNumObjs() : 0);
  psys->SetName(objName);
  if (!LoadParticleDefinition(psys, ownFile.text)) {
    // Dropped without a message, as a failed load always is.
    delete psys;
    return;
  }
  if (pos)
    psys->SetLoc(*pos);
  if (m_pWorld)
    m_pWorld->AddObject(psys);
}
