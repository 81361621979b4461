// A user vertex shader for the model cases: the model's own transform from the vertex base
// constants (world rows 11-13, view rows 8-10, projection rows 4-7) of the position moved 30 along x.
vs_4_0
.input POSITION0 v0 xyz
.output SV_POSITION0 o0 xyzw position
.cbuffer VertexBase cb1 16
mov r0.xyz, v0.xyzx
add r0.x, r0.x, l(30.0)
mov r0.w, l(1.0)
dp4 r1.x, r0, cb1[11]
dp4 r1.y, r0, cb1[12]
dp4 r1.z, r0, cb1[13]
mov r1.w, l(1.0)
dp4 r2.x, r1, cb1[8]
dp4 r2.y, r1, cb1[9]
dp4 r2.z, r1, cb1[10]
mov r2.w, l(1.0)
dp4 o0.x, r2, cb1[4]
dp4 o0.y, r2, cb1[5]
dp4 o0.z, r2, cb1[6]
dp4 o0.w, r2, cb1[7]
ret
