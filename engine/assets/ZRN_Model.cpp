/*
 * Frees what a parsed model file holds, working from the inside out: keys, indices and other inner
 * arrays go before the surface, sequence and mesh arrays that point to them.
 */
#include "ZRN_Model.h"

#include "ZRN_ModelSurfaceSave.h"

void Model::FreeSequenceTracks(SEQ_SAVE* seq, uint32_t trackCount)
{
  if (!seq || !seq->tracks)
    return;
  for (uint32_t t = 0; t < trackCount; ++t)
    delete[] seq->tracks[t].keys;
  delete[] seq->tracks;
  seq->tracks = nullptr;
}

void Model::FreeSaveData(MODEL_SAVE* save)
{
  if (!save)
    return;
  for (int m = 0; save->meshes && m < save->meshCount; ++m) {
    MESH_SAVE& mesh = save->meshes[m];
    delete[] mesh.vertices;
    delete[] mesh.basis;
    delete[] mesh.trackPerVertex;
    if (mesh.surfaces) {
      for (unsigned s = 0; s < mesh.surfaceCount; ++s) {
        delete[] mesh.surfaces[s].keys;
        delete[] mesh.surfaces[s].indices;
      }
      delete[] mesh.surfaces;
    }
    if (mesh.sequences) {
      for (unsigned s = 0; s < mesh.sequenceCount; ++s)
        FreeSequenceTracks(&mesh.sequences[s], mesh.trackCount);
      delete[] mesh.sequences;
    }
  }
  delete[] save->meshes;
  // Deleting through a void pointer is undefined, so a reader has to allocate this block as an
  // unsigned char array.
  delete[] static_cast<unsigned char*>(save->extra);
  // The nulls and the zero count let a second call find nothing to free.
  save->meshes = nullptr;
  save->extra = nullptr;
  save->meshCount = 0;
}
