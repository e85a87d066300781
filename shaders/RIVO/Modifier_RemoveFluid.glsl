// Removes liquid under the modifier's footprint (target C only; colour and material stay).
// Passes: 0 everywhere, 1 clip (surface inside the height range), 2 above (only liquid above the
// range's bottom goes), 3 above and clip. docs/fluid-modifiers.md.
uniform mat4 _ModifierMatrix;
uniform mat4 _ModifierInverse;
uniform mat4 _RivoMatrix;
uniform vec4 _RivoCountXZ;
uniform float _ModifierStrength;
uniform vec4 _ModifierChannel;
uniform highp sampler2D _ModifierShape;
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataC;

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
out vec4 o_depth;

void removeFluid(bool clip, bool above) {
  ivec2 p = ivec2(gl_FragCoord.xy);
  float depth = texelFetch(_RivoDataC, p, 0).r;
  float surface = texelFetch(_RivoDataA, p, 0).r + depth;
  float y = (_ModifierInverse * vec4(v_world.x, surface, v_world.z, 1.0)).y;
  float sigma = _ModifierInverse[1].y;
  float take = max(0.0, _ModifierStrength * dot(texture(_ModifierShape, v_square), _ModifierChannel));
  if (clip && !(y >= -1.0 && y <= 1.0)) take = 0.0;
  if (above && sigma > 0.0) take = clamp((y + 1.0) / sigma, 0.0, take);
  o_depth = vec4(depth - min(take, depth), 0.0, 0.0, 0.0);
}
#endif

#pragma pass RemoveFluid
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { removeFluid(false, false); }

#pragma pass RemoveFluidClip
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { removeFluid(true, false); }

#pragma pass RemoveFluidAbove
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { removeFluid(false, true); }

#pragma pass RemoveFluidAboveClip
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { removeFluid(true, true); }
