// Bump pass with the caustic projection on stage 1 and the sun shadow map on stage 2.
// Basis vertex: v0 position, v1 normal, v3 uv, v4 tangent, v5 binormal.
#include "dot3.vsh"
void main() {
  vec4 p = vec4(v0.xyz, 1.0);
  oPos = ClipPos(p);
  oD0 = BumpSunColor(v1.xyz, v4.xyz, v5.xyz);
  vec4 pv = ViewPos(p);
  oT1 = CausticCoords(pv);
  oT2 = ShadowCoords(pv);
  oT0 = v3;
  oT3 = v3;
  oFog = Fog(dot(p, c[8]));
}
