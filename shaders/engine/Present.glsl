// Shows the sRGB screen target in a window whose framebuffer does no sRGB encoding:
// sampling decodes to linear, so encode again on the way out. The window is opaque whatever
// alpha the scene left in the target: a compositor (a browser page above all) would
// otherwise blend it with what lies behind.
#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
out vec2 v_uv;
void main() {
  v_uv = a_uv0.xy;
  gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0);
}
#pragma stage fragment
uniform sampler2D _MainTex;
in vec2 v_uv;
out vec4 o_color;
vec3 LinearToSrgb(vec3 c) {
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void main() {
  vec4 c = texture(_MainTex, v_uv);
  o_color = vec4(LinearToSrgb(clamp(c.rgb, 0.0, 1.0)), 1.0);
}
