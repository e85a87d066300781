// Adds foam (F.r) under the modifier's footprint; custom channels stay. Passes: 0 adds the
// amount, 1 raises foam to at least the amount ("max"), 2 and 3 the same where the surface lies
// inside the height range. Foam stays within 0 .. 1.
#pragma include "RIVO/ModifierCommon"
uniform highp sampler2D _RivoDataF;

#ifdef FRAGMENT
out vec4 o_foam;

void addFoam(bool atLeast, bool ranged) {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 foam = texelFetch(_RivoDataF, p, 0);
  if (!ranged || surfaceInRange(p)) {
    float a = amount();
    foam.r = atLeast ? max(foam.r, clamp(a, 0.0, 1.0)) : clamp(foam.r + a, 0.0, 1.0);
  }
  o_foam = foam;
}
#endif

// Every pass's vertex stage is ModifierCommon's footprint.
#pragma pass AddFoam
#pragma stage vertex
#pragma stage fragment
void main() { addFoam(false, false); }

#pragma pass AddFoamMax
#pragma stage vertex
#pragma stage fragment
void main() { addFoam(true, false); }

#pragma pass RangeAddFoam
#pragma stage vertex
#pragma stage fragment
void main() { addFoam(false, true); }

#pragma pass RangeAddFoamMax
#pragma stage vertex
#pragma stage fragment
void main() { addFoam(true, true); }
