// Copies the modifier's footprint texels from "_ModifierBuffer" (the temporary a modifier pass
// wrote) into the active target, the simulation's own texture. Texels outside are not drawn, so
// the temporary's undefined texels never reach the simulation.
uniform mat4 _ModifierMatrix;
uniform mat4 _RivoMatrix;
uniform vec4 _RivoCountXZ;
uniform highp sampler2D _ModifierBuffer;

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
out vec4 o_value;
#endif

#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { o_value = texelFetch(_ModifierBuffer, ivec2(gl_FragCoord.xy), 0); }
