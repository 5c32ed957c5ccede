// Point-light attenuation coordinates: the light offset scaled by the inverse ranges and
// mapped to 0..1, xy on stage 0 and z on stage 1, for two 2D attenuation lookups.
// Basis vertex: v0 position.
#include "dot3.vsh"
void main() {
  vec4 p = vec4(v0.xyz, 1.0);
  oPos = ClipPos(p);
  vec3 d = (c[22].xyz - WorldPos(p)) * c[56].xyz * 0.5 + 0.5;
  oT0 = vec4(d.x, d.y, 0.0, 1.0);
  oT1 = vec4(d.z, 0.5, 0.0, 1.0);
  oFog = Fog(dot(p, c[8]));
}
