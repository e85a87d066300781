// Writes _ReplaceTexture x _ReplaceValues into the normalized rectangle _ReplaceOffset ..
// _ReplaceOffset + _ReplaceScale of the active target; texels outside are not drawn. With a
// texture as large as the rectangle, texel (i, j) of the rectangle gets texel (i, j).
uniform vec4 _ReplaceOffset;
uniform vec4 _ReplaceScale;
uniform highp sampler2D _ReplaceTexture;
uniform vec4 _ReplaceValues;
uniform vec4 _ReplaceSize;

#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
out vec2 v_local;
void main() {
  v_local = a_uv0.xy;
  gl_Position = vec4((_ReplaceOffset.xy + a_uv0.xy * _ReplaceScale.xy) * 2.0 - 1.0, 0.0, 1.0);
}

#pragma stage fragment
in vec2 v_local;
out vec4 o_value;
void main() {
  ivec2 size = max(ivec2(_ReplaceSize.xy), ivec2(1));
  ivec2 texel = clamp(ivec2(floor(v_local * vec2(size))), ivec2(0), size - 1);
  o_value = texelFetch(_ReplaceTexture, texel, 0) * _ReplaceValues;
}
