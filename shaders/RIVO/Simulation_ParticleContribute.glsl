// Pours landed particles (B.w < 0) into the grid. Each landed particle's quad covers the texel
// of its column; pass 0 computes there the column's new depth, colour, material values and foam
// from the data textures and every landed particle of that column (summed in slot order, so
// several particles in one column pour exactly once each and overlapping quads write the same
// value); pass 1 copies those texels from the temporaries ("_RivoDataC".."F" then point at
// them) into the simulation's textures. Custom channels of F stay: particles carry none.
uniform highp sampler2D _PartDataB;
uniform highp sampler2D _PartDataC;
uniform highp sampler2D _PartDataD;
uniform highp sampler2D _PartDataE;
uniform highp sampler2D _PartDataF;
uniform vec4 _PartCountXY;
uniform mat4 _RivoMatrix;
uniform vec4 _RivoCountXZ;
uniform highp sampler2D _RivoDataC;
uniform highp sampler2D _RivoDataD;
uniform highp sampler2D _RivoDataE;
uniform highp sampler2D _RivoDataF;
#pragma ztest always
#pragma zwrite off
#pragma cull off

// The column under a particle (the move pass snapped landed particles onto column centres).
ivec2 columnOf(vec3 position) { return ivec2(floor((_RivoMatrix * vec4(position, 1.0)).xy + 0.5)); }

#ifdef VERTEX
layout(location = 4) in vec4 a_uv0;
// Slot in x, quad corner in z and w. Particles that have not landed collapse off screen.
void placeQuad() {
  vec4 b = texelFetch(_PartDataB, ivec2(int(a_uv0.x), 0), 0);
  if (b.w >= 0.0) {
    gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
    return;
  }
  vec2 corner = vec2(columnOf(b.xyz)) + a_uv0.zw;
  gl_Position = vec4(corner / _RivoCountXZ.xy * 2.0 - 1.0, 0.0, 1.0);
}
#else
layout(location = 0) out vec4 o_depth;
layout(location = 1) out vec4 o_color;
layout(location = 2) out vec4 o_material;
layout(location = 3) out vec4 o_foam;
#endif

#pragma pass Contribute
#pragma stage vertex
void main() { placeQuad(); }
#pragma stage fragment
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  float depth = texelFetch(_RivoDataC, p, 0).r;
  vec4 color = texelFetch(_RivoDataD, p, 0);
  vec4 material = texelFetch(_RivoDataE, p, 0);
  vec4 foam = texelFetch(_RivoDataF, p, 0);
  float poured = 0.0;
  vec4 colorSum = vec4(0.0);
  vec4 materialSum = vec4(0.0);
  float foamSum = 0.0;
  int n = int(_PartCountXY.x);
  for (int k = 0; k < n; ++k) {
    ivec2 slot = ivec2(k, 0);
    vec4 b = texelFetch(_PartDataB, slot, 0);
    if (b.w >= 0.0 || columnOf(b.xyz) != p) continue;
    float a = max(0.0, texelFetch(_PartDataC, slot, 0).r);
    poured += a;
    colorSum += a * texelFetch(_PartDataD, slot, 0);
    materialSum += a * texelFetch(_PartDataE, slot, 0);
    foamSum += a * texelFetch(_PartDataF, slot, 0).r;
  }
  float total = depth + poured;
  if (poured > 0.0 && total > 1e-9) {
    color = (depth * color + colorSum) / total;
    material = (depth * material + materialSum) / total;
    foam.r = (depth * foam.r + foamSum) / total;
  }
  o_depth = vec4(total, 0.0, 0.0, 0.0);
  o_color = color;
  o_material = material;
  o_foam = foam;
}

#pragma pass CopyBack
#pragma stage vertex
void main() { placeQuad(); }
#pragma stage fragment
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  o_depth = texelFetch(_RivoDataC, p, 0);
  o_color = texelFetch(_RivoDataD, p, 0);
  o_material = texelFetch(_RivoDataE, p, 0);
  o_foam = texelFetch(_RivoDataF, p, 0);
}
