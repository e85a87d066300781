// Point read-back: values of the liquid at the fractional grid position _ReaderPixel,
// interpolated bilinearly between the four surrounding columns, one texel each:
//   0: velocity x, velocity z (world units / s), ground height, wet height (world)
//   1: surface normal x, y, z (world), liquid depth
//   2: colour rgba            3: emission, smoothness, metallic, viscosity
//   4: foam, custom 1, custom 2, custom 3
// Passes 0..4 each write one of them into the texel _ReaderBufferPixel of a _ReaderBufferSize
// buffer (drawn with the full-screen quad). Pass 5 (Point) writes all five in one draw of
// points: point k (a_uv0.x) below _ReaderTexelCount holds value k in buffer texel
// _ReaderFirstTexel + k (row-major, wrapping rows); spare points of a larger mesh land outside.
// So a request costs one draw of one program (a program switch between draws flushes the
// queued work on some drivers), and the values are worked out in the vertex stage, once per
// texel, where a fragment pass would shade whole pixel blocks around each scattered texel.
// Pass 6 (Copy) copies the texels under the viewport from _MainTex.
#pragma include "RIVO/ReaderCommon"
uniform float _ReaderStepLength;
uniform vec4 _ReaderMaskF;      // channels texture F holds (its format may have fewer than four)
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataB;
uniform highp sampler2D _RivoDataC;
uniform highp sampler2D _RivoDataD;
uniform highp sampler2D _RivoDataE;
uniform highp sampler2D _RivoDataF;
uniform vec4 _RivoCountXZ;
uniform mat4 _RivoMatrix;

ivec2 clampColumn(ivec2 q) { return clamp(q, ivec2(0), ivec2(_RivoCountXZ.xy) - 1); }

