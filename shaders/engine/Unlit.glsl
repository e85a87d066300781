// A flat colour times a texture and the vertex colour; no lighting.
uniform mat4 _ObjectToWorld;
uniform mat4 _MatrixVP;
uniform vec4 _Color;
uniform sampler2D _MainTex;

#pragma stage vertex
layout(location = 0) in vec3 a_position;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_uv0;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv0.xy;
  v_color = a_color;
  gl_Position = _MatrixVP * _ObjectToWorld * vec4(a_position, 1.0);
}
#pragma stage fragment
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() { o_color = _Color * v_color * texture(_MainTex, v_uv); }
