// The fixed-function pipeline of the device as generated GLSL.
//
// The device calls this before a draw that runs without a vertex shader (an FVF is bound)
// and/or without a pixel shader. From the stored state it builds a compact key, generates the
// GLSL of the missing stage, compiles it once per key and hands back the GL shader object; the
// device links it with the other stage (its own or a user shader) and caches the program pair.
// Both generated stages speak the varyings contract of ShaderInterface.h, so a generated
// vertex stage pairs with a user pixel shader and a generated pixel stage with a user vertex
// shader.
//
// Uniforms: besides the device's ZrnFrame block, each generated stage reads one std140 block
// of its own ("ZrnFixedVertex" at kFixedVertexBinding, "ZrnFixedPixel" at kFixedPixelBinding).
// The cache owns the two buffers and rewrites one only when its contents change; the device
// attaches the blocks of a linked program to the binding points by name, as for its own.
//
// Change tracking: the calls take the state's `changed` bits (DeviceState.h) and clear them,
// so the cache is the one consumer of those bits. A key is rebuilt only when a group it
// depends on changed, and a uniform block is refilled only when its groups changed.
//
// All calls need the device's GL context current.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "windef.h"

namespace d3dgl {

struct DeviceState;

class FixedFunctionCache {
 public:
  struct Stats {
    unsigned vertexCompiles = 0;  // generated vertex stages compiled so far
    unsigned pixelCompiles = 0;   // generated pixel stages compiled so far
    unsigned compileFailures = 0;
    unsigned vertexUploads = 0;   // uniform-buffer rewrites
    unsigned pixelUploads = 0;
    unsigned keyBuilds = 0;       // keys built from the state (the rest were known unchanged)
  };

  FixedFunctionCache();
  ~FixedFunctionCache();  // call ReleaseGL first while the context is current
  FixedFunctionCache(const FixedFunctionCache&) = delete;
  FixedFunctionCache& operator=(const FixedFunctionCache&) = delete;

  // The vertex stage for a draw of FVF vertices: transforms (or the XYZRHW screen mapping),
  // lighting, texture coordinate generation and transforms, vertex fog. Returns a compiled
  // GL_VERTEX_SHADER object owned by the cache, or 0 when it failed to compile (logged once).
  GLuint PrepareVertexStage(DeviceState& state, DWORD fvf);

  // The pixel stage for a draw without a pixel shader: the texture stage cascade, specular
  // add, fog blend and alpha test. Returns a compiled GL_FRAGMENT_SHADER object or 0.
  GLuint PreparePixelStage(DeviceState& state);

  // Before each draw that uses a generated stage: refreshes the uniform buffers of the stages
  // in use from the state (at most one buffer write per stage, none when nothing changed) and
  // keeps them bound to their binding points.
  void UploadUniforms(DeviceState& state, bool vertexStage, bool pixelStage);

  // Deletes every GL object of the cache (context current); the cache can be used again.
  void ReleaseGL();

  const Stats& GetStats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace d3dgl