// Data textures are not filterable at 32 bits on every device: interpolate by hand.
vec4 bilinear(highp sampler2D t, vec2 p) {
  vec2 base = floor(p);
  vec2 f = p - base;
  ivec2 q = ivec2(base);
  vec4 a = texelFetch(t, clampColumn(q), 0);
  vec4 b = texelFetch(t, clampColumn(q + ivec2(1, 0)), 0);
  vec4 c = texelFetch(t, clampColumn(q + ivec2(0, 1)), 0);
  vec4 d = texelFetch(t, clampColumn(q + ivec2(1, 1)), 0);
  return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

vec2 gridPosition() { return clamp(_ReaderPixel.xy, vec2(0.0), _RivoCountXZ.xy - 1.0); }

float surfaceAt(vec2 p) { return bilinear(_RivoDataA, p).r + bilinear(_RivoDataC, p).r; }

// World direction of one column step along the grid's x (i) and z (j) axes.
vec3 stepI() { return (inverse(_RivoMatrix) * vec4(1.0, 0.0, 0.0, 0.0)).xyz; }
vec3 stepJ() { return (inverse(_RivoMatrix) * vec4(0.0, 1.0, 0.0, 0.0)).xyz; }

// Net depth per step crossing the column's faces along i and j (the mean of its two faces),
// from the outflows (+x, -x, +z, -z) of the column and its neighbours.
vec2 discharge(ivec2 q) {
  ivec2 n = ivec2(_RivoCountXZ.xy);
  vec4 f = texelFetch(_RivoDataB, q, 0);
  vec4 l = q.x > 0 ? texelFetch(_RivoDataB, q - ivec2(1, 0), 0) : vec4(0.0);
  vec4 r = q.x + 1 < n.x ? texelFetch(_RivoDataB, q + ivec2(1, 0), 0) : vec4(0.0);
  vec4 b = q.y > 0 ? texelFetch(_RivoDataB, q - ivec2(0, 1), 0) : vec4(0.0);
  vec4 t = q.y + 1 < n.y ? texelFetch(_RivoDataB, q + ivec2(0, 1), 0) : vec4(0.0);
  float qi = 0.5 * ((f.x - r.y) + (l.x - f.y));
  float qj = 0.5 * ((f.z - t.w) + (b.z - f.w));
  return vec2(qi, qj);
}

vec4 pass0() {
  vec2 p = gridPosition();
  vec2 base = floor(p);
  vec2 fr = p - base;
  ivec2 q = ivec2(base);
  vec2 d00 = discharge(clampColumn(q));
  vec2 d10 = discharge(clampColumn(q + ivec2(1, 0)));
  vec2 d01 = discharge(clampColumn(q + ivec2(0, 1)));
  vec2 d11 = discharge(clampColumn(q + ivec2(1, 1)));
  vec2 flow = mix(mix(d00, d10, fr.x), mix(d01, d11, fr.x), fr.y);
  float depth = bilinear(_RivoDataC, p).r;
  // Columns per second; a film thinner than a millimetre has no meaningful speed.
  vec2 columns = depth > 0.001 ? flow / (depth * max(_ReaderStepLength, 1e-6)) : vec2(0.0);
  vec3 velocity = columns.x * stepI() + columns.y * stepJ();
  vec4 a = bilinear(_RivoDataA, p);
  return vec4(velocity.x, velocity.z, a.r, a.r + a.g);
}

vec4 pass1() {
  vec2 p = gridPosition();
  vec2 n = _RivoCountXZ.xy - 1.0;
  vec2 lo = max(p - 1.0, vec2(0.0));
  vec2 hi = min(p + 1.0, n);
  float dHi = (surfaceAt(vec2(hi.x, p.y)) - surfaceAt(vec2(lo.x, p.y))) / max(hi.x - lo.x, 1e-6);
  float dHj = (surfaceAt(vec2(p.x, hi.y)) - surfaceAt(vec2(p.x, lo.y))) / max(hi.y - lo.y, 1e-6);
  vec3 ti = stepI() + vec3(0.0, dHi, 0.0);
  vec3 tj = stepJ() + vec3(0.0, dHj, 0.0);
  vec3 normal = normalize(cross(tj, ti));
  if (normal.y < 0.0) normal = -normal;
  return vec4(normal, bilinear(_RivoDataC, p).r);
}

vec4 pass2() { return bilinear(_RivoDataD, gridPosition()); }
vec4 pass3() { return bilinear(_RivoDataE, gridPosition()); }
vec4 pass4() { return bilinear(_RivoDataF, gridPosition()) * _ReaderMaskF; }

vec4 valueOf(int k) {
  if (k == 0) return pass0();
  if (k == 1) return pass1();
  if (k == 2) return pass2();
  if (k == 3) return pass3();
  return pass4();
}


#pragma zwrite off
#pragma ztest always
#pragma blend off
#pragma cull off

#pragma pass Motion
#pragma stage vertex
void main() { placeTexel(); }
#pragma stage fragment
void main() { o_value = pass0(); }

#pragma pass Normal
#pragma stage vertex
void main() { placeTexel(); }
#pragma stage fragment
void main() { o_value = pass1(); }

#pragma pass Color
#pragma stage vertex
void main() { placeTexel(); }
#pragma stage fragment
void main() { o_value = pass2(); }

#pragma pass Material
#pragma stage vertex
void main() { placeTexel(); }
#pragma stage fragment
void main() { o_value = pass3(); }

#pragma pass Foam
#pragma stage vertex
void main() { placeTexel(); }
#pragma stage fragment
void main() { o_value = pass4(); }

#pragma pass Point
#pragma stage vertex
void main() {
  int k = int(a_uv0.x);
  v_value = vec4(0.0);
  if (placePoint(k)) v_value = valueOf(k);
}
#pragma stage fragment
void main() { o_value = v_value; }

#pragma pass Copy
#pragma stage vertex
void main() { gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }
#pragma stage fragment
uniform highp sampler2D _MainTex;
void main() { o_value = texelFetch(_MainTex, ivec2(gl_FragCoord.xy), 0); }
