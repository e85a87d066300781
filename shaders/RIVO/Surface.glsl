// The liquid's surface. The mesh holds only the grid layout (RivoSurface): texture coordinate
// set 0 is (u, v, wall, top) with u, v addressing the simulation's columns, wall 0 on the
// sheet and 1 on the side walls, top 1 at the surface and 0 at a wall's foot. The vertex stage
// places every vertex from the data textures (ground A.r + depth C.r, world heights); dry
// columns sink just under the ground so the shore is cut by the terrain. The fragment stage
// shades a clear liquid tinted by its colour (D): a film is not seen (the wet ground under it
// is), shallow water is nearly clear with a sheen of sky, deeper water turns to its colour and
// darkens towards _SurfaceDeepColor; sky reflection, moving highlights and glints on top. Foam is
// what F carries and a narrow, broken rim (_SurfaceRimWidth) along the waterline of a pool deeper
// than _SurfaceRimDepth; a spreading film has no rim.
uniform mat4 _ObjectToWorld;
uniform mat4 _MatrixVP;
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataC;
uniform highp sampler2D _RivoDataD;
uniform highp sampler2D _RivoDataE;
uniform highp sampler2D _RivoDataF;
uniform vec4 _RivoCountXZ;
uniform vec4 _RivoSeparationXZ;
uniform float _SurfaceDryDepth;    // depth below which a column counts as dry
uniform float _SurfaceDryDrop;     // how far a dry vertex sinks under the ground
uniform float _SurfaceRimDepth;    // depth a pool needs within two columns of its edge for a foam rim

#pragma queue transparent
#pragma blend alpha
#pragma zwrite off
#pragma cull off

#pragma stage vertex
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 4) in vec4 a_uv0;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec2 v_material;   // smoothness, foam
out float v_depth;
out float v_wall;      // 0 sheet, 1 wall; along a wall, v_height is 0 at its foot
out float v_height;
out float v_level;     // the surface's height over the ground (negative where it sinks under)
out float v_slope;     // change of v_level per world unit across the surface
out float v_pool;      // 1 where a pool deep enough for a rim lies within two columns

ivec2 count;

float depthAt(ivec2 q) { return texelFetch(_RivoDataC, clamp(q, ivec2(0), count - 1), 0).r; }
float groundAt(ivec2 q) { return texelFetch(_RivoDataA, clamp(q, ivec2(0), count - 1), 0).r; }

// The liquid's height over the ground: its depth when wet, else how far the vertex sinks.
float signedAt(ivec2 q) {
  float d = depthAt(q);
  return d > _SurfaceDryDepth ? d : -_SurfaceDryDrop;
}

// Surface height for the normal: a dry neighbour counts as level with the column, so the
// shore does not tilt the surface towards the bank.
float levelAt(ivec2 q, float own) {
  float d = depthAt(q);
  return d > _SurfaceDryDepth ? groundAt(q) + d : own;
}

