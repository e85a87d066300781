// The scene's light as the lit materials see it: the first directional light with a filtered
// shadow map, a sky/ground ambient and a soft highlight. Include it in a fragment stage. Colours
// are linear; the sRGB screen target encodes them.
uniform vec4 _LightDirection;   // direction the light travels; w = 0 without a light
uniform vec4 _LightColor;
uniform vec4 _AmbientSky;
uniform vec4 _AmbientGround;
uniform vec3 _WorldSpaceCameraPos;
uniform mat4 _ShadowMatrix;
uniform sampler2D _ShadowMap;
uniform vec4 _ShadowParams;     // strength, bias, enabled, 1 / size

// The interpolated normal at unit length, turned towards the viewer on back faces.
vec3 FacingNormal(vec3 normal) {
  vec3 n = normalize(normal);
  return gl_FrontFacing ? n : -n;
}

// 1 where world is lit, down to 1 - strength in full shadow, from 3 x 3 taps of the shadow map;
// the bias grows as ndl falls, where grazing light would make the surface shadow itself.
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

// Albedo under the sky/ground ambient and the light, which reaches the surface by ndl and shadow.
vec3 Diffuse(vec3 albedo, vec3 n, float ndl, float shadow) {
  vec3 ambient = mix(_AmbientGround.rgb, _AmbientSky.rgb, n.y * 0.5 + 0.5);
  return albedo * (ambient + _LightColor.rgb * ndl * shadow);
}

// The highlight towards the camera (half vector of l, towards the light, and the view), sharper
// and brighter with smoothness; the caller weighs it by how much light reaches the surface.
float Highlight(vec3 n, vec3 l, vec3 world, float smoothness) {
  vec3 v = normalize(_WorldSpaceCameraPos - world);
  vec3 h = normalize(l + v);
  float gloss = exp2(10.0 * smoothness + 1.0);
  return pow(max(dot(n, h), 0.0), gloss) * smoothness;
}
