// Recolours the liquid under the modifier's footprint: each channel of D moves towards
// "_ModifierRGBA" (linear) by clamp(amount x "_ModifierChannels", 0, 1).
#pragma include "RIVO/ModifierCommon"
uniform vec4 _ModifierRGBA;
uniform vec4 _ModifierChannels;
uniform highp sampler2D _RivoDataD;

// The vertex stage is ModifierCommon's footprint.
#pragma stage vertex
#pragma stage fragment
out vec4 o_color;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  o_color = mix(texelFetch(_RivoDataD, p, 0), _ModifierRGBA, clamp(amount() * _ModifierChannels, 0.0, 1.0));
}
