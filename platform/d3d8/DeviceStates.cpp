// The Set and Get calls of the device: stored exactly, handed to GL at the next draw.
#include <cstring>

#include "Buffers.h"
#include "Device.h"
#include "Surface.h"
#include "Texture.h"
#include "TextureStorage.h"

namespace d3dgl {
namespace {

// Puts value in slot, which owns one reference to what it holds. The new object is referenced
// before the old one is released: if both are the same and the slot has the last reference, the
// other order would destroy it. Either side may be null.
template <class T>
void Rebind(T*& slot, T* value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

// Row i of a times column j of b. Direct3D multiplies row vectors from the left, so the product
// applies a first and then b.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

}  // namespace

// Records a change for two readers. The bits in m_state.changed wait for the fixed-function
// generator, while the dirty flags tell the device which of its own work to redo. One group can
// raise several flags: a render state may affect GL state, the choice of program and the per-frame
// values, so it sets three.
void Device::MarkChanged(uint32_t groups) {
  m_state.changed |= groups;
  if (groups & kChangedRenderStates) m_renderStatesDirty = m_programDirty = m_frameDirty = true;
  if (groups & kChangedStageStates) m_samplersDirty = m_programDirty = true;
  if (groups & kChangedTextures) m_texturesDirty = m_programDirty = true;
  if (groups & (kChangedShaders | kChangedLights | kChangedMaterial)) m_programDirty = true;
  // A new viewport leaves the program as it is, so only the render states and frame values are
  // redone.
  if (groups & kChangedViewport) m_renderStatesDirty = m_frameDirty = true;
  if (groups & kChangedTransforms) m_frameDirty = true;
}

// --- transforms -------------------------------------------------------------------------------

static D3DMATRIX* TransformSlot(DeviceState& s, D3DTRANSFORMSTATETYPE t, uint32_t& group) {
  // Maps a transform to its matrix in the state and reports the group to mark when it is written.
  // group is left alone when no slot is found.
  if (t == D3DTS_WORLD) {
    group = kChangedTransforms;
    return &s.world;
  }
  if (t == D3DTS_VIEW) {
    group = kChangedTransforms;
    return &s.view;
  }
  if (t == D3DTS_PROJECTION) {
    group = kChangedTransforms;
    return &s.projection;
  }
  // The eight texture transforms are numbered in a row, so the difference is the stage:
  // D3DTS_TEXTURE3 gives slot 3.
  if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) {
    group = kChangedTextureTransforms;
    return &s.texture[t - D3DTS_TEXTURE0];
  }
  return nullptr;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
  if (!pMatrix) return D3DERR_INVALIDCALL;
  uint32_t group = 0;
  D3DMATRIX* slot = TransformSlot(m_state, State, group);
  // World matrices 1 to 255, used for vertex blending, are accepted but not stored; other unknown
  // transforms are errors. GetTransform and MultiplyTransform refuse both kinds.
  if (!slot) return (State > D3DTS_WORLD && State <= D3DTS_WORLDMATRIX(255)) ? D3D_OK : D3DERR_INVALIDCALL;
  // Writing the same bytes again marks nothing, which spares the next draw needless work. The
  // comparison is by bits, so 0.0 and -0.0 count as different.
  if (std::memcmp(slot, pMatrix, sizeof(D3DMATRIX)) == 0) return D3D_OK;
  *slot = *pMatrix;
  MarkChanged(group);
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
  if (!pMatrix) return D3DERR_INVALIDCALL;
  uint32_t group = 0;
  D3DMATRIX* slot = TransformSlot(m_state, State, group);
  if (!slot) return D3DERR_INVALIDCALL;
  *pMatrix = *slot;
  return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
  if (!pMatrix) return D3DERR_INVALIDCALL;
  uint32_t group = 0;
  D3DMATRIX* slot = TransformSlot(m_state, State, group);
  if (!slot) return D3DERR_INVALIDCALL;
  // The given matrix goes on the left, so it acts on a vertex before the stored one. Multiplying a
  // translation into a stored rotation therefore moves first and then rotates.
  const D3DMATRIX product = Multiply(*pMatrix, *slot);
  // Going through SetTransform gives the product the same comparison and marking as a direct
  // write.
  return SetTransform(State, &product);
}

// --- viewport, material, lights ---------------------------------------------------------------

HRESULT Device::SetViewport(const D3DVIEWPORT8* pViewport) {
  if (!pViewport) return D3DERR_INVALIDCALL;
  const D3DVIEWPORT8& v = *pViewport;
  // The sums are made in 64 bits so they cannot wrap: X = 0xffffffff with Width = 2 would come out
  // as 1 in 32 bits and pass. The depth tests are written as negated ranges so that a NaN fails
  // them too. MinZ may be greater than MaxZ.
  if (v.Width == 0 || v.Height == 0 || uint64_t(v.X) + v.Width > m_state.renderTargetWidth ||
      uint64_t(v.Y) + v.Height > m_state.renderTargetHeight || !(v.MinZ >= 0.0f && v.MinZ <= 1.0f) ||
      !(v.MaxZ >= 0.0f && v.MaxZ <= 1.0f))
    return D3DERR_INVALIDCALL;
  m_state.viewport = v;
  MarkChanged(kChangedViewport);
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* pViewport) {
  if (!pViewport) return D3DERR_INVALIDCALL;
  *pViewport = m_state.viewport;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* pMaterial) {
  if (!pMaterial) return D3DERR_INVALIDCALL;
  // The whole record is compared as bytes, so setting the same material for each object costs no
  // program update.
  if (std::memcmp(&m_state.material, pMaterial, sizeof(D3DMATERIAL8)) == 0) return D3D_OK;
  m_state.material = *pMaterial;
  MarkChanged(kChangedMaterial);
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* pMaterial) {
  if (!pMaterial) return D3DERR_INVALIDCALL;
  *pMaterial = m_state.material;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD Index, const D3DLIGHT8* pLight) {
  if (!pLight || Index >= DWORD(kLightSlots)) return D3DERR_INVALIDCALL;
  if (pLight->Type != D3DLIGHT_POINT && pLight->Type != D3DLIGHT_SPOT && pLight->Type != D3DLIGHT_DIRECTIONAL)
    return D3DERR_INVALIDCALL;
  // Negated so that a NaN range is refused along with negative ones.
  if (!(pLight->Range >= 0.0f)) return D3DERR_INVALIDCALL;
  // A light's record can be set while it is disabled; its enable flag is kept apart and is not
  // touched here.
  if (std::memcmp(&m_state.lights[Index], pLight, sizeof(D3DLIGHT8)) == 0) return D3D_OK;
  m_state.lights[Index] = *pLight;
  MarkChanged(kChangedLights);
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD Index, D3DLIGHT8* pLight) {
  if (!pLight || Index >= DWORD(kLightSlots)) return D3DERR_INVALIDCALL;
  *pLight = m_state.lights[Index];
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD Index, BOOL Enable) {
  if (Index >= DWORD(kLightSlots)) return D3DERR_INVALIDCALL;
  // Any nonzero BOOL counts as on, so it is reduced to a bool before being compared with the
  // stored flag.
  const bool on = Enable != FALSE;
  if (m_state.lightEnabled[Index] == on) return D3D_OK;
  m_state.lightEnabled[Index] = on;
  // The list of active lights must follow the flags. With lights 2, 5 and 9 on, turning 5 off
  // leaves 2 and 9. Past eight enabled lights, those with the highest indices are left out until a
  // lower one is turned off.
  m_state.UpdateActiveLights();
  MarkChanged(kChangedLights);
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD Index, BOOL* pEnable) {
  if (!pEnable || Index >= DWORD(kLightSlots)) return D3DERR_INVALIDCALL;
  *pEnable = m_state.lightEnabled[Index] ? TRUE : FALSE;
  return D3D_OK;
}

// --- render and texture stage states ----------------------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
  // Compared as unsigned, so a negative value cast to the enum is refused as well. Indices below
  // the limit that name no known state are simply stored and can be read back.
  if (DWORD(State) >= DWORD(kRenderStateCount)) return D3DERR_INVALIDCALL;
  if (m_state.renderStates[State] == Value) return D3D_OK;
  m_state.renderStates[State] = Value;
  MarkChanged(kChangedRenderStates);
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
  if (!pValue || DWORD(State) >= DWORD(kRenderStateCount)) return D3DERR_INVALIDCALL;
  *pValue = m_state.renderStates[State];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
  if (Stage >= DWORD(kMaxTextureStages) || DWORD(Type) >= DWORD(kStageStateCount)) return D3DERR_INVALIDCALL;
  // Redundant writes stop here, before the samplers and the program are marked for renewal.
  if (m_state.stageStates[Stage][Type] == Value) return D3D_OK;
  m_state.stageStates[Stage][Type] = Value;
  MarkChanged(kChangedStageStates);
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
  if (!pValue || Stage >= DWORD(kMaxTextureStages) || DWORD(Type) >= DWORD(kStageStateCount))
    return D3DERR_INVALIDCALL;
  *pValue = m_state.stageStates[Stage][Type];
  return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD* pNumPasses) {
  // Reports a single pass whatever the current states are; a null pointer is allowed.
  if (pNumPasses) *pNumPasses = 1;
  return D3D_OK;
}

