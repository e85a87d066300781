// Copies the modifier's footprint texels from "_ModifierBuffer" (the temporary a modifier pass
// wrote) into the active target, the simulation's own texture. Texels outside are not drawn, so
// the temporary's undefined texels never reach the simulation.
#pragma include "RIVO/ModifierCommon"
uniform highp sampler2D _ModifierBuffer;

// The vertex stage is ModifierCommon's footprint.
#pragma stage vertex
#pragma stage fragment
out vec4 o_value;
void main() { o_value = texelFetch(_ModifierBuffer, ivec2(gl_FragCoord.xy), 0); }
