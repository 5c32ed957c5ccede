#pragma once
// ModelManagerD3D: the model registry. It keeps every loaded model by name, so that objects,
// scenes and particle systems naming the same model file share one model, and owns them:
// removing a model from the registry deletes it. There is one registry in the process,
// made on first use by GetModelManager.
//
// Models are found by their own name (the ModelD3D name member), without regard to case, so
// renaming a registered model renames its entry. The registry holds at most 250 models; a
// model added beyond that is refused with a log line and stays with its caller (the objects
// that were given it keep a valid model; the registry does not delete it).

class ModelD3D;

class ModelManagerD3D {
public:
  enum { MAX_MODELS = 250 };

  ModelManagerD3D();
  ModelManagerD3D(const ModelManagerD3D&) = delete;
  ModelManagerD3D& operator=(const ModelManagerD3D&) = delete;
  virtual ~ModelManagerD3D();

  // Appends the model (no test for a duplicate name). False, logged, when the registry is
  // full or the model is null.
  bool AddModel(ModelD3D* model);
  // The first registered model of that name (case-insensitive); null when there is none.
  ModelD3D* GetModel(char* name);
  // Deletes the model and closes the gap; nothing for a model that is not registered.
  void RemoveModel(ModelD3D* model);
  // Deletes every registered model.
  void RemoveAllModels();

  int GetNumModels() { return m_nCount; }
  ModelD3D* GetModelIndex(int i) { return i >= 0 && i < m_nCount ? m_pModels[i] : nullptr; }

protected:
  int m_nCount;
  ModelD3D* m_pModels[MAX_MODELS];
};

// The one registry, created on the first call; null when it could not be made.
ModelManagerD3D* GetModelManager();
