// The sculpted ground of the tray. Colour follows the height above the rest surface (valley,
// meadow, hilltop) and the steepness (bare earth on slopes); lighting is one soft directional
// light with its shadow and a sky/ground ambient, as engine/Lit. While a handle is held
// (_WorldSelection fading 0 -> 1) the tiles show faint borders and the pressed tile
// (_WorldMarker, one texel per tile, white = marked) glows. Vertex colour red is the sculpting
// pin and does not tint.
uniform mat4 _ObjectToWorld;
uniform mat4 _WorldToObject;
uniform mat4 _MatrixVP;

#pragma stage vertex
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 4) in vec4 a_uv0;
out vec3 v_world;
out vec3 v_normal;
out vec3 v_localNormal;
out vec2 v_uv;
out float v_height;
void main() {
  vec4 world = _ObjectToWorld * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = mat3(transpose(_WorldToObject)) * a_normal;
  v_localNormal = a_normal;
  v_uv = a_uv0.xy;
  v_height = a_position.y;
  gl_Position = _MatrixVP * world;
}

#pragma stage fragment
uniform vec4 _ValleyColor;
uniform vec4 _GrassColor;
uniform vec4 _HillColor;
uniform vec4 _SlopeColor;
uniform vec4 _HighlightColor;
uniform float _Smoothness;
uniform highp sampler2D _WorldMarker;
uniform float _WorldSelection;
uniform vec4 _LightDirection;
uniform vec4 _LightColor;
uniform vec4 _AmbientSky;
uniform vec4 _AmbientGround;
uniform vec3 _WorldSpaceCameraPos;
uniform mat4 _ShadowMatrix;
uniform sampler2D _ShadowMap;
uniform vec4 _ShadowParams;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_localNormal;
in vec2 v_uv;
in float v_height;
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

// 0 on a tile's border, 0.5 at its centre.
float TileEdge(vec2 cell) {
  vec2 f = fract(cell);
  vec2 e = min(f, 1.0 - f);
  return min(e.x, e.y);
}

void main() {
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  float steep = 1.0 - clamp(normalize(v_localNormal).y, 0.0, 1.0);

  vec3 albedo = mix(_GrassColor.rgb, _HillColor.rgb, smoothstep(0.2, 0.85, v_height));
  albedo = mix(albedo, _ValleyColor.rgb, smoothstep(-0.04, -0.38, v_height));
  albedo = mix(albedo, _SlopeColor.rgb, smoothstep(0.12, 0.5, steep) * 0.7);
  // Hollows sit a little in their own shade, as in a real diorama.
  albedo *= mix(0.82, 1.0, smoothstep(-0.5, 0.15, v_height));

  float selection = clamp(_WorldSelection, 0.0, 1.0);
  ivec2 tiles = textureSize(_WorldMarker, 0);
  vec2 cell = v_uv * vec2(tiles);
  float edge = TileEdge(cell);
  float aa = max(fwidth(edge), 1e-4);
  float marked = texelFetch(_WorldMarker, clamp(ivec2(floor(cell)), ivec2(0), tiles - 1), 0).r;
  float border = 1.0 - smoothstep(0.0, 1.5 * aa, edge - 0.012);
  albedo = mix(albedo, vec3(1.0), border * selection * 0.16);
  float glow = marked * selection;
  float inner = smoothstep(0.0, 0.12, edge);
  albedo = mix(albedo, _HighlightColor.rgb, glow * (0.18 + 0.22 * inner));
  float outline = 1.0 - smoothstep(0.0, 2.0 * aa, edge - 0.03);
  albedo = mix(albedo, _HighlightColor.rgb * 1.15, glow * outline * 0.8);

  vec3 l = -_LightDirection.xyz;
  float ndotl = dot(n, l);
  // Wrapped diffuse: light reaches a little past the terminator, which keeps the shading soft.
  float ndl = clamp((ndotl + 0.15) / 1.15, 0.0, 1.0) * _LightDirection.w;
  float shadow = ShadowFactor(v_world, max(ndotl, 0.0));
  vec3 ambient = mix(_AmbientGround.rgb, _AmbientSky.rgb, n.y * 0.5 + 0.5);
  vec3 v = normalize(_WorldSpaceCameraPos - v_world);
  vec3 h = normalize(l + v);
  float gloss = exp2(10.0 * _Smoothness + 1.0);
  float spec = pow(max(dot(n, h), 0.0), gloss) * _Smoothness * max(ndotl, 0.0) * _LightDirection.w;
  vec3 color = albedo * (ambient + _LightColor.rgb * ndl * shadow) + _LightColor.rgb * spec * shadow * 0.5;
  o_color = vec4(color, 1.0);
}
