// Transport: moves depth by the outflows of texture B and carries colour, material values and
// foam with it, weighted by volume; then clears foam. Writes four targets: C, D, E, F.
// docs/liquid-model.md gives the equations; game/fluid/src/rivo_cpu_model.cpp the CPU twin.
// Keyword: PHYSICS_OVERFLOW (borders are open instead of walls).
uniform highp sampler2D _RivoDataB;
uniform highp sampler2D _RivoDataC;
uniform highp sampler2D _RivoDataD;
uniform highp sampler2D _RivoDataE;
uniform highp sampler2D _RivoDataF;
uniform vec4 _RivoCountXZ;
uniform float _RivoFoamClearRate;

#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
void main() { gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }

#pragma stage fragment
layout(location = 0) out vec4 o_depth;
layout(location = 1) out vec4 o_color;
layout(location = 2) out vec4 o_material;
layout(location = 3) out vec4 o_foam;

// The share of its depth a column may give away, and the quantum of moved depth (2^-20).
const float KEEP = 0.9999847412109375;
const float QUANTA = 1048576.0;

ivec2 count;

// The outflow of column q as transport moves it: walls cut the outward channels, the sum
// stays below the depth, and amounts are whole quanta. A column and its neighbour evaluate
// this for the same q with the same arithmetic, so what leaves is exactly what arrives.
vec4 limitedOutflow(ivec2 q) {
  vec4 f = texelFetch(_RivoDataB, q, 0);
#ifndef PHYSICS_OVERFLOW
  if (q.x == count.x - 1) f.x = 0.0;
  if (q.x == 0) f.y = 0.0;
  if (q.y == count.y - 1) f.z = 0.0;
  if (q.y == 0) f.w = 0.0;
#endif
  precise float sum = ((f.x + f.y) + f.z) + f.w;
  precise float limit = texelFetch(_RivoDataC, q, 0).r * KEEP;
  if (sum > limit) f *= limit / sum;
  return floor(f * QUANTA) / QUANTA;
}

void main() {
  count = ivec2(_RivoCountXZ.xy);
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 pl = p - ivec2(1, 0);
  ivec2 pr = p + ivec2(1, 0);
  ivec2 pb = p - ivec2(0, 1);
  ivec2 pt = p + ivec2(0, 1);

  vec4 o = limitedOutflow(p);
  precise float d = texelFetch(_RivoDataC, p, 0).r;
  precise float stay = max(0.0, d - (((o.x + o.y) + o.z) + o.w));
  float inL = p.x > 0 ? limitedOutflow(pl).x : 0.0;
  float inR = p.x + 1 < count.x ? limitedOutflow(pr).y : 0.0;
  float inB = p.y > 0 ? limitedOutflow(pb).z : 0.0;
  float inT = p.y + 1 < count.y ? limitedOutflow(pt).w : 0.0;
  precise float depth = stay + inL + inR + inB + inT;

  ivec2 hi = count - 1;
  ivec2 ql = clamp(pl, ivec2(0), hi);
  ivec2 qr = clamp(pr, ivec2(0), hi);
  ivec2 qb = clamp(pb, ivec2(0), hi);
  ivec2 qt = clamp(pt, ivec2(0), hi);

  vec4 color = texelFetch(_RivoDataD, p, 0);
  vec4 material = texelFetch(_RivoDataE, p, 0);
  vec4 foam = texelFetch(_RivoDataF, p, 0);
  if (depth > 1e-9) {
    color = (stay * color + inL * texelFetch(_RivoDataD, ql, 0) + inR * texelFetch(_RivoDataD, qr, 0) +
             inB * texelFetch(_RivoDataD, qb, 0) + inT * texelFetch(_RivoDataD, qt, 0)) / depth;
    material = (stay * material + inL * texelFetch(_RivoDataE, ql, 0) + inR * texelFetch(_RivoDataE, qr, 0) +
                inB * texelFetch(_RivoDataE, qb, 0) + inT * texelFetch(_RivoDataE, qt, 0)) / depth;
    foam = (stay * foam + inL * texelFetch(_RivoDataF, ql, 0) + inR * texelFetch(_RivoDataF, qr, 0) +
            inB * texelFetch(_RivoDataF, qb, 0) + inT * texelFetch(_RivoDataF, qt, 0)) / depth;
  }
  foam.r = max(0.0, foam.r - _RivoFoamClearRate);

  o_depth = vec4(depth, 0.0, 0.0, 0.0);
  o_color = color;
  o_material = material;
  o_foam = foam;
}
