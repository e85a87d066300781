// New particle positions and states (particle B). A landed particle (w < 0) was poured by this
// step's contribution, which tested the same w of the same texture: it becomes empty (w = 0).
// A flying one moves by its new velocity for "_RivoDelta" seconds and lands (w = -1, snapped
// onto its column's centre so that the contribution finds the column unambiguously) when it
// reaches the liquid surface of the column under it or its life runs out.
uniform highp sampler2D _PartDataA;
uniform highp sampler2D _PartDataB;
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataC;
uniform mat4 _RivoMatrix;
uniform mat4 _PartPixelToWorld;
uniform vec4 _RivoCountXZ;
uniform float _RivoDelta;

#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
void main() { gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }

#pragma stage fragment
out vec4 o_particle;
void main() {
  ivec2 slot = ivec2(gl_FragCoord.xy);
  vec4 b = texelFetch(_PartDataB, slot, 0);
  if (b.w < 0.0) {
    o_particle = vec4(b.xyz, 0.0);
    return;
  }
  if (b.w == 0.0) {
    o_particle = b;
    return;
  }
  vec3 position = b.xyz + texelFetch(_PartDataA, slot, 0).xyz * _RivoDelta;
  float life = b.w - _RivoDelta;
  vec3 pixel = (_RivoMatrix * vec4(position, 1.0)).xyz;
  ivec2 column = ivec2(floor(pixel.xy + 0.5));
  bool inside = all(greaterThanEqual(column, ivec2(0))) && all(lessThan(column, ivec2(_RivoCountXZ.xy)));
  bool landed = life <= 0.0;
  if (inside) {
    float surface = texelFetch(_RivoDataA, column, 0).r + texelFetch(_RivoDataC, column, 0).r;
    landed = landed || position.y <= surface;
    if (landed) position = (_PartPixelToWorld * vec4(vec2(column), pixel.z, 1.0)).xyz;
  }
  o_particle = landed ? vec4(position, -1.0) : vec4(position, life);
}
