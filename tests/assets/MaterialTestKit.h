// Helpers of the material tests: a RenderD3D whose device capabilities a test may fix, stage
// records written as text, and shader handle pointers named after their shaders.
#pragma once

#include <string>

#include "Shaders/ZRN_ShaderSources.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_RenderD3D.h"

namespace mattest {

// A renderer whose HasDeviceCap answers from a fixed set of bits when `caps` is 0 or more
// (cards no capability level describes, such as ADDSIGNED without MULTIPLYADD), else from
// the device as RenderD3D does.
class CapsRender : public RenderD3D {
public:
  int caps = -1;
  bool HasDeviceCap(int mask) override { return caps < 0 ? RenderD3D::HasDeviceCap(mask) : (caps & mask) != 0; }
};

// The World's renderer between tests and in tests that need one without drawing: the World
// must never keep a test's local.
inline CapsRender& WorldRender()
{
  static CapsRender* render = new CapsRender();
  return *render;
}

inline const char* OpName(DWORD op)
{
  switch (op) {
  case 0: return "0";
  case D3DTOP_DISABLE: return "DISABLE";
  case D3DTOP_SELECTARG1: return "SELECTARG1";
  case D3DTOP_MODULATE: return "MODULATE";
  case D3DTOP_MODULATE2X: return "MODULATE2X";
  case D3DTOP_ADD: return "ADD";
  case D3DTOP_SUBTRACT: return "SUBTRACT";
  case D3DTOP_DOTPRODUCT3: return "DOTPRODUCT3";
  case D3DTOP_MULTIPLYADD: return "MULTIPLYADD";
  case D3DTOP_LERP: return "LERP";
  default: return "?";
  }
}

inline const char* ArgName(DWORD arg)
{
  switch (arg) {
  case D3DTA_DIFFUSE: return "DIFFUSE";
  case D3DTA_CURRENT: return "CURRENT";
  case D3DTA_TEXTURE: return "TEXTURE";
  case D3DTA_TFACTOR: return "TFACTOR";
  case D3DTA_TEMP: return "TEMP";
  default: return "?";
  }
}

// "OP(arg1,arg2;arg0)" with as many arguments as the operation reads.
inline std::string Operation(DWORD op, DWORD arg0, DWORD arg1, DWORD arg2)
{
  std::string s = OpName(op);
  if (op == 0 || op == D3DTOP_DISABLE)
    return s;
  s += "(";
  s += ArgName(arg1);
  if (op != D3DTOP_SELECTARG1) {
    s += ",";
    s += ArgName(arg2);
  }
  if (op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP) {
    s += ";";
    s += ArgName(arg0);
  }
  return s + ")";
}

// "colour / alpha -> result @slot", e.g. "MODULATE(TEXTURE,DIFFUSE)/DISABLE->CURRENT@0".
inline std::string StageText(const MaterialD3D::STAGE& s)
{
  std::string r = s.resultArg == D3DTA_CURRENT ? "CURRENT" : s.resultArg == D3DTA_TEMP ? "TEMP" : "0";
  return Operation(s.colorOp, s.colorArg0, s.colorArg1, s.colorArg2) + "/" +
         Operation(s.alphaOp, s.alphaArg0, s.alphaArg1, s.alphaArg2) + "->" + r + "@" + std::to_string(s.slot);
}

// The shader a handle pointer of a pass names ("" for none, "?" outside the table).
inline std::string VertexShaderName(RenderD3D& render, const DWORD* handle)
{
  if (!handle)
    return "";
  const long i = long(handle - render.GetVShaderHandle(0));
  return i >= 0 && i < kNumVertexShaderSources ? g_VertexShaderNames[i] : "?";
}

inline std::string PixelShaderName(RenderD3D& render, const DWORD* handle)
{
  if (!handle)
    return "";
  const long i = long(handle - render.GetPShaderHandle(0));
  return i >= 0 && i < kNumPixelShaderSources ? g_PixelShaderNames[i] : "?";
}

} // namespace mattest
