// Smooths the tile height texture (_MainTex, red = height) into the blurred height field that
// displaces the terrain: a Gaussian of _BlurSigma texels over a disc of _BlurRadius texels
// (at most 8), edges clamped. One block of pixels per tile becomes a plateau with soft slopes
// to its neighbours. game/terrain/src/height_blur.cpp computes the same on the CPU.
uniform highp sampler2D _MainTex;
uniform float _BlurSigma;
uniform float _BlurRadius;

#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
void main() { gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }

#pragma stage fragment
out vec4 o_height;
void main() {
  ivec2 size = textureSize(_MainTex, 0);
  ivec2 p = ivec2(gl_FragCoord.xy);
  float sigma = max(_BlurSigma, 0.001);
  float radius = clamp(_BlurRadius, 0.0, 8.0);
  int r = int(ceil(radius));
  float sum = 0.0;
  float weights = 0.0;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      float d2 = float(dx * dx + dy * dy);
      if (d2 > radius * radius) continue;
      float w = exp(-d2 / (2.0 * sigma * sigma));
      ivec2 q = clamp(p + ivec2(dx, dy), ivec2(0), size - 1);
      sum += texelFetch(_MainTex, q, 0).r * w;
      weights += w;
    }
  }
  o_height = vec4(sum / weights, 0.0, 0.0, 1.0);
}
