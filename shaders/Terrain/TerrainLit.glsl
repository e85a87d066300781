// The sculpted ground of the tray. Colour follows the height above the rest surface (valley,
// meadow, hilltop) and the steepness (bare earth on slopes); lighting is engine/Lit's (one soft
// directional light with its shadow and a sky/ground ambient, from engine/Lighting) with wrapped
// diffuse. While a handle is held (_WorldSelection fading 0 -> 1) the tiles show faint borders
// and the pressed tile (_WorldMarker, one texel per tile, white = marked) glows. Vertex colour red
// is the sculpting pin and does not tint.
#pragma stage vertex
#pragma include "engine/LitVertex"
out vec3 v_localNormal;
out float v_height;
void main() {
  LitVertex();
  v_localNormal = a_normal;
  v_height = a_position.y;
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
#pragma include "engine/Lighting"
in vec3 v_world;
in vec3 v_normal;
in vec3 v_localNormal;
in vec2 v_uv;
in float v_height;
out vec4 o_color;

// 0 on a tile's border, 0.5 at its centre.
float TileEdge(vec2 cell) {
  vec2 f = fract(cell);
  vec2 e = min(f, 1.0 - f);
  return min(e.x, e.y);
}

void main() {
  vec3 n = FacingNormal(v_normal);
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
  float spec = Highlight(n, l, v_world, _Smoothness) * max(ndotl, 0.0) * _LightDirection.w;
  vec3 color = Diffuse(albedo, n, ndl, shadow) + _LightColor.rgb * spec * shadow * 0.5;
  o_color = vec4(color, 1.0);
}
