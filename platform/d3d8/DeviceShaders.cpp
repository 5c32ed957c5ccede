// Engine vertex and pixel shaders: creation from GLSL text, selection, deletion.
#include <cstdio>
#include <string>

#include "Device.h"
#include "ShaderSource.h"

namespace d3dgl {

// pFunction carries GLSL source text, not Direct3D byte code. The declaration is turned into a
// vertex layout that is kept together with the compiled shader, because deletion later needs both.
HRESULT Device::CreateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, DWORD* pHandle, DWORD) {
  if (!pHandle || !pDeclaration) return D3DERR_INVALIDCALL;
  *pHandle = 0;
  if (!pFunction) {
    std::fprintf(stderr, "d3d8: CreateVertexShader without shader text is not supported\n");
    return D3DERR_INVALIDCALL;
  }
  // Held by unique_ptr so that each early return below frees the half-built record.
  std::unique_ptr<UserVertexShader> vs(new UserVertexShader());
  const char* error = "";
  // The declaration is read before compiling, so a bad one costs no compile and does not count in
  // the statistics.
  if (!LayoutFromDeclaration(pDeclaration, vs->layout, &error)) {
    std::fprintf(stderr, "d3d8: CreateVertexShader: bad declaration: %s\n", error);
    return D3DERR_INVALIDCALL;
  }
  MakeCurrent();
  std::string log;
  vs->shader = CompileShaderStage(GL_VERTEX_SHADER, WrapUserVertexShader(reinterpret_cast<const char*>(pFunction)),
                                  &log);
  // Counted before the result is looked at, so failed compiles are included.
  ++m_stats.userShaderCompiles;
  if (!vs->shader) {
    std::fprintf(stderr, "d3d8: CreateVertexShader: the shader does not compile:\n%s\n", log.c_str());
    return D3DERR_INVALIDCALL;
  }
  // The first empty slot is reused, so a deleted shader's handle can come back for a new one. If
  // slots 0 and 2 are taken and 1 is free, the new shader gets slot 1.
  size_t index = 0;
  while (index < m_vertexShaders.size() && m_vertexShaders[index]) ++index;
  // The handle is twice the slot plus one: slots 0, 1 and 2 give 1, 3 and 5. The set low bit tells
  // handles from FVF codes, and Handle / 2 gives the slot back.
  if (index == m_vertexShaders.size())
    m_vertexShaders.push_back(std::move(vs));
  else
    m_vertexShaders[index] = std::move(vs);
  *pHandle = DWORD(2 * index + 1);
  return D3D_OK;
}

// Takes either a shader handle or an FVF code. An FVF is accepted only if FvfLayout yields a
// layout for it.
HRESULT Device::SetVertexShader(DWORD Handle) {
  if (DeviceState::IsShaderHandle(Handle)) {
    const size_t index = Handle / 2;
    if (index >= m_vertexShaders.size() || !m_vertexShaders[index]) return D3DERR_INVALIDCALL;
    // Constants from the declaration are loaded before the test for an unchanged handle, so
    // selecting the same shader again restores them if they were overwritten.
    for (const VertexLayout::Constant& c : m_vertexShaders[index]->layout.constants)
      SetVertexShaderConstant(DWORD(c.reg), c.value, 1);
  } else if (!FvfLayout(Handle)) {
    return D3DERR_INVALIDCALL;
  }
  if (m_state.vertexShader == Handle) return D3D_OK;
  m_state.vertexShader = Handle;
  // Keeps fvf in step with vertexShader: it is 0 while a shader handle is selected.
  m_state.fvf = DeviceState::IsShaderHandle(Handle) ? 0 : Handle;
  MarkChanged(kChangedShaders);
  return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* pHandle) {
  if (!pHandle) return D3DERR_INVALIDCALL;
  *pHandle = m_state.vertexShader;
  return D3D_OK;
}

