// The sculpted ground of the tray. Colour follows the height above the rest surface (valley,
// meadow, hilltop) and the steepness (bare earth on slopes); lighting is engine/Lit's (one soft
// directional light with its shadow and a sky/ground ambient, from engine/Lighting) with wrapped
// diffuse. While a handle is held (_WorldSelection fading 0 -> 1) the tiles show faint borders
// and the pressed tile (_WorldMarker, one texel per tile, white = marked) glows. Vertex colour red
// is the sculpting pin and does not tint.
//
// Wet ground: where a liquid simulation hands its wetness variables to the renderer (RivoWetness:
// _RivoDataA with ground height r and wet depth g per column, _RivoCountXZ, _RivoMatrix from world
// to columns), the soil is wet up to the wet line (ground + wet depth, world height) and damp for
// WET_FADE below it: darker, a little richer in colour and glossy; soaked where the liquid stood
// deep, damp under a thin film. Without them (_RivoCountXZ 0) the ground is dry.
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
uniform highp sampler2D _RivoDataA;
uniform vec4 _RivoCountXZ;
uniform highp mat4 _RivoMatrix;
#pragma include "engine/Lighting"
in vec3 v_world;
in vec3 v_normal;
in vec3 v_localNormal;
in vec2 v_uv;
in float v_height;
out vec4 o_color;

// How far below the wet line the soil is still damp, world units.
const float WET_FADE = 0.06;
// A wet depth this far below the ground is soil that is dry (the water table lies lower).
const float WET_TABLE = 0.5;

// 1 where the soil is soaked, about half under a film, 0 where it is dry; 0 without a
// simulation or outside its grid.
float Wetness(vec3 world) {
  ivec2 n = ivec2(_RivoCountXZ.xy);
  if (n.x < 2 || n.y < 2) return 0.0;
  vec2 q = (_RivoMatrix * vec4(world, 1.0)).xy;
  if (any(lessThan(q, vec2(-0.5))) || any(greaterThan(q, vec2(n) - 0.5))) return 0.0;
  // The data texture is not filterable at 32 bits everywhere: filter by hand, with cubic
  // B-spline weights over the 4 x 4 columns around, so that the edge of a wet patch is a smooth
  // curve and not the steps of the columns. The wet line is blended over the columns that have
  // one: a dry column (its wet depth down at the water table) takes its wet neighbours' line, so
  // the edge of wet soil on a slope follows the ground's height; on flat ground it follows the
  // patch.
  vec2 c = clamp(q, vec2(0.0), vec2(n - 1));
  ivec2 b = ivec2(floor(c));
  vec2 f = c - vec2(b);
  vec2 f2 = f * f, f3 = f2 * f;
  vec4 wx = vec4(1.0 - 3.0 * f.x + 3.0 * f2.x - f3.x, 4.0 - 6.0 * f2.x + 3.0 * f3.x,
                 1.0 + 3.0 * f.x + 3.0 * f2.x - 3.0 * f3.x, f3.x) / 6.0;
  vec4 wz = vec4(1.0 - 3.0 * f.y + 3.0 * f2.y - f3.y, 4.0 - 6.0 * f2.y + 3.0 * f3.y,
                 1.0 + 3.0 * f.y + 3.0 * f2.y - 3.0 * f3.y, f3.y) / 6.0;
  float reach = 0.0;
  float sum = 0.0;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      vec4 a = texelFetch(_RivoDataA, clamp(b + ivec2(i - 1, j - 1), ivec2(0), n - 1), 0);
      float weight = wx[i] * wz[j] * step(-WET_TABLE, a.g);
      reach += weight;
      sum += weight * (a.r + a.g);
    }
  }
  if (reach <= 1e-4) return 0.0;
  float wetLine = sum / reach;
  float above = wetLine - world.y;
  float wet = smoothstep(0.25, 0.6, reach) * smoothstep(0.0, 1.0, clamp(above / WET_FADE + 1.0, 0.0, 1.0));
  // A film of a millimetre or two only dampens the soil; where the liquid stood deeper it soaked.
  return wet * mix(0.55, 1.0, smoothstep(0.0, 0.03, above));
}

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
  // Wet soil is darker and its colour deeper; its film of water shines.
  float wet = Wetness(v_world);
  albedo = mix(albedo, albedo * (0.42 + 0.33 * albedo), wet);
  float smoothness = mix(_Smoothness, 0.78, wet);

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
  float spec = Highlight(n, l, v_world, smoothness) * max(ndotl, 0.0) * _LightDirection.w;
  vec3 color = Diffuse(albedo, n, ndl, shadow) + _LightColor.rgb * spec * shadow * mix(0.5, 1.2, wet);
  o_color = vec4(color, 1.0);
}
