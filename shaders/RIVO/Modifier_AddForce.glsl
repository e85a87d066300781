// Pushes the liquid under the modifier's footprint: outflow B changes per axis as a signed net
// flow, in proportion to the column's depth. Passes: 0 along the direction map "_ModifierNormal"
// (r, g: the modifier's local x, z as value x 2 - 1), 1 along the world heading "_ModifierAngle"
// (radians from +z towards +x), 2 and 3 the same where the surface lies inside the height range.
#pragma include "RIVO/ModifierCommon"
uniform highp sampler2D _ModifierNormal;
uniform float _ModifierAngle;
uniform highp sampler2D _RivoDataB;

#ifdef FRAGMENT
out vec4 o_outflow;

// A world direction as a unit grid direction (pixel x, pixel y), keeping its length up to 1.
vec2 gridDirection(vec3 world) {
  float len = min(length(world), 1.0);
  vec2 grid = (mat3(_RivoMatrix) * world).xy;
  float g = length(grid);
  return g > 1e-12 ? grid / g * len : vec2(0.0);
}

vec3 mapDirection() {
  vec2 local = texture(_ModifierNormal, v_square).rg * 2.0 - 1.0;
  vec3 axisX = _ModifierMatrix[0].xyz;
  vec3 axisZ = _ModifierMatrix[2].xyz;
  float lx = length(axisX);
  float lz = length(axisZ);
  axisX = lx > 0.0 ? axisX / lx : vec3(0.0);
  axisZ = lz > 0.0 ? axisZ / lz : vec3(0.0);
  vec3 world = axisX * local.x + axisZ * local.y;
  float len = length(world);
  return len > 1.0 ? world / len : world;
}

void push(bool uniformHeading, bool ranged) {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 outflow = texelFetch(_RivoDataB, p, 0);
  if (ranged && !surfaceInRange(p)) {
    o_outflow = outflow;
    return;
  }
  vec3 world = uniformHeading ? vec3(sin(_ModifierAngle), 0.0, cos(_ModifierAngle)) : mapDirection();
  vec2 e = gridDirection(world) * (amount() * texelFetch(_RivoDataC, p, 0).r);
  o_outflow = max(vec4(0.0), outflow + vec4(e.x, -e.x, e.y, -e.y));
}
#endif

// Every pass's vertex stage is ModifierCommon's footprint.
#pragma pass AddForce
#pragma stage vertex
#pragma stage fragment
void main() { push(false, false); }

#pragma pass AddForceUniform
#pragma stage vertex
#pragma stage fragment
void main() { push(true, false); }

#pragma pass RangeAddForce
#pragma stage vertex
#pragma stage fragment
void main() { push(false, true); }

#pragma pass RangeAddForceUniform
#pragma stage vertex
#pragma stage fragment
void main() { push(true, true); }
