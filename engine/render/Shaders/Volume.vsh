// Fog volume depth: colour c32, alpha growing with the distance in front of the far depth
// c33.x, scaled by c33.y; no fog.
// Coloured position vertex: v0 position, v1 colour.
#include "dot3.vsh"
void main() {
  vec4 p = vec4(v0.xyz, 1.0);
  oPos = ClipPos(p);
  oD0 = vec4(c[32].rgb, (c[33].x - dot(p, c[8])) * c[33].y);
}
