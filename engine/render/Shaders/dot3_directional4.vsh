// Per-pixel sun diffuse and specular (with BumpDiffSpec): the sun vector in tangent space
// and the half vector for the normalizer cube maps of stages 2 and 3; light times material
// colours in the two vertex colours.
// Basis vertex: v0 position, v1 normal, v3 uv, v4 tangent, v5 binormal.
#include "dot3.vsh"
void main() {
  vec4 p = vec4(v0.xyz, 1.0);
  oPos = ClipPos(p);
  vec3 t = WorldDir(v4.xyz), b = WorldDir(v5.xyz), n = WorldDir(v1.xyz);
  oT2 = vec4(dot(t, c[21].xyz), dot(b, c[21].xyz), dot(n, c[21].xyz), 1.0);
  vec3 e = SafeNormalize(WorldPos(p) - c[53].xyz);
  oT3 = vec4(e + c[21].xyz, 1.0);
  oT0 = v3;
  oT1 = v3;
  oD0 = c[19] * c[36];
  oD1 = c[19] * c[54];
  oFog = Fog(dot(p, c[8]));
}
