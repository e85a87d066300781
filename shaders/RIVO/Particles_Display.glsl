// The material of RivoParticles: each slot's quad becomes a camera-facing disc at the particle
// (flying particles only), sized by its volume unless "_ParticleSize" is set, coloured by its
// linear colour with a little shading and a highlight from its smoothness.
uniform highp sampler2D _PartDataB;
uniform highp sampler2D _PartDataC;
uniform highp sampler2D _PartDataD;
uniform highp sampler2D _PartDataE;
uniform vec4 _RivoSeparationXZ;
uniform float _ParticleSize;
uniform mat4 _MatrixV;
uniform mat4 _MatrixVP;
#pragma cull off

#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
layout(location = 5) in vec4 a_uv1;
out vec2 v_corner;
out vec4 v_color;
out float v_smoothness;
void main() {
  ivec2 slot = ivec2(int(a_uv1.x), 0);
  vec4 b = texelFetch(_PartDataB, slot, 0);
  v_corner = a_uv0.xy * 2.0;
  v_color = texelFetch(_PartDataD, slot, 0);
  v_smoothness = texelFetch(_PartDataE, slot, 0).g;
  if (b.w <= 0.0) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return;
  }
  float volume = max(0.0, texelFetch(_PartDataC, slot, 0).r) * _RivoSeparationXZ.x * _RivoSeparationXZ.y;
  float radius = _ParticleSize > 0.0 ? _ParticleSize : 0.62 * pow(volume, 1.0 / 3.0);
  float c = cos(a_uv1.z);
  float s = sin(a_uv1.z);
  vec2 turned = vec2(c * a_uv0.x - s * a_uv0.y, s * a_uv0.x + c * a_uv0.y) * 2.0 * radius;
  vec3 right = vec3(_MatrixV[0][0], _MatrixV[1][0], _MatrixV[2][0]);
  vec3 up = vec3(_MatrixV[0][1], _MatrixV[1][1], _MatrixV[2][1]);
  gl_Position = _MatrixVP * vec4(b.xyz + right * turned.x + up * turned.y, 1.0);
}

#pragma stage fragment
in vec2 v_corner;
in vec4 v_color;
in float v_smoothness;
out vec4 o_color;
void main() {
  float r2 = dot(v_corner, v_corner);
  if (r2 > 1.0) discard;
  vec3 n = vec3(v_corner, sqrt(1.0 - r2));
  vec3 l = normalize(vec3(-0.3, 0.6, 0.75));
  float diffuse = 0.55 + 0.45 * max(dot(n, l), 0.0);
  float highlight = pow(max(dot(reflect(-l, n), vec3(0.0, 0.0, 1.0)), 0.0), 8.0 + 56.0 * v_smoothness);
  o_color = vec4(v_color.rgb * diffuse + vec3(highlight * (0.2 + 0.6 * v_smoothness)), 1.0);
}
