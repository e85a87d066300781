// The default lit material: one directional light with a filtered shadow map, a sky/ground
// ambient and a soft highlight. Colours are linear; the sRGB screen target encodes them.
#pragma stage vertex
#pragma include "engine/LitVertex"
layout(location = 3) in vec4 a_color;
out vec4 v_color;
void main() {
  LitVertex();
  v_color = a_color;
}

#pragma stage fragment
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform float _Smoothness;
#pragma include "engine/Lighting"
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;

void main() {
  vec3 n = FacingNormal(v_normal);
  vec4 tex = texture(_MainTex, v_uv);
  vec3 albedo = _Color.rgb * tex.rgb * v_color.rgb;
  vec3 l = -_LightDirection.xyz;
  float ndl = max(dot(n, l), 0.0) * _LightDirection.w;
  float shadow = ShadowFactor(v_world, ndl);
  float spec = Highlight(n, l, v_world, _Smoothness) * ndl;
  vec3 color = Diffuse(albedo, n, ndl, shadow) + _LightColor.rgb * spec * shadow;
  o_color = vec4(color, _Color.a * tex.a * v_color.a);
}
