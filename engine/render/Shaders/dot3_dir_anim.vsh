// dot3_directional for morph-animated models: the position tweened between v6 and v7.
// Tweened basis vertex: v0 position, v1 normal, v3 uv, v4 tangent, v5 binormal; v6, v7 frames.
#include "dot3.vsh"
void main() {
  vec4 p = TweenPos(v6, v7);
  oPos = ClipPos(p);
  oD0 = BumpSunColor(v1.xyz, v4.xyz, v5.xyz);
  oT0 = v3;
  oT1 = v3;
  oFog = Fog(dot(p, c[8]));
}
