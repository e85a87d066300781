// What every modifier pass shares. Include it before the stages: it declares the modifier's and
// the grid's variables, and its vertex main draws the modifier's unit square onto the footprint,
// so every pass's own vertex stage stays empty. The fragment side gets the footprint position
// (v_square, v_world), the texel's amount and the height-range test.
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
void main() {
  v_square = a_uv0.xy;
  v_world = (_ModifierMatrix * vec4(a_uv0.x, 0.0, a_uv0.y, 1.0)).xyz;
  vec2 pixel = (_RivoMatrix * vec4(v_world, 1.0)).xy;
  gl_Position = vec4((pixel + 0.5) / _RivoCountXZ.xy * 2.0 - 1.0, 0.0, 1.0);
}
#else
in vec2 v_square;
in vec3 v_world;

// The amount of this texel: strength x the shape's channel at the texel centre.
float amount() { return _ModifierStrength * dot(texture(_ModifierShape, v_square), _ModifierChannel); }

// A liquid surface at this texel in the modifier's height range: -1 at its bottom, 1 at its top.
float rangeHeight(float surface) { return (_ModifierInverse * vec4(v_world.x, surface, v_world.z, 1.0)).y; }

// How much rangeHeight grows per world unit.
float rangeScale() { return _ModifierInverse[1].y; }

bool inRange(float y) { return y >= -1.0 && y <= 1.0; }

// Whether the column's liquid surface lies inside the modifier's height range.
bool surfaceInRange(ivec2 p) {
  return inRange(rangeHeight(texelFetch(_RivoDataA, p, 0).r + texelFetch(_RivoDataC, p, 0).r));
}
#endif
