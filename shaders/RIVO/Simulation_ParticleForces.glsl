// New particle velocities (particle A): flying particles (B.w > 0) keep "_PartDrag" of their
// velocity and gain "_PartGravity" (gravity x one step); landed and empty slots get 0.
uniform highp sampler2D _PartDataA;
uniform highp sampler2D _PartDataB;
uniform vec4 _PartGravity;
uniform float _PartDrag;

#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
void main() { gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }

#pragma stage fragment
out vec4 o_velocity;
void main() {
  ivec2 slot = ivec2(gl_FragCoord.xy);
  vec4 v = texelFetch(_PartDataA, slot, 0);
  float life = texelFetch(_PartDataB, slot, 0).w;
  o_velocity = life > 0.0 ? vec4(v.xyz * _PartDrag + _PartGravity.xyz, 0.0) : vec4(0.0);
}
