// Caustic light pass of static models: the caustic projection on stage 0 and the
// unclamped sun term (normal not renormalised) as the colour.
// Plain vertex: v0 position, v1 normal, v2 uv.
#include "dot3.vsh"
void main() {
  vec4 p = vec4(v0.xyz, 1.0);
  oPos = ClipPos(p);
  oT0 = CausticCoords(ViewPos(p));
  oD0 = vec4(dot(WorldDir(v1.xyz), c[21].xyz) * c[19].rgb, 1.0);
  oT1 = v2;
  oT2 = v2;
  oT3 = v2;
  oFog = Fog(dot(p, c[8]));
}
