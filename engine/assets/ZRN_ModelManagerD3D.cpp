/*
 * Keeps registered models packed in registration order: slots below m_nCount are filled and the
 * rest are null. GetModel scans from the oldest, so of two equal names the earlier one is found
 * until it is removed.
 */
#include "ZRN_ModelManagerD3D.h"

#include <strings.h>

#include <new>

#include "ZRN_LogFile.h"
#include "ZRN_ModelD3D.h"

ModelManagerD3D::ModelManagerD3D() : m_nCount(0)
{
  for (ModelD3D*& m : m_pModels)
    m = nullptr;
}

ModelManagerD3D::~ModelManagerD3D() { RemoveAllModels(); }

bool ModelManagerD3D::AddModel(ModelD3D* model)
{
  if (!model)
    return false;
  if (m_nCount >= MAX_MODELS) {
    ZRN_LOG_ERROR(LOG_MODEL, "Model registry full (%d models): %s is not registered",
                  (int)MAX_MODELS, model->GetName());
    return false;
  }
  m_pModels[m_nCount++] = model;
  return true;
}

ModelD3D* ModelManagerD3D::GetModel(char* name)
{
  if (!name)
    return nullptr;
  for (int i = 0; i < m_nCount; ++i)
    if (strcasecmp(m_pModels[i]->GetName(), name) == 0)
      return m_pModels[i];
  return nullptr;
}

void ModelManagerD3D::RemoveModel(ModelD3D* model)
{
  for (int i = 0; i < m_nCount; ++i) {
    if (m_pModels[i] != model)
      continue;
    delete model;
    // Shifting down, rather than moving the last model into the gap, keeps the order on which the
    // lookup of duplicate names depends.
    for (int j = i + 1; j < m_nCount; ++j)
      m_pModels[j - 1] = m_pModels[j];
    m_pModels[--m_nCount] = nullptr;
    return;
  }
}

void ModelManagerD3D::RemoveAllModels()
{
  for (int i = 0; i < m_nCount; ++i) {
    delete m_pModels[i];
    m_pModels[i] = nullptr;
  }
  m_nCount = 0;
}

ModelManagerD3D* GetModelManager()
{
  // Initialised once, so a failed allocation stays null on later calls too.
  static ModelManagerD3D* s_pManager = new (std::nothrow) ModelManagerD3D();
  return s_pManager;
}
