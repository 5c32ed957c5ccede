// dot3_directional_caustics for morph-animated models.
// Tweened basis vertex: v0 position, v1 normal, v3 uv, v4 tangent, v5 binormal; v6, v7 frames.
#include "dot3.vsh"
void main() {
  vec4 p = TweenPos(v6, v7);
  oPos = ClipPos(p);
  oD0 = BumpSunColor(v1.xyz, v4.xyz, v5.xyz);
  oT1 = CausticCoords(ViewPos(p));
  oT0 = v3;
  oT2 = v3;
  oT3 = v3;
  oFog = Fog(dot(p, c[8]));
}
