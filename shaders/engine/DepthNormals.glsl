// A camera's depth-and-normals texture: view-space normal * 0.5 + 0.5, linear depth / far.
uniform mat4 _ObjectToWorld;
uniform mat4 _WorldToObject;
uniform mat4 _MatrixV;
uniform mat4 _MatrixVP;
#pragma stage vertex
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
out vec3 v_viewNormal;
out float v_depth;
void main() {
  vec4 world = _ObjectToWorld * vec4(a_position, 1.0);
  v_viewNormal = mat3(_MatrixV) * (mat3(transpose(_WorldToObject)) * a_normal);
  v_depth = -(_MatrixV * world).z;
  gl_Position = _MatrixVP * world;
}
#pragma stage fragment
uniform vec4 _ProjectionParams;  // 1, near, far, 1 / far
in vec3 v_viewNormal;
in float v_depth;
out vec4 o_color;
void main() { o_color = vec4(normalize(v_viewNormal) * 0.5 + 0.5, v_depth * _ProjectionParams.w); }
