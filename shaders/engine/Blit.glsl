// Copies _MainTex into the active target, texel for texel when the sizes match.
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
void main() { o_color = texture(_MainTex, v_uv); }
