// Shared by the engine's vertex shaders: the register map of the renderer and the terms
// several shaders compute. Positions are row vectors with w = 1; a matrix held in four
// constant registers is applied by dotting with each of them.
//
//   c0 zero, c1 one, c2-c5 transposed world x view x projection, c6-c9 transposed
//   world x view (c8: view-space depth), c13-c16 transposed world, c18 one half,
//   c19 light colour of the pass, c21 direction towards the sun, c22 position of the local
//   light of the pass, c23.w bump scale, c24-c25 caustic projection, c28-c29 shadow
//   projection, c34 tween factor, c35 material ambient plus emissive, c36 material diffuse,
//   c38-c41 local light colours, c42-c45 their world positions, c46-c49 their inverse
//   ranges, c50.x minus the fog density, c53 camera position, c54 material specular,
//   c55.x specular sharpening, c56 inverse range of the local light of the pass,
//   c64 (0.25, 0.5, 1, -1).

vec4 ClipPos(vec4 p) { return vec4(dot(p, c[2]), dot(p, c[3]), dot(p, c[4]), dot(p, c[5])); }
vec4 ViewPos(vec4 p) { return vec4(dot(p, c[6]), dot(p, c[7]), dot(p, c[8]), dot(p, c[9])); }
vec3 WorldPos(vec4 p) { return vec3(dot(p, c[13]), dot(p, c[14]), dot(p, c[15])); }
vec3 WorldDir(vec3 d) { return vec3(dot(d, c[13].xyz), dot(d, c[14].xyz), dot(d, c[15].xyz)); }

// Tween of two position frames by c34.
vec4 TweenPos(vec4 a, vec4 b) { return vec4(a.xyz + (b.xyz - a.xyz) * c[34].x, 1.0); }

// Exponential fog of a view-space depth: 1 / 2^(-density x z), 1 in front of the camera
// plane (view space looks down -z) fading towards 0 far away.
float Fog(float z) { return 1.0 / exp2(c[50].x * z); }

// A unit vector, or zero for a zero vector.
vec3 SafeNormalize(vec3 v) {
  float len2 = dot(v, v);
  return len2 > 0.0 ? v * inversesqrt(len2) : vec3(0.0);
}

// Projections of the view-space position into the caustic and the shadow textures.
vec4 CausticCoords(vec4 pv) { return vec4(dot(pv, c[24]), dot(pv, c[25]), 1.0, 1.0); }
vec4 ShadowCoords(vec4 pv) { return vec4(dot(pv, c[28]), dot(pv, c[29]), 1.0, 1.0); }

// The sun in tangent space, packed into a colour for a DOT3 stage: tangent and binormal
// scaled by the bump scale, normalised, mapped from -1..1 to 0..1.
vec4 BumpSunColor(vec3 normal, vec3 tangent, vec3 binormal) {
  vec3 t = WorldDir(tangent) * c[23].w;
  vec3 b = WorldDir(binormal) * c[23].w;
  vec3 n = WorldDir(normal);
  vec3 l = SafeNormalize(vec3(dot(t, c[21].xyz), dot(b, c[21].xyz), dot(n, c[21].xyz)));
  return vec4((l + 1.0) * 0.5, 1.0);
}

// Sun-lit vertex colour: clamped N.L times light and material diffuse, plus the material's
// ambient term; alpha from the material.
vec4 SunLitColor(vec3 normal) {
  vec3 n = SafeNormalize(WorldDir(normal));
  float d = clamp(dot(n, c[21].xyz), 0.0, 1.0);
  return vec4(d * (c[19].rgb * c[36].rgb) + c[35].rgb, c[36].w);
}
