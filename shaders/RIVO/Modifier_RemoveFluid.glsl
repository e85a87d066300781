// Removes liquid under the modifier's footprint (target C only; colour and material stay).
// Passes: 0 everywhere, 1 clip (surface inside the height range), 2 above (only liquid above the
// range's bottom goes), 3 above and clip. docs/fluid-modifiers.md.
#pragma include "RIVO/ModifierCommon"

#ifdef FRAGMENT
out vec4 o_depth;

void removeFluid(bool clip, bool above) {
  ivec2 p = ivec2(gl_FragCoord.xy);
  float depth = texelFetch(_RivoDataC, p, 0).r;
  float y = rangeHeight(texelFetch(_RivoDataA, p, 0).r + depth);
  float sigma = rangeScale();
  float take = max(0.0, amount());
  if (clip && !inRange(y)) take = 0.0;
  if (above && sigma > 0.0) take = clamp((y + 1.0) / sigma, 0.0, take);
  o_depth = vec4(depth - min(take, depth), 0.0, 0.0, 0.0);
}
#endif

// Every pass's vertex stage is ModifierCommon's footprint.
#pragma pass RemoveFluid
#pragma stage vertex
#pragma stage fragment
void main() { removeFluid(false, false); }

#pragma pass RemoveFluidClip
#pragma stage vertex
#pragma stage fragment
void main() { removeFluid(true, false); }

#pragma pass RemoveFluidAbove
#pragma stage vertex
#pragma stage fragment
void main() { removeFluid(false, true); }

#pragma pass RemoveFluidAboveClip
#pragma stage vertex
#pragma stage fragment
void main() { removeFluid(true, true); }