void main() {
  count = max(ivec2(_RivoCountXZ.xy), ivec2(1));
  ivec2 p = clamp(ivec2(floor(a_uv0.xy * vec2(count - 1) + 0.5)), ivec2(0), count - 1);
  float ground = groundAt(p);
  float depth = depthAt(p);
  bool wet = depth > _SurfaceDryDepth;
  float surface = wet ? ground + depth : ground - _SurfaceDryDrop;
  float height = a_uv0.w > 0.5 ? surface : ground - _SurfaceDryDrop;

  vec4 world = _ObjectToWorld * vec4(a_position.x, 0.0, a_position.z, 1.0);
  world.y = height;

  vec3 normal;
  if (a_uv0.z > 0.5) {
    normal = normalize(mat3(_ObjectToWorld) * a_normal);
  } else {
    float own = ground + depth;
    float hl = levelAt(p - ivec2(1, 0), own), hr = levelAt(p + ivec2(1, 0), own);
    float hb = levelAt(p - ivec2(0, 1), own), ht = levelAt(p + ivec2(0, 1), own);
    vec3 ti = mat3(_ObjectToWorld) * vec3(2.0 * _RivoSeparationXZ.x, 0.0, 0.0) + vec3(0.0, hr - hl, 0.0);
    vec3 tj = mat3(_ObjectToWorld) * vec3(0.0, 0.0, 2.0 * _RivoSeparationXZ.y) + vec3(0.0, ht - hb, 0.0);
    normal = normalize(cross(tj, ti));
  }

  // For the rim: the liquid's height over the ground, negative on a dry column (whose vertex
  // sinks under the ground), is 0 where the surface meets the ground; with how steeply it changes
  // (per world unit across), the fragment finds its distance to that waterline. A pool deeper
  // than _SurfaceRimDepth must lie within two columns, so a film has no rim.
  float deepest = depth;
  for (int dj = -2; dj <= 2; ++dj)
    for (int di = -2; di <= 2; ++di) deepest = max(deepest, depthAt(p + ivec2(di, dj)));
  vec2 gradient = vec2(signedAt(p + ivec2(1, 0)) - signedAt(p - ivec2(1, 0)),
                       signedAt(p + ivec2(0, 1)) - signedAt(p - ivec2(0, 1))) / (2.0 * _RivoSeparationXZ.xy);
  v_slope = length(gradient);
  v_level = signedAt(p);
  v_pool = a_uv0.z > 0.5 ? 0.0 : smoothstep(0.5 * _SurfaceRimDepth, _SurfaceRimDepth, deepest);

  v_world = world.xyz;
  v_normal = normal;
  v_color = texelFetch(_RivoDataD, p, 0);
  v_material = vec2(texelFetch(_RivoDataE, p, 0).g, texelFetch(_RivoDataF, p, 0).r);
  v_depth = wet ? depth : 0.0;
  v_wall = a_uv0.z;
  v_height = a_uv0.w * max(surface - ground, 0.0);
  gl_Position = _MatrixVP * world;
}

#pragma stage fragment
uniform vec4 _Time;
uniform vec4 _LightDirection;
uniform vec4 _LightColor;
uniform vec4 _AmbientSky;
uniform vec4 _AmbientGround;
uniform vec3 _WorldSpaceCameraPos;
uniform float _SurfaceAbsorption;  // per world unit of depth: how fast the tint darkens
uniform float _SurfaceClarity;     // opacity of the shallowest water (a thinner film fades out)
uniform float _SurfaceOpacity;     // per world unit of depth: how fast the liquid clouds over
uniform float _SurfaceRipple;      // strength of the small moving ripples
uniform float _SurfaceRimWidth;    // width of the foam rim along the waterline, world units
uniform vec4 _SurfaceDeepColor;    // linear colour the tint darkens towards
uniform vec4 _SurfaceFoamColor;
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec2 v_material;
in float v_depth;
in float v_wall;
in float v_height;
in float v_level;
in float v_slope;
in float v_pool;
out vec4 o_color;

// A lattice point's value from integer arithmetic, the same bits on every GPU. (sin() of the
// large arguments a dot product of lattice points gives is reduced differently by each GPU,
// and coarsely by some, so a sin-based hash moved the foam and the highlights between them.)
float hash(vec2 p) {
  uvec2 q = uvec2(ivec2(p) + ivec2(65536));
  uint h = (q.x * 1597334677u) ^ (q.y * 3812015801u);
  h = (h ^ (h >> 16u)) * 2246822519u;
  h ^= h >> 13u;
  return float(h >> 8u) * (1.0 / 16777216.0);
}
float noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}

// Two crossing wave trains that drift with time: small slopes for the moving highlights.
vec2 ripple(vec2 xz, float t) {
  vec2 a = vec2(0.8, 0.6), b = vec2(-0.5, 0.85);
  float pa = dot(xz, a) * 3.1 + t * 1.3, pb = dot(xz, b) * 4.3 - t * 1.1;
  vec2 slope = a * cos(pa) * 0.6 + b * cos(pb) * 0.4;
  slope += (vec2(noise(xz * 2.5 + t * 0.4), noise(xz * 2.5 - t * 0.35 + 7.0)) - 0.5) * 0.5;
  return slope;
}

