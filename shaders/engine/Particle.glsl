// Particles as camera-facing soft round dots. Each quad's four vertices sit at the particle's
// centre; uv0.xy is the corner (0..1) and uv0.z the quad's width in world units, and the
// vertex stage opens the corner along the camera's right and up axes. Colour: vertex colour
// (the particle's current colour) x "_tint" x "_MainTex", alpha x a round falloff.
uniform mat4 _ObjectToWorld;
uniform mat4 _MatrixV;
uniform mat4 _MatrixVP;
uniform vec4 _tint;
uniform sampler2D _MainTex;

#pragma queue transparent
#pragma blend alpha
#pragma zwrite off
#pragma cull off

#pragma stage vertex
layout(location = 0) in vec3 a_position;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_uv0;
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec3 centre = (_ObjectToWorld * vec4(a_position, 1.0)).xyz;
  // Rows of the view matrix are the camera's axes in world space.
  vec3 right = vec3(_MatrixV[0][0], _MatrixV[1][0], _MatrixV[2][0]);
  vec3 up = vec3(_MatrixV[0][1], _MatrixV[1][1], _MatrixV[2][1]);
  vec2 corner = (a_uv0.xy - 0.5) * a_uv0.z;
  v_uv = a_uv0.xy;
  v_color = a_color;
  gl_Position = _MatrixVP * vec4(centre + right * corner.x + up * corner.y, 1.0);
}

#pragma stage fragment
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
  float r = length(v_uv * 2.0 - 1.0);
  float falloff = 1.0 - smoothstep(0.3, 1.0, r);
  vec4 c = v_color * _tint * texture(_MainTex, v_uv);
  o_color = vec4(c.rgb, c.a * falloff);
}
