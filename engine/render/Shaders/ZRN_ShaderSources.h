#pragma once
// The engine's shader sources (GLSL for the Direct3D layer's register contract), embedded
// into the library at build time, in the order of the renderer's shader handle table.

enum { kNumVertexShaderSources = 22, kNumPixelShaderSources = 6 };

extern const char* const g_VertexShaderSources[kNumVertexShaderSources];
extern const char* const g_VertexShaderNames[kNumVertexShaderSources];
extern const char* const g_PixelShaderSources[kNumPixelShaderSources];
extern const char* const g_PixelShaderNames[kNumPixelShaderSources];
