// A user pixel shader for the Direct3D 9 model cases: the texture in slot 0, where the mesh's own
// diffuse texture goes with its own sampling, read at (1.5, 0.5), nothing else.
ps_3_0
def c40, 1.5, 0.5, 0.0, 0.0
dcl_2d s0
mov r1, c40
texld r0, r1, s0
mov oC0, r0
