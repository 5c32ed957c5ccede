// Vertex lighting by the sun and up to four local lights, each faded to nothing at its
// range (the ranges are per axis: the offset is scaled by the inverse ranges).
// Plain vertex: v0 position, v1 normal, v2 uv.
#include "dot3.vsh"
void main() {
  vec4 p = vec4(v0.xyz, 1.0);
  oPos = ClipPos(p);
  vec3 n = SafeNormalize(WorldDir(v1.xyz));
  vec3 pw = WorldPos(p);
  vec3 s = clamp(dot(n, c[21].xyz), 0.0, 1.0) * c[19].rgb;
  for (int k = 0; k < 4; ++k) {
    vec3 d = (c[42 + k].xyz - pw) * c[46 + k].xyz;
    float a = 1.0 - clamp(dot(d, d), 0.0, 1.0);
    s += clamp(dot(n, SafeNormalize(d)) * a, 0.0, 1.0) * c[38 + k].rgb;
  }
  oD0 = vec4(s * c[36].rgb + c[35].rgb, c[36].w);
  oT0 = v2;
  oT1 = v2;
  oT2 = v2;
  oT3 = v2;
  oFog = Fog(dot(p, c[8]));
}
