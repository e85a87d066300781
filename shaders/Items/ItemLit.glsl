// Catalogue items. The vertex colour is the albedo as authored (sRGB) with an occlusion
// factor in alpha; UV set 1 holds the colour regions: x where the tint ("_tint") shows, y
// where the base colour ("_skincolor") shows. Both colours are sRGB like the palette and
// multiply the authored colour inside their own region only, so a part outside both keeps its
// look whatever the item is given. Lighting is engine/Lit's light, shadow and ambient, with a
// wrapped diffuse and a faint sky-coloured rim for the soft look of a painted toy.
// With REGION_MASK the material draws the regions themselves: red = tint, green = base colour.
#pragma stage vertex
#pragma include "engine/LitVertex"
layout(location = 3) in vec4 a_color;
layout(location = 5) in vec4 a_uv1;
out vec4 v_color;
out vec2 v_region;
void main() {
  LitVertex();
  v_color = a_color;
  v_region = a_uv1.xy;
}

#pragma stage fragment
uniform vec4 _tint;
uniform vec4 _skincolor;
uniform float _Smoothness;
uniform float _Rim;
#pragma include "engine/Lighting"
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in vec2 v_region;
out vec4 o_color;

vec3 GammaToLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }

void main() {
  vec2 region = clamp(v_region, 0.0, 1.0);
#ifdef REGION_MASK
  o_color = vec4(region, 0.0, 1.0);
#else
  vec3 n = FacingNormal(v_normal);
  vec3 authored = v_color.rgb * mix(vec3(1.0), _tint.rgb, region.x) * mix(vec3(1.0), _skincolor.rgb, region.y);
  vec3 albedo = GammaToLinear(authored);
  vec3 l = -_LightDirection.xyz;
  float ndotl = dot(n, l);
  // Wrapped diffuse: the light reaches a little past the terminator, so shapes shade softly.
  float ndl = clamp((ndotl + 0.3) / 1.3, 0.0, 1.0) * _LightDirection.w;
  float shadow = ShadowFactor(v_world, max(ndotl, 0.0));
  float spec = Highlight(n, l, v_world, _Smoothness) * max(ndotl, 0.0) * _LightDirection.w;
  vec3 v = normalize(_WorldSpaceCameraPos - v_world);
  float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0) * _Rim;
  vec3 color = Diffuse(albedo, n, ndl, shadow) * v_color.a + _LightColor.rgb * spec * shadow +
               _AmbientSky.rgb * rim * (0.4 + 0.6 * albedo);
  o_color = vec4(color, 1.0);
#endif
}
