// Camera-facing quads of the quad batch: the corner offset is added in view space and the
// projection (transposed, in c38-c41) applied after it.
// Quad vertex: v0 position, v1 corner offset, v2 uv, v3 colour.
#include "dot3.vsh"
void main() {
  vec4 q = ViewPos(vec4(v0.xyz, 1.0));
  q.xy += v1.xy;
  oPos = vec4(dot(q, c[38]), dot(q, c[39]), dot(q, c[40]), dot(q, c[41]));
  oD0 = v3;
  oT0 = v2;
  oFog = Fog(q.z);
}
