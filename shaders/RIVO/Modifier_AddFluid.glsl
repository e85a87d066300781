// Adds liquid of one fluid under the modifier's footprint and mixes its colour, material values
// and foam/custom values into the column by volume. Four targets: C, D, E, F.
// Passes: 0 everywhere, 1 clip (surface inside the height range), 2 inverse clip (outside it),
// 3 below (the surface is not lifted above the range's top). docs/fluid-modifiers.md.
#pragma include "RIVO/ModifierCommon"
uniform vec4 _ModifierRGBA;
uniform vec4 _ModifierESMV;
uniform vec4 _ModifierF123;
uniform highp sampler2D _RivoDataD;
uniform highp sampler2D _RivoDataE;
uniform highp sampler2D _RivoDataF;

#ifdef FRAGMENT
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

  float y = rangeHeight(ground + depth);
  float sigma = rangeScale();
  float added = max(0.0, amount());
  if (restriction == CLIP && !inRange(y)) added = 0.0;
  if (restriction == CLIP_INVERSE && inRange(y)) added = 0.0;
  if (restriction == BELOW && sigma > 0.0) added = clamp((1.0 - y) / sigma, 0.0, added);

  float total = depth + added;
  if (added > 0.0 && total > 1e-9) {
    float keep = depth / total;
    float share = added / total;
    color = color * keep + _ModifierRGBA * share;
    material = material * keep + _ModifierESMV * share;
    foam = foam * keep + _ModifierF123 * share;
  }
  o_depth = vec4(total, 0.0, 0.0, 0.0);
  o_color = color;
  o_material = material;
  o_foam = foam;
}
#endif

// Every pass's vertex stage is ModifierCommon's footprint.
#pragma pass AddFluid
#pragma stage vertex
#pragma stage fragment
void main() { addFluid(EVERYWHERE); }

#pragma pass AddFluidClip
#pragma stage vertex
#pragma stage fragment
void main() { addFluid(CLIP); }

#pragma pass AddFluidClipInv
#pragma stage vertex
#pragma stage fragment
void main() { addFluid(CLIP_INVERSE); }

#pragma pass AddFluidBelow
#pragma stage vertex
#pragma stage fragment
void main() { addFluid(BELOW); }
