// TweenBasic with the caustic projection on stage 0.
// Tweened plain vertex: v0 position, v1 normal, v2 uv; v3, v4 position frames.
#include "dot3.vsh"
void main() {
  vec4 p = TweenPos(v3, v4);
  oPos = ClipPos(p);
  oD0 = SunLitColor(v1.xyz);
  oT0 = CausticCoords(ViewPos(p));
  oT1 = v2;
  oT2 = v2;
  oT3 = v2;
  oFog = Fog(dot(p, c[8]));
}
