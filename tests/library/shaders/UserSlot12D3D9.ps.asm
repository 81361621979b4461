// A user pixel shader for the Direct3D 9 model cases: the texture in slot 12 read at (1.5, 0.5),
// nothing else: where that lands is up to the slot's addressing and filter.
ps_3_0
def c40, 1.5, 0.5, 0.0, 0.0
dcl_2d s12
mov r1, c40
texld r0, r1, s12
mov oC0, r0
