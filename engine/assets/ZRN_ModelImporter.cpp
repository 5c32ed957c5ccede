// Seam: the importer without its readers, until the importer's code replaces this unit.
#include "ZRN_ModelImporter.h"

#include "ZRN_LogFile.h"

ModelImporter::ModelImporter() : m_pRender(nullptr) {}

ModelImporter::~ModelImporter() {}

ModelD3D* ModelImporter::ImportLightWaveObj(char* file)
{
  ZRN_LOG_ERROR(LOG_MODEL, "LightWave objects cannot be imported yet: %s", file ? file : "");
  return nullptr;
}

ModelD3D* ModelImporter::ImportXFile(char* file)
{
  ZRN_LOG_ERROR(LOG_MODEL, "X files cannot be imported yet: %s", file ? file : "");
  return nullptr;
}
