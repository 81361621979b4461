// A user vertex shader for the Direct3D 9 model cases: the model's own transform from the base
// constants (world rows c94-c96, view columns c6-c8, projection columns c2-c5) of the position
// moved 30 along x.
vs_3_0
def c90, 30.0, 1.0, 0.0, 0.0
dcl_position v0
dcl_position o0
mov r0.xyz, v0
add r0.x, r0.x, c90.x
mov r0.w, c90.y
dp4 r1.x, r0, c94
dp4 r1.y, r0, c95
dp4 r1.z, r0, c96
mov r1.w, c90.y
dp4 r2.x, r1, c6
dp4 r2.y, r1, c7
dp4 r2.z, r1, c8
mov r2.w, c90.y
dp4 o0.x, r2, c2
dp4 o0.y, r2, c3
dp4 o0.z, r2, c4
dp4 o0.w, r2, c5
