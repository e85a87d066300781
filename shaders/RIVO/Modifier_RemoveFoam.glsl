// Removes foam (F.r) under the modifier's footprint: clamp(foam - amount, 0, 1); custom
// channels stay. Passes: 0 everywhere, 1 where the surface lies inside the height range.
#pragma include "RIVO/ModifierCommon"
uniform highp sampler2D _RivoDataF;

#ifdef FRAGMENT
out vec4 o_foam;

void removeFoam(bool ranged) {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 foam = texelFetch(_RivoDataF, p, 0);
  if (!ranged || surfaceInRange(p)) foam.r = clamp(foam.r - amount(), 0.0, 1.0);
  o_foam = foam;
}
#endif

// Every pass's vertex stage is ModifierCommon's footprint.
#pragma pass RemoveFoam
#pragma stage vertex
#pragma stage fragment
void main() { removeFoam(false); }

#pragma pass RangeRemoveFoam
#pragma stage vertex
#pragma stage fragment
void main() { removeFoam(true); }
