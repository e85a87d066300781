// Depth from the light, into an R32F target (sampled by Lit's ShadowFactor).
uniform mat4 _ObjectToWorld;
uniform mat4 _MatrixVP;
#pragma cull off
#pragma stage vertex
layout(location = 0) in vec3 a_position;
void main() { gl_Position = _MatrixVP * _ObjectToWorld * vec4(a_position, 1.0); }
#pragma stage fragment
out vec4 o_depth;
void main() { o_depth = vec4(gl_FragCoord.z); }
