// Area read-back: one texel per grid column, over the rows _ReaderRangeY.x <= y < _ReaderRangeY.y.
//   Depth: B = sum of the liquid depth over the rows.
//   Shape: R = sum of depth x shape weight over the rows the shape counts, G = the largest
//     depth among them, B = its row (first row on ties), A = the ground height there.
// A row counts when its shape weight is above 0 and its liquid surface lies on or above
// the plane _ReaderShapePlane (normal xyz, distance w: dot(n, p) + w >= 0).
// Passes 0 (Depth) and 1 (Shape) write column _ReaderPixel.x into the texel _ReaderBufferPixel
// of a _ReaderBufferSize buffer (drawn with the full-screen quad). Passes 2 (DepthColumns) and
// 3 (ShapeColumns) write a whole request in one draw of points: point k (a_uv0.x) below
// _ReaderTexelCount holds column _ReaderPixel.x + k in buffer texel _ReaderFirstTexel + k
// (row-major, wrapping rows), worked out in the vertex stage; spare points land outside.
#pragma include "RIVO/ReaderCommon"
uniform vec4 _ReaderRangeY;
uniform mat4 _ReaderMatrix;        // grid coordinate (0..1 across the grid) to world
uniform mat4 _ReaderShapeMatrix;   // world to 0..1 across the area in x and z
uniform vec4 _ReaderShapePlane;
uniform highp sampler2D _ReaderShapeTexture;
uniform vec4 _ReaderShapeChannel;
uniform highp sampler2D _RivoDataA;
uniform highp sampler2D _RivoDataC;
uniform vec4 _RivoCountXZ;

ivec2 rows() {
  int n = int(_RivoCountXZ.y);
  return ivec2(clamp(int(_ReaderRangeY.x), 0, n), clamp(int(_ReaderRangeY.y), 0, n));
}

vec4 depthPass(int x) {
  ivec2 r = rows();
  float sum = 0.0;
  for (int y = r.x; y < r.y; ++y) sum += texelFetch(_RivoDataC, ivec2(x, y), 0).r;
  return vec4(0.0, 0.0, sum, 0.0);
}

vec4 shapePass(int x) {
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
    // Level 0 explicitly: the vertex stage has no derivatives to pick a level from.
    float weight = inside ? dot(textureLod(_ReaderShapeTexture, s.xz, 0.0), _ReaderShapeChannel) : 0.0;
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


#pragma zwrite off
#pragma ztest always
#pragma blend off
#pragma cull off

#pragma pass Depth
#pragma stage vertex
void main() { placeTexel(); }
#pragma stage fragment
void main() { o_value = depthPass(int(_ReaderPixel.x)); }

#pragma pass Shape
#pragma stage vertex
void main() { placeTexel(); }
#pragma stage fragment
void main() { o_value = shapePass(int(_ReaderPixel.x)); }

#pragma pass DepthColumns
#pragma stage vertex
void main() {
  int k = int(a_uv0.x);
  v_value = vec4(0.0);
  if (placePoint(k)) v_value = depthPass(int(_ReaderPixel.x) + k);
}
#pragma stage fragment
void main() { o_value = v_value; }

#pragma pass ShapeColumns
#pragma stage vertex
void main() {
  int k = int(a_uv0.x);
  v_value = vec4(0.0);
  if (placePoint(k)) v_value = shapePass(int(_ReaderPixel.x) + k);
}
#pragma stage fragment
void main() { o_value = v_value; }
