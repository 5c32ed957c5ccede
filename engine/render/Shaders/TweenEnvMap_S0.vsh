// TweenBasic with a sphere-mapped view-space reflection on stage 0.
// Tweened plain vertex: v0 position, v1 normal, v2 uv; v3, v4 position frames.
#include "dot3.vsh"
void main() {
  vec4 p = TweenPos(v3, v4);
  oPos = ClipPos(p);
  oD0 = SunLitColor(v1.xyz);
  vec4 pv = ViewPos(p);
  vec3 nv = vec3(dot(v1.xyz, c[6].xyz), dot(v1.xyz, c[7].xyz), dot(v1.xyz, c[8].xyz));
  vec3 e = SafeNormalize(-pv.xyz);
  vec3 r = 2.0 * dot(nv, e) * nv - e;
  vec4 env = vec4(r.xy * 0.5 + 0.5, c[64].z, c[64].z);
  oT0 = v2;
  oT1 = v2;
  oT2 = v2;
  oT3 = v2;
  oT0 = env;
  oFog = Fog(pv.z);
}
