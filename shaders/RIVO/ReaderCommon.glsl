// What the read-back shaders share: where in the batch buffer a pass writes, and the values
// the vertex stage hands to the fragment stage. A pass draws either the full-screen quad over
// the one texel _ReaderBufferPixel (placeTexel) or a list of points, point k on buffer texel
// _ReaderFirstTexel + k, row-major and wrapping rows (placePoint).
uniform vec4 _ReaderPixel;
uniform vec4 _ReaderBufferPixel;
uniform vec4 _ReaderBufferSize;
uniform float _ReaderFirstTexel;
uniform float _ReaderTexelCount;

#ifdef VERTEX
layout(location = 4) in vec4 a_uv0;
flat out vec4 v_value;
// The quad covers exactly the one texel of the buffer this pass writes.
void placeTexel() {
  vec2 texel = (_ReaderBufferPixel.xy + a_uv0.xy) / _ReaderBufferSize.xy;
  gl_Position = vec4(texel * 2.0 - 1.0, 0.0, 1.0);
}
// A one-pixel point on the centre of texel _ReaderFirstTexel + k; false (the point is placed
// outside the view) for the spare vertices of a mesh with more than _ReaderTexelCount.
bool placePoint(int k) {
  gl_PointSize = 1.0;
  if (k >= int(_ReaderTexelCount)) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return false;
  }
  int width = int(_ReaderBufferSize.x);
  int index = int(_ReaderFirstTexel) + k;
  vec2 centre = vec2(float(index % width), float(index / width)) + 0.5;
  gl_Position = vec4(centre / _ReaderBufferSize.xy * 2.0 - 1.0, 0.0, 1.0);
  return true;
}
#endif

#ifdef FRAGMENT
out vec4 o_value;
flat in vec4 v_value;
#endif
