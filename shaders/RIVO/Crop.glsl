// Fills the active target with the rectangle _CropOffset .. _CropOffset + _CropScale of
// _CropTexture (_CropSize: its size in texels), texel for texel when the sizes match.
uniform vec4 _CropOffset;
uniform vec4 _CropScale;
uniform highp sampler2D _CropTexture;
uniform vec4 _CropSize;

#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
out vec2 v_uv;
void main() {
  v_uv = _CropOffset.xy + a_uv0.xy * _CropScale.xy;
  gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0);
}

#pragma stage fragment
in vec2 v_uv;
out vec4 o_value;
void main() {
  ivec2 size = max(ivec2(_CropSize.xy), ivec2(1));
  ivec2 texel = clamp(ivec2(floor(v_uv * vec2(size))), ivec2(0), size - 1);
  o_value = texelFetch(_CropTexture, texel, 0);
}