void main() {
  float t = _Time.y;
  float depth = v_depth;
  vec3 n = normalize(v_normal);
  if (v_wall < 0.5) {
    vec2 s = ripple(v_world.xz, t) * _SurfaceRipple * smoothstep(0.005, 0.06, depth);
    n = normalize(n + vec3(-s.x, 0.0, -s.y) * 0.6);
  }
  vec3 v = normalize(_WorldSpaceCameraPos - v_world);
  if (dot(n, v) < 0.0 && v_wall > 0.5) n = -n;
  vec3 l = -_LightDirection.xyz;
  float lightOn = _LightDirection.w;
  float ndl = max(dot(n, l), 0.0) * lightOn;

  // Beer-like tint: thin liquid shows its own colour, deep liquid darkens towards the deep
  // colour; a wall is darker towards its foot.
  float column = depth;
  float transmit = exp(-column * _SurfaceAbsorption);
  vec3 tint = v_color.rgb;
  vec3 body = mix(_SurfaceDeepColor.rgb, tint, transmit);
  vec3 ambient = mix(_AmbientGround.rgb, _AmbientSky.rgb, n.y * 0.5 + 0.5);
  vec3 lit = body * (ambient * 0.9 + _LightColor.rgb * (0.35 + 0.4 * ndl));
  if (v_wall > 0.5) lit *= mix(0.55, 1.0, clamp(v_height / max(depth, 1e-4), 0.0, 1.0));

  // Sky reflection (Schlick) and a sharp highlight; smoothness from E, never matte.
  float cosv = max(dot(n, v), 0.0);
  float fresnel = 0.03 + 0.97 * pow(1.0 - cosv, 5.0);
  // The sky lies on the water at a grazing view; on shallow water a little of it always does,
  // which tells clear water from the wet ground under it.
  vec3 sky = mix(_AmbientSky.rgb * 1.6, vec3(0.85, 0.93, 1.0), 0.35);
  lit = mix(lit, sky, 0.14 * exp(-column * 4.0) + fresnel * 0.6);
  float smoothness = clamp(max(v_material.x, 0.8), 0.0, 0.85);
  vec3 h = normalize(l + v);
  float gloss = exp2(10.0 * smoothness + 1.0);
  float spec = pow(max(dot(n, h), 0.0), gloss) * 1.2 * ndl;
  // Glints of the bright sky on the ripples' slopes: a light a little off the mirror image of
  // the view, so only slopes facing it sparkle, wherever the sun stands.
  vec3 mirror = normalize(vec3(-v.x, v.y, -v.z) - vec3(0.0, 0.35, 0.0));
  float glint = pow(max(dot(n, normalize(mirror + v)), 0.0), 600.0) * smoothstep(0.01, 0.06, depth);

  // Clear where thin: a film of a few millimetres is not seen at all (the wet ground under it
  // is), water from about a centimetre shows, and it clouds over with depth.
  float present = smoothstep(0.5 * _SurfaceDryDepth + 0.001, 0.012, column);
  float alpha = mix(_SurfaceClarity, 0.95, 1.0 - exp(-column * _SurfaceOpacity));
  alpha = max(alpha, fresnel * 0.7) * present;
  alpha *= v_color.a;
  // The highlight shows on clear liquid too: it is added over what lies below.
  lit += (_LightColor.rgb * spec + vec3(0.9, 0.96, 1.0) * glint * 0.45) / max(alpha, 0.2);

  // Foam: what F carries, and the rim of a pool; both broken up and drifting, so they live.
  float breakup = noise(v_world.xz * 7.0 + vec2(t * 0.45, -t * 0.3)) * 0.6 + noise(v_world.xz * 19.0 - t * 0.7) * 0.4;
  // The distance to the waterline is the depth over its slope: the rim keeps its width on any shore.
  float above = max(v_level, 0.0);
  float toShore = above / max(v_slope, 1e-3);
  float rim = v_pool * (1.0 - smoothstep(0.25, 1.0, toShore / _SurfaceRimWidth));
  float rimFoam = smoothstep(0.35, 0.7, rim * (0.2 + 1.0 * breakup));
  float carried = smoothstep(0.12, 0.55, v_material.y * (0.6 + 0.7 * breakup));
  float foam = v_wall > 0.5 ? 0.0 : max(rimFoam, carried);
  vec3 foamLit = _SurfaceFoamColor.rgb * (ambient + _LightColor.rgb * (0.3 + 0.7 * ndl));
  lit = mix(lit, foamLit, foam);
  alpha = mix(alpha, 0.92, foam);

  // The very edge fades out instead of ending in a hard line; foam holds to the waterline.
  if (v_wall < 0.5) alpha *= mix(smoothstep(0.0, 0.015, above), smoothstep(0.0, 0.002, above), foam);
  else alpha *= step(0.001, v_height);
  o_color = vec4(lit, clamp(alpha, 0.0, 1.0));
}
