// The body of the liquid: the box of RivoUnderwater, whose mesh holds only its layout (every
// vertex at height 1 on the top or 0 on the bottom, faces turned inwards). The vertex stage puts
// a height-1 vertex at the liquid surface less _RivoSurfaceOffset and a height-0 vertex at the
// ground less _RivoGroundOffset, from the simulation's textures; over a dry column both meet, so
// the box closes there. Vertices are kept on the grid, so a box larger than the grid never leaves
// it. A vertex on the grid's border moves out by _UnderwaterEdgeOffset (world units), so that the
// section of the liquid shows on a tray side that stands that far outside the grid.
//
// Seen from above the surface (_RivoCameraHeight higher than the liquid there) only the sides
// are drawn: a section through the liquid, lighter under the surface, darker with depth below it.
// Seen from below, every face is drawn as the liquid's haze.
uniform mat4 _ObjectToWorld;
uniform mat4 _MatrixVP;
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataC;
uniform highp sampler2D _RivoDataD;
uniform vec4 _RivoCountXZ;
uniform mat4 _RivoMatrix;
uniform float _RivoGroundOffset;
uniform float _RivoSurfaceOffset;
uniform float _UnderwaterDryDepth;    // depth below which a column counts as dry
uniform float _UnderwaterEdgeOffset;  // how far border vertices move out of the grid

#pragma queue transparent
#pragma blend alpha
#pragma zwrite off
#pragma cull off

#pragma stage vertex
layout(location = 0) in vec3 a_position;
out vec3 v_world;
out vec4 v_color;
out float v_surface;   // world height of the liquid surface over this vertex
out float v_level;     // 1 on the top, 0 on the bottom, between on a side

void main() {
  ivec2 count = max(ivec2(_RivoCountXZ.xy), ivec2(1));
  vec4 world = _ObjectToWorld * vec4(a_position.x, 0.0, a_position.z, 1.0);
  mat4 toWorld = inverse(_RivoMatrix);
  vec3 stepI = (toWorld * vec4(1.0, 0.0, 0.0, 0.0)).xyz;
  vec3 stepJ = (toWorld * vec4(0.0, 1.0, 0.0, 0.0)).xyz;

  // Onto the grid: a vertex beyond the last column slides back onto it.
  vec2 q = (_RivoMatrix * world).xy;
  vec2 inside = clamp(q, vec2(0.0), vec2(count - 1));
  world.xyz += stepI * (inside.x - q.x) + stepJ * (inside.y - q.y);
  ivec2 p = clamp(ivec2(floor(inside + 0.5)), ivec2(0), count - 1);

  float ground = texelFetch(_RivoDataA, p, 0).r;
  float depth = texelFetch(_RivoDataC, p, 0).r;
  float bottom = ground - _RivoGroundOffset;
  float top = depth > _UnderwaterDryDepth ? max(ground + depth - _RivoSurfaceOffset, bottom) : bottom;
  world.y = a_position.y > 0.5 ? top : bottom;

  vec3 outward = vec3(0.0);
  if (p.x == 0) outward -= normalize(stepI);
  if (p.x == count.x - 1) outward += normalize(stepI);
  if (p.y == 0) outward -= normalize(stepJ);
  if (p.y == count.y - 1) outward += normalize(stepJ);
  outward.y = 0.0;
  world.xyz += outward * _UnderwaterEdgeOffset;

  v_world = world.xyz;
  v_color = texelFetch(_RivoDataD, p, 0);
  v_surface = depth > _UnderwaterDryDepth ? ground + depth : bottom;
  v_level = a_position.y;
  gl_Position = _MatrixVP * world;
}

#pragma stage fragment
uniform vec4 _LightDirection;
uniform vec4 _LightColor;
uniform vec4 _AmbientSky;
uniform vec4 _AmbientGround;
uniform float _RivoCameraHeight;
uniform float _UnderwaterAbsorption;  // per world unit below the surface: how fast it darkens
uniform vec4 _UnderwaterDeepColor;    // linear colour the liquid darkens towards
in vec3 v_world;
in vec4 v_color;
in float v_surface;
in float v_level;
out vec4 o_color;

void main() {
  bool topFace = v_level > 0.999;
  bool bottomFace = v_level < 0.001;
  bool above = _RivoCameraHeight > v_surface;
  // From above, the surface shows the top and the ground hides the bottom.
  if (above && (topFace || bottomFace)) discard;

  float below = max(v_surface - v_world.y, 0.0);
  float transmit = exp(-below * _UnderwaterAbsorption);
  vec3 body = mix(_UnderwaterDeepColor.rgb, v_color.rgb, transmit);
  float light = _LightDirection.w * max(-_LightDirection.y, 0.0);
  vec3 ambient = mix(_AmbientGround.rgb, _AmbientSky.rgb, 0.7);
  vec3 lit = body * (ambient * 0.9 + _LightColor.rgb * (0.25 + 0.35 * light));
  // A bright line just under the surface, where the section meets the air.
  float line = 1.0 - smoothstep(0.0, 0.012, below);
  lit = mix(lit, mix(v_color.rgb, vec3(1.0), 0.6), line * 0.7);
  float alpha = above ? mix(0.55, 0.92, 1.0 - transmit) : 0.35;
  o_color = vec4(lit, alpha * clamp(v_color.a + 0.15, 0.0, 1.0));
}
