// The marker at a ghost's foot: a column of light that fades upwards (UV v from the ground to
// the top) over a soft ring on the ground (UV u = 1), both glowing in _Color (linear) and
// breathing slowly. Added to what is behind it; writes no depth.
#pragma queue transparent
#pragma blend additive
#pragma zwrite off
#pragma cull off
#pragma stage vertex
uniform mat4 _ObjectToWorld;
uniform mat4 _MatrixVP;
layout(location = 0) in vec3 a_position;
layout(location = 4) in vec4 a_uv0;
out vec2 v_uv;
void main() {
  v_uv = a_uv0.xy;
  gl_Position = _MatrixVP * _ObjectToWorld * vec4(a_position, 1.0);
}

#pragma stage fragment
uniform vec4 _Color;
uniform vec4 _Time;
in vec2 v_uv;
out vec4 o_color;

void main() {
  float breathe = 0.8 + 0.2 * sin(_Time.y * 3.0);
  float column = pow(1.0 - clamp(v_uv.y, 0.0, 1.0), 2.0) * 0.55;
  // On the ring v runs from its inner edge (0) to its outer edge (1): brightest in between.
  float ring = 1.0 - abs(v_uv.y * 2.0 - 1.0);
  float glow = mix(column, smoothstep(0.0, 0.7, ring) * 0.8, step(0.5, v_uv.x));
  o_color = vec4(_Color.rgb * glow * breathe, 1.0);
}
