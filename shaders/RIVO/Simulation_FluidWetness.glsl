// Wetness: the wet depth (texture A's G) rises to the liquid depth where liquid stands and
// sinks at _RivoDryRate per second down to -_RivoTableDepth; the ground height (R) is kept.
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataC;
uniform float _RivoTableDepth;
uniform float _RivoDryRate;
uniform float _RivoDelta;

#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
void main() { gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }

#pragma stage fragment
out vec4 o_ground;

void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec2 a = texelFetch(_RivoDataA, p, 0).rg;
  float d = texelFetch(_RivoDataC, p, 0).r;
  float dried = max(a.g - _RivoDryRate * _RivoDelta, -_RivoTableDepth);
  o_ground = vec4(a.r, d > 1e-4 ? max(dried, d) : dried, 0.0, 0.0);
}
