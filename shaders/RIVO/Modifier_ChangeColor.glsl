// Recolours the liquid under the modifier's footprint: each channel of D moves towards
// "_ModifierRGBA" (linear) by clamp(amount x "_ModifierChannels", 0, 1).
uniform mat4 _ModifierMatrix;
uniform mat4 _ModifierInverse;
uniform mat4 _RivoMatrix;
uniform vec4 _RivoCountXZ;
uniform float _ModifierStrength;
uniform vec4 _ModifierChannel;
uniform highp sampler2D _ModifierShape;
uniform vec4 _ModifierRGBA;
uniform vec4 _ModifierChannels;
uniform highp sampler2D _RivoDataD;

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
out vec4 o_color;
#endif

#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  float a = _ModifierStrength * dot(texture(_ModifierShape, v_square), _ModifierChannel);
  o_color = mix(texelFetch(_RivoDataD, p, 0), _ModifierRGBA, clamp(a * _ModifierChannels, 0.0, 1.0));
}