// --- textures, streams, indices ---------------------------------------------------------------

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) {
  if (Stage >= DWORD(kMaxTextureStages)) return D3DERR_INVALIDCALL;
  // Binding the texture that is already there changes no reference count and marks nothing.
  if (m_textures[Stage] == pTexture) return D3D_OK;
  TextureStorage* storage = StorageOf(pTexture);
  // A texture must have storage that belongs to this device. Null passes, as it means unbinding
  // the stage.
  if (pTexture && (!storage || storage->Owner() != this)) return D3DERR_INVALIDCALL;
  Rebind(m_textures[Stage], pTexture);
  // The generator reads this short record instead of the texture object, so it must be renewed
  // with each new binding.
  StageTexture& t = m_state.textures[Stage];
  if (storage) {
    t.kind = storage->IsCube() ? StageTexture::kCube : StageTexture::kTexture2D;
    t.hasAlpha = storage->Info().alpha;
    t.format = storage->Format();
  } else {
    // Back to the defaults, so kind is kNone and nothing of the previous texture remains.
    t = StageTexture();
  }
  MarkChanged(kChangedTextures);
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) {
  if (!ppTexture || Stage >= DWORD(kMaxTextureStages)) return D3DERR_INVALIDCALL;
  *ppTexture = m_textures[Stage];
  // The caller gets a reference of its own and must release it; the stage keeps the one it holds.
  if (*ppTexture) (*ppTexture)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride) {
  if (StreamNumber >= UINT(kMaxStreams)) return D3DERR_INVALIDCALL;
  VertexBuffer* buffer = static_cast<VertexBuffer*>(pStreamData);
  if (buffer && buffer->Owner() != this) return D3DERR_INVALIDCALL;
  // The stream holds a reference, so the buffer outlives the application's own Release while it is
  // bound. The stride is stored even when the buffer is null.
  Rebind(m_streams[StreamNumber], buffer);
  m_strides[StreamNumber] = Stride;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData, UINT* pStride) {
  if (!ppStreamData || !pStride || StreamNumber >= UINT(kMaxStreams)) return D3DERR_INVALIDCALL;
  *ppStreamData = m_streams[StreamNumber];
  if (*ppStreamData) (*ppStreamData)->AddRef();
  *pStride = m_strides[StreamNumber];
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex) {
  IndexBuffer* buffer = static_cast<IndexBuffer*>(pIndexData);
  if (buffer && buffer->Owner() != this) return D3DERR_INVALIDCALL;
  // The index buffer and its base vertex are set as a pair, so a call with the same buffer can
  // still change the base.
  Rebind(m_indices, buffer);
  m_baseVertexIndex = BaseVertexIndex;
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex) {
  if (!ppIndexData || !pBaseVertexIndex) return D3DERR_INVALIDCALL;
  *ppIndexData = m_indices;
  if (m_indices) m_indices->AddRef();
  *pBaseVertexIndex = m_baseVertexIndex;
  return D3D_OK;
}

