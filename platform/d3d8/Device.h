// IDirect3DDevice8 on OpenGL 3.3 core.
//
// The device renders into an offscreen framebuffer (the back buffer, a texture of the
// requested size, with an automatic depth-stencil renderbuffer) and Present copies it,
// flipped and scaled, to the window. All rows are stored top row first (ShaderInterface.h).
// States are stored in a DeviceState and pushed to GL only at draw time and only where
// they changed (GLStateCache); programs are (vertex stage, pixel stage) pairs linked once.
#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DeviceChild.h"
#include "DeviceState.h"
#include "EglContext.h"
#include "FixedFunction.h"
#include "Formats.h"
#include "GLStateCache.h"
#include "ProgramCache.h"
#include "ShaderSource.h"
#include "VertexLayout.h"
#include "d3d8.h"

namespace d3dgl {

// Pointers to these are enough here; a source file that calls into them includes their headers.
class Direct3D8;
class Surface;
class TextureStorage;
class VertexBuffer;
class IndexBuffer;
class BufferStorage;

// A draw call finds the vertex layout, runs PrepareDraw to bring GL up to date from m_state, the
// bindings and the constant arrays, then binds a vertex array and draws. The dirty flags at the
// end of the class join the setters to that path: a value changed without raising its flag does
// not reach GL at the next draw.
class Device final : public IDirect3DDevice8 {
 public:
  // Use Create: it returns the device with one reference, or a failure result.
  static HRESULT Create(Direct3D8* d3d, HWND focusWindow, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* pp,
                        IDirect3DDevice8** out);

  // Counters for tests and the benchmark.
  struct Stats {
    // Raised after the GL draw call, so refused draws and draws of zero primitives are not
    // counted.
    uint64_t draws = 0;
    uint64_t glCalls = 0;        // GL calls made by the device (state cache and counted calls)
    unsigned programLinks = 0;
    unsigned userShaderCompiles = 0;
    unsigned vertexArrays = 0;   // vertex array objects created
  };
  Stats GetStats() const;
  FixedFunctionCache& FixedFunction() { return m_fixedFunction; }
  const DeviceState& State() const { return m_state; }

