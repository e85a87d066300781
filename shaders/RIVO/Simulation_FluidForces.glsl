// Forces: new outflows (texture B: towards +x, -x, +z, -z) from the surface heights of each
// column and its four neighbours. The equations, the stability bound and the variants are in
// docs/liquid-model.md; game/fluid/src/rivo_cpu_model.cpp computes the same on the CPU.
// Keywords: PHYSICS_STANDARD, PHYSICS_ALIVE, PHYSICS_INVERSEPEAKS, PHYSICS_SIMPLE, PHYSICS_OVERFLOW.
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataB;
uniform highp sampler2D _RivoDataC;
uniform highp sampler2D _RivoDataE;
uniform vec4 _RivoCountXZ;
uniform float _RivoSpeed;
uniform float _PhysicsInstability;
uniform float _PhysicsDamping;
uniform float _PhysicsSpread;
uniform float _PhysicsSpeed;

#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
void main() { gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }

#pragma stage fragment
out vec4 o_outflow;

float columnHash(ivec2 p) {
  uint x = uint(p.x) * 73856093u ^ uint(p.y) * 19349663u;
  x ^= x >> 16u;
  x *= 0x7feb352du;
  x ^= x >> 15u;
  x *= 0x846ca68bu;
  x ^= x >> 16u;
  return float(x >> 8u) / 16777216.0 * 2.0 - 1.0;
}

float surfaceAt(ivec2 p) { return texelFetch(_RivoDataA, p, 0).r + texelFetch(_RivoDataC, p, 0).r; }

void main() {
  ivec2 count = ivec2(_RivoCountXZ.xy);
  ivec2 p = ivec2(gl_FragCoord.xy);
  float ground = texelFetch(_RivoDataA, p, 0).r;
  float d = texelFetch(_RivoDataC, p, 0).r;
  float h = ground + d;

  // Neighbours +x, -x, +z, -z; one outside the grid is a wall, or with PHYSICS_OVERFLOW an
  // open edge at the column's own ground.
  bvec4 inside = bvec4(p.x + 1 < count.x, p.x > 0, p.y + 1 < count.y, p.y > 0);
  vec4 hn = vec4(ground);
  if (inside.x) hn.x = surfaceAt(p + ivec2(1, 0));
  if (inside.y) hn.y = surfaceAt(p - ivec2(1, 0));
  if (inside.z) hn.z = surfaceAt(p + ivec2(0, 1));
  if (inside.w) hn.w = surfaceAt(p - ivec2(0, 1));
#ifdef PHYSICS_OVERFLOW
  bvec4 has = bvec4(true);
#else
  bvec4 has = inside;
#endif

  float k = clamp(0.01 * _PhysicsSpread * _PhysicsSpeed * _RivoSpeed, 0.0, 0.25);
  float damping = _PhysicsDamping;
#ifdef PHYSICS_ALIVE
  damping *= 1.0 - clamp(_PhysicsInstability, 0.0, 1.0);
  k = clamp(k * (1.0 + _PhysicsInstability * columnHash(p)), 0.0, 0.25);
#endif
  float a = 1.0 - clamp(damping, 0.0, 1.0);
#ifdef PHYSICS_SIMPLE
  a = 0.0;
#endif
#ifdef PHYSICS_INVERSEPEAKS
  bool peak = true;
  for (int n = 0; n < 4; ++n) {
    if (has[n] && !(h > hn[n])) peak = false;
  }
  if (peak) a = 0.0;
#endif

  float keep = 1.0 - clamp(texelFetch(_RivoDataE, p, 0).a, 0.0, 1.0);
  vec4 previous = texelFetch(_RivoDataB, p, 0);
  vec4 f = vec4(0.0);
  for (int n = 0; n < 4; ++n) {
    if (has[n]) f[n] = keep * max(0.0, a * previous[n] + k * (h - hn[n]));
  }
  float sum = ((f.x + f.y) + f.z) + f.w;
  if (sum > d) f *= d / sum;
  o_outflow = f;
}
