// The sculpting handle: a softly lit, see-through bead in _Color (linear; its alpha is the
// handle's fade), brighter at its silhouette so it reads against the ground.
#pragma queue transparent
#pragma blend alpha
#pragma zwrite off
uniform mat4 _ObjectToWorld;
uniform mat4 _WorldToObject;
uniform mat4 _MatrixVP;

#pragma stage vertex
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
out vec3 v_world;
out vec3 v_normal;
void main() {
  vec4 world = _ObjectToWorld * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = mat3(transpose(_WorldToObject)) * a_normal;
  gl_Position = _MatrixVP * world;
}

#pragma stage fragment
uniform vec4 _Color;
uniform vec4 _LightDirection;
uniform vec4 _LightColor;
uniform vec4 _AmbientSky;
uniform vec3 _WorldSpaceCameraPos;
in vec3 v_world;
in vec3 v_normal;
out vec4 o_color;
void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(_WorldSpaceCameraPos - v_world);
  vec3 l = -_LightDirection.xyz;
  float ndl = max(dot(n, l), 0.0) * _LightDirection.w;
  float wrap = 0.55 + 0.45 * ndl;
  float rim = pow(1.0 - max(dot(n, v), 0.0), 2.0);
  vec3 h = normalize(l + v);
  float spec = pow(max(dot(n, h), 0.0), 48.0) * ndl;
  vec3 color = _Color.rgb * (wrap * (_LightColor.rgb * 0.6 + _AmbientSky.rgb * 0.8)) + vec3(rim * 0.35 + spec * 0.5);
  float alpha = _Color.a * (0.75 + 0.25 * rim);
  o_color = vec4(color, alpha);
}
