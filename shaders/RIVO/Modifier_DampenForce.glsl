// Damps the outflow B under the modifier's footprint: B x (1 - clamp(amount, 0, 1)).
// Passes: 0 everywhere, 1 where the surface lies inside the height range.
#pragma include "RIVO/ModifierCommon"
uniform highp sampler2D _RivoDataB;

#ifdef FRAGMENT
out vec4 o_outflow;

void dampen(bool ranged) {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 outflow = texelFetch(_RivoDataB, p, 0);
  float keep = ranged && !surfaceInRange(p) ? 1.0 : 1.0 - clamp(amount(), 0.0, 1.0);
  o_outflow = outflow * keep;
}
#endif

// Every pass's vertex stage is ModifierCommon's footprint.
#pragma pass DampenForce
#pragma stage vertex
#pragma stage fragment
void main() { dampen(false); }

#pragma pass RangeDampenForce
#pragma stage vertex
#pragma stage fragment
void main() { dampen(true); }
