// Blurs the camera's normals (_MainTex: view-space normal * 0.5 + 0.5 in rgb, linear depth /
// far in a) over a disc of _BlurRadius texels (at most 6) with Gaussian weights, lowered across
// depth steps so that the normals of one object do not bleed into the one behind it. The
// result keeps the encoding; its normals are renormalised.
uniform highp sampler2D _MainTex;
uniform float _BlurRadius;
uniform float _DepthFalloff;

#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
void main() { gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }

#pragma stage fragment
out vec4 o_color;
void main() {
  ivec2 size = textureSize(_MainTex, 0);
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 centre = texelFetch(_MainTex, clamp(p, ivec2(0), size - 1), 0);
  float radius = clamp(_BlurRadius, 0.0, 6.0);
  int r = int(ceil(radius));
  float sigma = max(radius * 0.5, 0.5);
  vec3 sum = vec3(0.0);
  float weights = 0.0;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      float d2 = float(dx * dx + dy * dy);
      if (d2 > radius * radius + 0.001) continue;
      vec4 s = texelFetch(_MainTex, clamp(p + ivec2(dx, dy), ivec2(0), size - 1), 0);
      float w = exp(-d2 / (2.0 * sigma * sigma)) * exp(-abs(s.a - centre.a) * _DepthFalloff);
      sum += (s.rgb * 2.0 - 1.0) * w;
      weights += w;
    }
  }
  vec3 n = weights > 0.0 ? sum / weights : centre.rgb * 2.0 - 1.0;
  float len = length(n);
  n = len > 1e-4 ? n / len : vec3(0.0, 0.0, 1.0);
  o_color = vec4(n * 0.5 + 0.5, centre.a);
}