// --- shader constants -------------------------------------------------------------------------

HRESULT Device::SetVertexShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) {
  // Register is checked first, so the subtraction cannot go below zero. Testing it this way also
  // avoids the sum of Register and ConstantCount, which could wrap for a huge count.
  if (!pConstantData || Register >= DWORD(kVertexShaderConstants) ||
      ConstantCount > DWORD(kVertexShaderConstants) - Register)
    return D3DERR_INVALIDCALL;
  if (ConstantCount == 0) return D3D_OK;
  // A register is four floats, 16 bytes. Equal data returns before the dirty range is widened.
  if (std::memcmp(m_vsConstants[Register], pConstantData, 16 * size_t(ConstantCount)) == 0) return D3D_OK;
  std::memcpy(m_vsConstants[Register], pConstantData, 16 * size_t(ConstantCount));
  const int low = int(Register), high = int(Register + ConstantCount);
  // The dirty range runs from low up to but not including high, and is empty when high is not
  // above low. Writing registers 4 and 5 gives 4 to 6; writing 10 and 11 after that widens it to 4
  // to 12, which takes in 6 to 9 although they did not change.
  if (m_vsDirtyHigh <= m_vsDirtyLow) {
    m_vsDirtyLow = low;
    m_vsDirtyHigh = high;
  } else {
    if (low < m_vsDirtyLow) m_vsDirtyLow = low;
    if (high > m_vsDirtyHigh) m_vsDirtyHigh = high;
  }
  return D3D_OK;
}

HRESULT Device::GetVertexShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) {
  if (!pConstantData || Register >= DWORD(kVertexShaderConstants) ||
      ConstantCount > DWORD(kVertexShaderConstants) - Register)
    return D3DERR_INVALIDCALL;
  // Read from the device's own copy, so values not yet handed to GL are returned too. A count of 0
  // copies nothing and succeeds.
  std::memcpy(pConstantData, m_vsConstants[Register], 16 * size_t(ConstantCount));
  return D3D_OK;
}

HRESULT Device::SetPixelShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) {
  if (!pConstantData || Register >= DWORD(kPixelShaderConstants) ||
      ConstantCount > DWORD(kPixelShaderConstants) - Register)
    return D3DERR_INVALIDCALL;
  if (ConstantCount == 0) return D3D_OK;
  std::memcpy(m_psConstants[Register], pConstantData, 16 * size_t(ConstantCount));
  // One flag covers all pixel constants; there is no range and no comparison with the old values
  // as on the vertex side.
  m_psDirty = true;
  return D3D_OK;
}

HRESULT Device::GetPixelShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) {
  if (!pConstantData || Register >= DWORD(kPixelShaderConstants) ||
      ConstantCount > DWORD(kPixelShaderConstants) - Register)
    return D3DERR_INVALIDCALL;
  // The constants a pixel shader defines are stored in this same array when it is selected, so
  // they are what is read back here until overwritten.
  std::memcpy(pConstantData, m_psConstants[Register], 16 * size_t(ConstantCount));
  return D3D_OK;
}

}  // namespace d3dgl
