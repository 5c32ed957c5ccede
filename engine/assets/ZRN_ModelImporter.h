#pragma once
// ModelImporter: builds models from X files and LightWave objects for the facade's import
// operations.
//
// Seam declaration: the facade creates one importer and hands it the renderer; the readers
// of the two formats come with the importer's own code, which completes this class. Until
// then every import reports that the format cannot be read and yields no model.

class ModelD3D;
class Render3D;

class ModelImporter {
public:
  ModelImporter();
  virtual ~ModelImporter();
  ModelImporter(const ModelImporter&) = delete;
  ModelImporter& operator=(const ModelImporter&) = delete;

  void SetRenderer(Render3D* render) { m_pRender = render; }
  Render3D* GetRenderer() { return m_pRender; }

  // A new model built from the file, or null.
  ModelD3D* ImportLightWaveObj(char* file);
  ModelD3D* ImportXFile(char* file);

protected:
  Render3D* m_pRender;
};
