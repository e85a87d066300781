// Adds liquid of one fluid under the modifier's footprint and mixes its colour, material values
// and foam/custom values into the column by volume. Four targets: C, D, E, F.
// Passes: 0 everywhere, 1 clip (surface inside the height range), 2 inverse clip (outside it),
// 3 below (the surface is not lifted above the range's top). docs/fluid-modifiers.md.
uniform mat4 _ModifierMatrix;
uniform mat4 _ModifierInverse;
uniform mat4 _RivoMatrix;
uniform vec4 _RivoCountXZ;
uniform float _ModifierStrength;
uniform vec4 _ModifierChannel;
uniform highp sampler2D _ModifierShape;
uniform vec4 _ModifierRGBA;
uniform vec4 _ModifierESMV;
uniform vec4 _ModifierF123;
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataC;
uniform highp sampler2D _RivoDataD;
uniform highp sampler2D _RivoDataE;
uniform highp sampler2D _RivoDataF;

#ifdef VERTEX
layout(location = 4) in vec4 a_uv0;
out vec2 v_square;
out vec3 v_world;
// The unit square onto the footprint: world by _ModifierMatrix, grid pixels by _RivoMatrix,
// where pixel (i, j) is the centre of texel (i, j).
void footprint() {
  v_square = a_uv0.xy;
  v_world = (_ModifierMatrix * vec4(a_uv0.x, 0.0, a_uv0.y, 1.0)).xyz;
  vec2 pixel = (_RivoMatrix * vec4(v_world, 1.0)).xy;
  gl_Position = vec4((pixel + 0.5) / _RivoCountXZ.xy * 2.0 - 1.0, 0.0, 1.0);
}
#else
in vec2 v_square;
in vec3 v_world;
layout(location = 0) out vec4 o_depth;
layout(location = 1) out vec4 o_color;
layout(location = 2) out vec4 o_material;
layout(location = 3) out vec4 o_foam;

const int EVERYWHERE = 0;
const int CLIP = 1;
const int CLIP_INVERSE = 2;
const int BELOW = 3;

void addFluid(int restriction) {
  ivec2 p = ivec2(gl_FragCoord.xy);
  float ground = texelFetch(_RivoDataA, p, 0).r;
  float depth = texelFetch(_RivoDataC, p, 0).r;
  vec4 color = texelFetch(_RivoDataD, p, 0);
  vec4 material = texelFetch(_RivoDataE, p, 0);
  vec4 foam = texelFetch(_RivoDataF, p, 0);

  float surface = ground + depth;
  float y = (_ModifierInverse * vec4(v_world.x, surface, v_world.z, 1.0)).y;
  float sigma = _ModifierInverse[1].y;
  bool inside = y >= -1.0 && y <= 1.0;
  float amount = max(0.0, _ModifierStrength * dot(texture(_ModifierShape, v_square), _ModifierChannel));
  if (restriction == CLIP && !inside) amount = 0.0;
  if (restriction == CLIP_INVERSE && inside) amount = 0.0;
  if (restriction == BELOW && sigma > 0.0) amount = clamp((1.0 - y) / sigma, 0.0, amount);

  float total = depth + amount;
  if (amount > 0.0 && total > 1e-9) {
    float keep = depth / total;
    float add = amount / total;
    color = color * keep + _ModifierRGBA * add;
    material = material * keep + _ModifierESMV * add;
    foam = foam * keep + _ModifierF123 * add;
  }
  o_depth = vec4(total, 0.0, 0.0, 0.0);
  o_color = color;
  o_material = material;
  o_foam = foam;
}
#endif

#pragma pass AddFluid
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { addFluid(EVERYWHERE); }

#pragma pass AddFluidClip
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { addFluid(CLIP); }

#pragma pass AddFluidClipInv
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { addFluid(CLIP_INVERSE); }

#pragma pass AddFluidBelow
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { addFluid(BELOW); }
