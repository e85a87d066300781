// The default lit material: one directional light with a filtered shadow map, a sky/ground
// ambient and a soft highlight. Colours are linear; the sRGB screen target encodes them.
uniform mat4 _ObjectToWorld;
uniform mat4 _WorldToObject;
uniform mat4 _MatrixVP;

#pragma stage vertex
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_uv0;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec4 world = _ObjectToWorld * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = mat3(transpose(_WorldToObject)) * a_normal;
  v_uv = a_uv0.xy;
  v_color = a_color;
  gl_Position = _MatrixVP * world;
}

#pragma stage fragment
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform float _Smoothness;
uniform vec4 _LightDirection;   // direction the light travels; w = 0 without a light
uniform vec4 _LightColor;
uniform vec4 _AmbientSky;
uniform vec4 _AmbientGround;
uniform vec3 _WorldSpaceCameraPos;
uniform mat4 _ShadowMatrix;
uniform sampler2D _ShadowMap;
uniform vec4 _ShadowParams;     // strength, bias, enabled, 1 / size
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;

float ShadowFactor(vec3 world, float ndl) {
  if (_ShadowParams.z < 0.5) return 1.0;
  vec4 p = _ShadowMatrix * vec4(world, 1.0);
  vec3 c = p.xyz / p.w;
  if (any(lessThan(c, vec3(0.0))) || any(greaterThan(c, vec3(1.0)))) return 1.0;
  float bias = _ShadowParams.y * (1.0 + 3.0 * (1.0 - ndl));
  float lit = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      float d = texture(_ShadowMap, c.xy + vec2(float(x), float(y)) * _ShadowParams.w * 1.5).r;
      lit += c.z - bias <= d ? 1.0 : 0.0;
    }
  }
  return mix(1.0 - _ShadowParams.x, 1.0, lit / 9.0);
}

void main() {
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  vec4 tex = texture(_MainTex, v_uv);
  vec3 albedo = _Color.rgb * tex.rgb * v_color.rgb;
  vec3 l = -_LightDirection.xyz;
  float ndl = max(dot(n, l), 0.0) * _LightDirection.w;
  float shadow = ShadowFactor(v_world, ndl);
  vec3 ambient = mix(_AmbientGround.rgb, _AmbientSky.rgb, n.y * 0.5 + 0.5);
  vec3 v = normalize(_WorldSpaceCameraPos - v_world);
  vec3 h = normalize(l + v);
  float gloss = exp2(10.0 * _Smoothness + 1.0);
  float spec = pow(max(dot(n, h), 0.0), gloss) * _Smoothness * ndl;
  vec3 color = albedo * (ambient + _LightColor.rgb * ndl * shadow) + _LightColor.rgb * spec * shadow;
  o_color = vec4(color, _Color.a * tex.a * v_color.a);
}
