// Adds foam (F.r) under the modifier's footprint; custom channels stay. Passes: 0 adds the
// amount, 1 raises foam to at least the amount ("max"), 2 and 3 the same where the surface lies
// inside the height range. Foam stays within 0 .. 1.
uniform mat4 _ModifierMatrix;
uniform mat4 _ModifierInverse;
uniform mat4 _RivoMatrix;
uniform vec4 _RivoCountXZ;
uniform float _ModifierStrength;
uniform vec4 _ModifierChannel;
uniform highp sampler2D _ModifierShape;
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataC;
uniform highp sampler2D _RivoDataF;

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
out vec4 o_foam;

// The amount of this texel: strength x the shape's channel at the texel centre.
float amount() { return _ModifierStrength * dot(texture(_ModifierShape, v_square), _ModifierChannel); }

// Whether the column's liquid surface lies inside the modifier's height range.
bool surfaceInRange(ivec2 p) {
  float surface = texelFetch(_RivoDataA, p, 0).r + texelFetch(_RivoDataC, p, 0).r;
  float y = (_ModifierInverse * vec4(v_world.x, surface, v_world.z, 1.0)).y;
  return y >= -1.0 && y <= 1.0;
}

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

#pragma pass AddFoam
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { addFoam(false, false); }

#pragma pass AddFoamMax
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { addFoam(true, false); }

#pragma pass RangeAddFoam
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { addFoam(false, true); }

#pragma pass RangeAddFoamMax
#pragma stage vertex
void main() { footprint(); }
#pragma stage fragment
void main() { addFoam(true, true); }
