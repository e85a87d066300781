// Area read-back: one texel (_ReaderBufferPixel of a _ReaderBufferSize buffer) per grid
// column x = _ReaderPixel.x, over the rows _ReaderRangeY.x <= y < _ReaderRangeY.y.
//   pass 0 (Depth): B = sum of the liquid depth over the rows.
//   pass 1 (Shape): R = sum of depth x shape weight over the rows the shape counts, G = the
//     largest depth among them, B = its row (first row on ties), A = the ground height there.
// A row counts when its shape weight is above 0 and its liquid surface lies on or above
// the plane _ReaderShapePlane (normal xyz, distance w: dot(n, p) + w >= 0).
uniform vec4 _ReaderPixel;
uniform vec4 _ReaderBufferPixel;
uniform vec4 _ReaderBufferSize;
uniform vec4 _ReaderRangeY;
uniform mat4 _ReaderMatrix;        // grid coordinate (0..1 across the grid) to world
uniform mat4 _ReaderShapeMatrix;   // world to 0..1 across the area in x and z
uniform vec4 _ReaderShapePlane;
uniform highp sampler2D _ReaderShapeTexture;
uniform vec4 _ReaderShapeChannel;
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataC;
uniform vec4 _RivoCountXZ;

#ifdef VERTEX
layout(location = 4) in vec4 a_uv0;
void placeTexel() {
  vec2 texel = (_ReaderBufferPixel.xy + a_uv0.xy) / _ReaderBufferSize.xy;
  gl_Position = vec4(texel * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
out vec4 o_value;

ivec2 rows() {
  int n = int(_RivoCountXZ.y);
  return ivec2(clamp(int(_ReaderRangeY.x), 0, n), clamp(int(_ReaderRangeY.y), 0, n));
}

vec4 depthPass() {
  int x = int(_ReaderPixel.x);
  ivec2 r = rows();
  float sum = 0.0;
  for (int y = r.x; y < r.y; ++y) sum += texelFetch(_RivoDataC, ivec2(x, y), 0).r;
  return vec4(0.0, 0.0, sum, 0.0);
}

vec4 shapePass() {
  int x = int(_ReaderPixel.x);
  ivec2 r = rows();
  vec2 last = max(_RivoCountXZ.xy - 1.0, vec2(1.0));
  float total = 0.0;
  float deepest = 0.0;
  int deepestRow = r.x;
  float deepestGround = r.x < r.y ? texelFetch(_RivoDataA, ivec2(x, r.x), 0).r : 0.0;
  for (int y = r.x; y < r.y; ++y) {
    float ground = texelFetch(_RivoDataA, ivec2(x, y), 0).r;
    float depth = texelFetch(_RivoDataC, ivec2(x, y), 0).r;
    vec3 world = (_ReaderMatrix * vec4(float(x) / last.x, float(y) / last.y, 0.0, 1.0)).xyz;
    vec3 surface = vec3(world.x, ground + depth, world.z);
    vec3 s = (_ReaderShapeMatrix * vec4(surface, 1.0)).xyz;
    bool inside = all(greaterThanEqual(s.xz, vec2(0.0))) && all(lessThanEqual(s.xz, vec2(1.0)));
    float weight = inside ? dot(texture(_ReaderShapeTexture, s.xz), _ReaderShapeChannel) : 0.0;
    bool above = dot(_ReaderShapePlane.xyz, surface) + _ReaderShapePlane.w >= 0.0;
    if (weight <= 0.0 || !above) continue;
    total += depth * weight;
    if (depth > deepest) {
      deepest = depth;
      deepestRow = y;
      deepestGround = ground;
    }
  }
  return vec4(total, deepest, float(deepestRow), deepestGround);
}
#endif

#pragma pass Depth
#pragma stage vertex
void main() { placeTexel(); }
#pragma stage fragment
void main() { o_value = depthPass(); }

#pragma pass Shape
#pragma stage vertex
void main() { placeTexel(); }
#pragma stage fragment
void main() { o_value = shapePass(); }
