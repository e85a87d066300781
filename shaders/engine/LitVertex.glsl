// The vertex side of the lit materials: include it in the vertex stage and call LitVertex() from
// main, which places the vertex and passes its world position, world normal and first UV set.
uniform mat4 _ObjectToWorld;
uniform mat4 _WorldToObject;
uniform mat4 _MatrixVP;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 4) in vec4 a_uv0;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;

void LitVertex() {
  vec4 world = _ObjectToWorld * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = mat3(transpose(_WorldToObject)) * a_normal;
  v_uv = a_uv0.xy;
  gl_Position = _MatrixVP * world;
}
