// The translucent looks of an item: the ghost that shows where it would be placed (good in
// green, bad in red: _Color, linear, with its alpha) and, with _Stripes = 1, the eraser look of
// a placed item being edited, whose diagonal bands drift upwards. Lit softly by the scene's
// light so the shape still reads, with a brighter rim; depth is written so that an item's own
// parts do not show through each other.
#pragma queue transparent
#pragma blend alpha
#pragma stage vertex
#pragma include "engine/LitVertex"
void main() { LitVertex(); }

#pragma stage fragment
uniform vec4 _Color;
uniform float _Stripes;
uniform vec4 _Time;
uniform vec4 _LightDirection;
uniform vec3 _WorldSpaceCameraPos;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
out vec4 o_color;

void main() {
  vec3 n = normalize(v_normal);
  n = gl_FrontFacing ? n : -n;
  vec3 v = normalize(_WorldSpaceCameraPos - v_world);
  float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 2.0);
  float ndl = clamp((dot(n, -_LightDirection.xyz) + 0.5) / 1.5, 0.0, 1.0);
  float pulse = 0.5 + 0.5 * sin(_Time.y * 4.0);
  vec3 color = _Color.rgb * (0.55 + 0.45 * ndl) + vec3(rim * (0.35 + 0.15 * pulse));
  float alpha = _Color.a * (0.75 + 0.25 * pulse) + rim * 0.3;
  if (_Stripes > 0.5) {
    float band = fract((v_world.x + v_world.y + v_world.z) * 9.0 - _Time.y * 0.8);
    float stripe = smoothstep(0.35, 0.45, band) * (1.0 - smoothstep(0.85, 0.95, band));
    color = mix(color, vec3(1.0), stripe * 0.45);
    alpha = mix(alpha, min(1.0, alpha + 0.2), stripe);
  }
  o_color = vec4(color, clamp(alpha, 0.0, 1.0));
}