  // --- IDirect3DDevice8 ---
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT GetDirect3D(IDirect3D8** ppD3D8) override;
  HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
  HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                  const struct _RGNDATA* pDirtyRegion) override;
  HRESULT GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface8** ppBackBuffer) override;
  HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                        IDirect3DTexture8** ppTexture) override;
  HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                            IDirect3DCubeTexture8** ppCubeTexture) override;
  HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                             IDirect3DVertexBuffer8** ppVertexBuffer) override;
  HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                            IDirect3DIndexBuffer8** ppIndexBuffer) override;
  HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                             BOOL Lockable, IDirect3DSurface8** ppSurface) override;
  HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                    IDirect3DSurface8** ppSurface) override;
  HRESULT CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface) override;
  HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                    IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray) override;
  HRESULT GetFrontBuffer(IDirect3DSurface8* pDestSurface) override;
  HRESULT SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil) override;
  HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* pViewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override;
  HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override;
  HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) override;
  HRESULT GetLight(DWORD Index, D3DLIGHT8* pLight) override;
  HRESULT LightEnable(DWORD Index, BOOL Enable) override;
  HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
  HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) override;
  HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override;
  HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
  HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
  HRESULT ValidateDevice(DWORD* pNumPasses) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT MinIndex, UINT NumVertices, UINT StartIndex,
                               UINT PrimitiveCount) override;
  // The caller supplies a single vertex pointer, so the current layout may read stream 0 only. The
  // data passes through m_upVertices, and the stream 0 binding is cleared.
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                          UINT VertexStreamZeroStride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertexIndices,
                                 UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                 const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
  HRESULT CreateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, DWORD* pHandle,
                             DWORD Usage) override;
  // The handle is either an FVF code or a handle from CreateVertexShader. In the first case draws
  // take their layout from FvfLayout, in the second from the entry in m_vertexShaders.
  HRESULT SetVertexShader(DWORD Handle) override;
  HRESULT GetVertexShader(DWORD* pHandle) override;
  HRESULT DeleteVertexShader(DWORD Handle) override;
  HRESULT SetVertexShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) override;
  HRESULT GetVertexShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) override;
  // The stride belongs to the stream, not to the vertex layout, so it enters VaoKey separately:
  // the same layout and buffer with another stride need another vertex array.
  HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride) override;
  HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData, UINT* pStride) override;
  // The base index is handed to GL with each DrawIndexedPrimitive, so changing it alone needs no
  // new vertex array.
  HRESULT SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex) override;
  HRESULT GetIndices(IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex) override;
  HRESULT CreatePixelShader(const DWORD* pFunction, DWORD* pHandle) override;
  HRESULT SetPixelShader(DWORD Handle) override;
  HRESULT GetPixelShader(DWORD* pHandle) override;
  HRESULT DeletePixelShader(DWORD Handle) override;
  HRESULT SetPixelShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) override;
  HRESULT GetPixelShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) override;

  // --- for the device's own objects ---
  void MakeCurrent() { m_context.MakeCurrent(); }
  // DXT blocks go to GL as they are (else TextureStorage decodes them first).
  bool TakesCompressed() const { return m_takesCompressed; }
  GLStateCache& GL() { return m_gl; }
  // DeviceChild calls this from its constructor, and RemoveChild from Detach or else from its
  // destructor. Detach clears the child's device pointer, so a child leaves the list once.
  void AddChild(DeviceChild* child);
  void RemoveChild(DeviceChild* child);
  // A GL buffer or texture is about to be deleted: drop what refers to it.
  void OnBufferDeleted(GLuint buffer);
  void OnTextureDeleted(GLuint texture);
  // Binds the device's read framebuffer with a level of `storage` as its colour attachment.
  bool BindReadLevel(const TextureStorage* storage, UINT face, UINT level);

 private:
  Device(Direct3D8* d3d, HWND window, DWORD behaviorFlags);
  // Private, so that outside code cannot delete a Device pointer directly instead of calling
  // Release.
  ~Device() override;

  // The address of layout is part of VaoKey, so vertex arrays built from it have to be purged
  // before an entry is freed; a later layout at the same address would otherwise match them.
  struct UserVertexShader {
    GLuint shader = 0;
    VertexLayout layout;
  };
  struct UserPixelShader {
    GLuint shader = 0;
    std::vector<PixelShaderDef> defs;
  };
  // Holds what a GL vertex array captures: the attribute formats (through the layout), the buffer
  // and stride of each stream, and the index buffer. Two draws with equal keys can share one
  // array.
  struct VaoKey {
    const VertexLayout* layout;
    // Streams the layout does not read stay 0 here and in strides, so that what is bound to them
    // does not split the cache.
    GLuint buffers[kMaxLayoutStreams];
    UINT strides[kMaxLayoutStreams];
    // GL stores the index buffer binding inside the vertex array, so arrays that differ only in it
    // must be distinct.
    GLuint indexBuffer;
    bool operator==(const VaoKey& o) const;
  };
  // Has to use no more than operator== compares, since equal keys must give equal hashes.
  struct VaoKeyHash {
    size_t operator()(const VaoKey& k) const;
  };
  // Copied byte for byte into the uniform buffer m_frameUbo. Each member is a four-float vector,
  // which leaves no padding: six times 16 bytes is 96. A change of order or size here must be
  // matched in the shaders' uniform block.
  struct FrameBlock {
    // x and y hold half a pixel in clip units (1 / viewport width and height); z and w stay 0.
    float posAdjust[4];
    float viewport[4];
    // x and y are the viewport's MinZ and MaxZ; z and w carry the width and height of the render
    // target.
    float depthRange[4];
    // Mode, density, start, end. The mode stays 0 while fog is disabled.
    float fog[4];
    // The alpha slot is not a colour: it is 1 for fog by eye distance and 0 for fog by depth.
    float fogColor[4];
    // x is the D3DCMP value, or 0 when the test is off; y is the reference on a 0 to 255 scale.
    float alphaTest[4];
  };

  HRESULT Init(D3DPRESENT_PARAMETERS* pp);
  HRESULT CreateSwapChain(const D3DPRESENT_PARAMETERS& pp);
  void ReleaseSwapChain();
  void ResetStateToDefaults();
  void ReleaseBindings();
  void ReleaseAllGL();

  // Draw path.
  HRESULT PrepareDraw(bool indexed);
  // PrepareDraw calls this for each draw without testing a flag first, unlike the other Apply
  // methods.
  void ApplyFramebuffer();
  void ApplyRenderStates();
  void ApplyTextures();
  void ApplySamplers();
  void UpdateFrameBlock();
  void UploadConstants();
  GLuint SelectProgram();
  // Returns 0 when the layout reads a stream that has no source; callers then refuse the draw. A
  // nonzero upBuffer replaces the bound streams.
  GLuint BindVertexArray(const VertexLayout& layout, GLuint upBuffer, UINT upStride, GLuint indexBuffer);
  const VertexLayout* CurrentLayout();
  const VertexLayout* FvfLayout(DWORD fvf);
  void PurgeVertexArrays(const VertexLayout* layout, GLuint buffer);
  HRESULT UploadUserVertices(const void* data, size_t bytes);
  HRESULT UploadUserIndices(const void* data, size_t bytes);

  void MarkChanged(uint32_t groups);
  void SetTargetsChanged();

  ULONG m_refs = 1;
  Direct3D8* m_d3d;
  DWORD m_behaviorFlags;
  HWND m_focusWindow;
  D3DPRESENT_PARAMETERS m_pp{};
  // Declared before the state cache, the shader caches and the maps below, so it is constructed
  // before them and destroyed after them.
  EglContext m_context;
  GLStateCache m_gl;
  DeviceState m_state;
  FixedFunctionCache m_fixedFunction;
  ProgramCache m_programs;
  // Head of a list linked through the children's own m_prev and m_next. It holds plain pointers,
  // so a child has to take itself off before it dies.
  DeviceChild* m_children = nullptr;

  // Swap chain: the back buffer, its automatic depth-stencil, the last presented frame.
  Surface* m_backBuffer = nullptr;
  Surface* m_autoDepth = nullptr;
  Surface* m_frontBuffer = nullptr;
  bool m_frontValid = false;

  // Bindings (each holds a reference).
  Surface* m_renderTarget = nullptr;
  Surface* m_depthStencil = nullptr;
  IDirect3DBaseTexture8* m_textures[kMaxTextureStages] = {};
  // A null entry is allowed; a draw fails only if its layout reads that stream.
  VertexBuffer* m_streams[kMaxStreams] = {};
  UINT m_strides[kMaxStreams] = {};
  IndexBuffer* m_indices = nullptr;
  UINT m_baseVertexIndex = 0;

  // Shaders, constants.
  std::vector<std::unique_ptr<UserVertexShader>> m_vertexShaders;   // handle = 2 * index + 1
  // A deleted shader may leave a null slot, so a lookup checks both the range and the pointer.
  // Handle 0 names no entry.
  std::vector<std::unique_ptr<UserPixelShader>> m_pixelShaders;     // handle = index + 1
  // Each register is four packed floats, 16 bytes, so a run of registers can be uploaded straight
  // from the array.
  float m_vsConstants[kVertexShaderConstants][4] = {};
  float m_psConstants[kPixelShaderConstants][4] = {};
  int m_vsDirtyLow = 0, m_vsDirtyHigh = kVertexShaderConstants;   // [low, high)
  // One flag for the whole block: a change to one register uploads them all, unlike the range kept
  // for the vertex constants.
  bool m_psDirty = true;

  // GL objects of the device.
  GLuint m_drawFbo = 0, m_readFbo = 0, m_blitFbo = 0;
  struct Attached {
    GLuint name = 0;
    UINT face = 0, level = 0;
  };
  Attached m_readAttached, m_blitAttached;
  bool m_keepFront = false;
  GLuint m_frameUbo = 0, m_vsUbo = 0, m_psUbo = 0;
  // One sampler object per stage, bound to both the 2D and the cube texture unit of that stage.
  GLuint m_samplers[kMaxTextureStages] = {};
  // The values last sent for each stage, in the slot order of the array built in ApplySamplers.
  DWORD m_samplerState[kMaxTextureStages][8] = {};
  // While false, the cached values mean nothing and ApplySamplers sends every parameter of the
  // stage.
  bool m_samplerValid[kMaxTextureStages] = {};
  FrameBlock m_frame{};
  // False until m_frame matches what the uniform buffer holds; the first update is uploaded
  // whatever its contents.
  bool m_frameValid = false;
  // These two buffers are refilled by each user-pointer draw, which lets such draws find their
  // vertex array again by buffer name, layout and stride.
  VertexBuffer* m_upVertices = nullptr;
  IndexBuffer* m_upIndices = nullptr;
  // Entries refer to layouts by address and to buffers by GL name. Both can be reused after
  // deletion, so PurgeVertexArrays has to run first.
  std::unordered_map<VaoKey, GLuint, VaoKeyHash> m_vaos;
  std::unordered_map<DWORD, std::unique_ptr<VertexLayout>> m_fvfLayouts;

  // What must reach GL before the next draw.
  bool m_targetsDirty = true;
  bool m_renderStatesDirty = true;
  bool m_texturesDirty = true;
  bool m_samplersDirty = true;
  // Clearing it is not enough to skip SelectProgram's work: m_currentProgram must be nonzero too.
  bool m_programDirty = true;
  bool m_frameDirty = true;
  GLuint m_currentProgram = 0;
  // Describe the pair behind m_currentProgram, and tell PrepareDraw which fixed-function uniforms
  // to upload.
  bool m_currentUsesFixedVertex = false, m_currentUsesFixedPixel = false;
  bool m_inScene = false;
  bool m_takesCompressed = true;
  Stats m_stats;
  // PrepareDraw stops logging at 8, so a scene that fails each frame does not flood stderr.
  unsigned m_drawFailuresLogged = 0;
};

}  // namespace d3dgl