HRESULT Device::DeleteVertexShader(DWORD Handle) {
  const size_t index = Handle / 2;
  if (!DeviceState::IsShaderHandle(Handle) || index >= m_vertexShaders.size() || !m_vertexShaders[index])
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  // This reference ends at the reset below. The program cache and the vertex arrays must drop what
  // they hold on the shader and its layout before that, as the purge is given the layout's
  // address.
  UserVertexShader& vs = *m_vertexShaders[index];
  m_programs.ForgetShader(vs.shader, m_gl);
  PurgeVertexArrays(&vs.layout, 0);
  glDeleteShader(vs.shader);
  m_vertexShaders[index].reset();
  // Deleting the selected shader leaves no vertex shader and no FVF selected.
  if (m_state.vertexShader == Handle) {
    m_state.vertexShader = 0;
    m_state.fvf = 0;
    MarkChanged(kChangedShaders);
  }
  // The program in use may have been built with this shader, so the remembered one is dropped and
  // the next draw has to choose again.
  m_currentProgram = 0;
  m_programDirty = true;
  return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* pFunction, DWORD* pHandle) {
  if (!pHandle || !pFunction) return D3DERR_INVALIDCALL;
  *pHandle = 0;
  MakeCurrent();
  const char* text = reinterpret_cast<const char*>(pFunction);
  std::unique_ptr<UserPixelShader> ps(new UserPixelShader());
  std::string log;
  ps->shader = CompileShaderStage(GL_FRAGMENT_SHADER, WrapUserPixelShader(text), &log);
  ++m_stats.userShaderCompiles;
  if (!ps->shader) {
    std::fprintf(stderr, "d3d8: CreatePixelShader: the shader does not compile:\n%s\n", log.c_str());
    return D3DERR_INVALIDCALL;
  }
  // The constants defined in the text are taken from the caller's source, not the wrapped one, and
  // only once it has compiled.
  ps->defs = ParsePixelShaderDefs(text);
  size_t index = 0;
  while (index < m_pixelShaders.size() && m_pixelShaders[index]) ++index;
  // Pixel handles are the slot plus one, so slot 0 gives 1 and 0 stays free to mean fixed-function
  // stages. Unlike vertex handles they need no marker bit.
  if (index == m_pixelShaders.size())
    m_pixelShaders.push_back(std::move(ps));
  else
    m_pixelShaders[index] = std::move(ps);
  *pHandle = DWORD(index + 1);
  return D3D_OK;
}

HRESULT Device::SetPixelShader(DWORD Handle) {
  if (Handle != 0) {
    const size_t index = Handle - 1;
    if (index >= m_pixelShaders.size() || !m_pixelShaders[index]) return D3DERR_INVALIDCALL;
    // Constants the shader defines are loaded each time it is selected.
    for (const PixelShaderDef& def : m_pixelShaders[index]->defs) SetPixelShaderConstant(DWORD(def.reg), def.value, 1);
  }
  // This test comes after the constants are loaded, so reselecting the current shader still resets
  // them without marking the program as changed.
  if (m_state.pixelShader == Handle) return D3D_OK;
  m_state.pixelShader = Handle;
  MarkChanged(kChangedShaders);
  return D3D_OK;
}

HRESULT Device::GetPixelShader(DWORD* pHandle) {
  if (!pHandle) return D3DERR_INVALIDCALL;
  *pHandle = m_state.pixelShader;
  return D3D_OK;
}

HRESULT Device::DeletePixelShader(DWORD Handle) {
  // Handle 0 wraps round to a huge index here, which is why the next line tests for 0 before
  // anything is looked up.
  const size_t index = Handle - 1;
  if (Handle == 0 || index >= m_pixelShaders.size() || !m_pixelShaders[index]) return D3DERR_INVALIDCALL;
  MakeCurrent();
  m_programs.ForgetShader(m_pixelShaders[index]->shader, m_gl);
  glDeleteShader(m_pixelShaders[index]->shader);
  m_pixelShaders[index].reset();
  if (m_state.pixelShader == Handle) {
    m_state.pixelShader = 0;
    MarkChanged(kChangedShaders);
  }
  m_currentProgram = 0;
  m_programDirty = true;
  return D3D_OK;
}

}  // namespace d3dgl
