// The filler's water surface: a translucent blue sheet. Its height comes from the mesh, which the
// water deformer lifts to the level image; the vertex stage reads the level image itself
// ("_waterHeight") and the ground brightness under the vertex (UV set 1, x) to find the depth:
// dry ground draws nothing, shallow water is pale and clear, deep water darker and denser.
// Both are taken per vertex, at the texel corners the mesh vertices sit on, so that on dry
// ground they agree and every fragment between dry vertices is dropped; a level sampled per
// fragment against a ground interpolated per vertex would differ on curved ground.
uniform mat4 _ObjectToWorld;
uniform mat4 _WorldToObject;
uniform mat4 _MatrixVP;
uniform sampler2D _waterHeight;
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
#pragma queue transparent
#pragma blend alpha
#pragma zwrite off
#pragma cull off

#pragma stage vertex
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 4) in vec4 a_uv0;
layout(location = 5) in vec4 a_uv1;
out vec3 v_world;
out vec3 v_normal;
out float v_depth;
void main() {
  vec4 world = _ObjectToWorld * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = mat3(transpose(_WorldToObject)) * a_normal;
  v_depth = dot(textureLod(_waterHeight, a_uv0.xy, 0.0).rgb, kLuma) - a_uv1.x;
  gl_Position = _MatrixVP * world;
}

#pragma stage fragment
uniform vec4 _ShallowColor;   // linear, alpha = opacity at the shore
uniform vec4 _DeepColor;      // linear, alpha = opacity at _DepthScale
uniform float _DepthScale;    // depth (in brightness) at which the deep colour is reached
uniform float _Smoothness;
uniform vec4 _LightDirection;
uniform vec4 _LightColor;
uniform vec4 _AmbientSky;
uniform vec3 _WorldSpaceCameraPos;
in vec3 v_world;
in vec3 v_normal;
in float v_depth;
out vec4 o_color;

// One byte of the 8-bit level image: filtering may round by half of one, so below it the level
// equals the ground.
const float kDry = 1.0 / 255.0;

void main() {
  float depth = v_depth;
  if (depth <= kDry) discard;
  float t = clamp(depth / max(_DepthScale, 1e-4), 0.0, 1.0);
  vec4 water = mix(_ShallowColor, _DeepColor, t);
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  vec3 l = -_LightDirection.xyz;
  float ndl = max(dot(n, l), 0.0) * _LightDirection.w;
  vec3 v = normalize(_WorldSpaceCameraPos - v_world);
  vec3 h = normalize(l + v);
  float spec = pow(max(dot(n, h), 0.0), exp2(10.0 * _Smoothness + 1.0)) * _Smoothness * ndl;
  vec3 color = water.rgb * (_AmbientSky.rgb + _LightColor.rgb * ndl) + _LightColor.rgb * spec;
  // The shore fades in over a few bytes of depth instead of a hard edge.
  float shore = smoothstep(kDry, 6.0 / 255.0, depth);
  o_color = vec4(color, water.a * shore + spec * shore);
}
