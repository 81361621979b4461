// A user pixel shader for the model cases: the middle of the texture in slot 12, nothing else.
ps_4_0
.input SV_POSITION0 v0 xyzw position unused
.output SV_TARGET0 o0 xyzw
.sampler Sampler s12
.texture Texture t12
sample r0, l(0.5, 0.5, 0.0, 0.0), t12.xyzw, s12
mov o0, r0
ret
