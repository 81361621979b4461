// A user geometry shader for the model cases: every triangle passed on moved a quarter of the
// target's width to the right (half a unit of clip space).
gs_4_0
.primitive triangle
.topology trianglestrip
.maxvertices 3
.input SV_POSITION0 v0 xyzw position
.output SV_POSITION0 o0 xyzw position
mov r0, v[0][0]
mad r0.x, r0.w, l(0.5), r0.x
mov o0, r0
emit
mov r0, v[1][0]
mad r0.x, r0.w, l(0.5), r0.x
mov o0, r0
emit
mov r0, v[2][0]
mad r0.x, r0.w, l(0.5), r0.x
mov o0, r0
emit
cut
ret
