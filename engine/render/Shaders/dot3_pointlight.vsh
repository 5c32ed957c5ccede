// Per-pixel diffuse and specular of one local light (c22, c56, c19): the light vector and
// the half vector in tangent space for the normalizer cube maps of stages 2 and 3, and the
// light times material colours faded by the attenuation 1 - |d|^2 and a sharpened N.L.
// Basis vertex: v0 position, v1 normal, v3 uv, v4 tangent, v5 binormal.
#include "dot3.vsh"
void main() {
  vec4 p = vec4(v0.xyz, 1.0);
  oPos = ClipPos(p);
  vec3 pw = WorldPos(p);
  vec3 t = WorldDir(v4.xyz), b = WorldDir(v5.xyz), n = WorldDir(v1.xyz);
  vec3 toLight = c[22].xyz - pw;
  vec3 lw = SafeNormalize(toLight);
  vec3 d = toLight * c[56].xyz;
  float a = 1.0 - dot(d, d);
  float s = clamp(dot(lw, n) * c[55].x, 0.0, 1.0);
  float k = clamp(a * s, 0.0, 1.0);
  oT2 = vec4(dot(t, lw), dot(b, lw), dot(n, lw), 1.0);
  vec3 e = SafeNormalize(c[53].xyz - pw);
  oT3 = vec4(e + lw, 1.0);
  oT0 = v3;
  oT1 = v3;
  oD0 = c[19] * c[36] * k;
  oD1 = c[19] * c[54] * k;
  oFog = Fog(dot(p, c[8]));
}
