// Written by tools/shader-pack: the Live2D shader packs, one per Direct3D back end. Each is a
// packed archive in one LZ block, as base64 with its size in front; it holds only a manifest.
#include "VdLive2D.h"

namespace VaDed {
char Live2DShaderPackD3D9[] = "9gAAAAWgEAAPYAAAABVkQIAJAAAABAAAERAG8BGQcoARkHcAEZB6QDAREH/wEZDwEhAPVpeXSo6CjKaG51/94oyWFseraMTNByanLun0yZOQIb6cRp3WV9YqCMZtZuahyQZzzLmBzqrf0EeAWD+TZ9LPinAQkGcC+D+TZ/BHiPAQkNeI/BcwEJBgkBEQ2TW7Z1LviHI/k+f6x4jwfBNn8s2AEAKW3seIeBeT7dLHCNA/k2+RR4jasBETCD+T7dAQkGASFTdYwBKVoBDQEGASE+AYki/TfojfGgq694PRFWDomwKWBitw3rgdLPs2IyJrQqogaWg5FzkhKc";
char Live2DShaderPackD3D11[] = "9AAAAAWwEAAPQAAAABVkQIAJAAAABAAAERAHABGQcoAVkPpAMBEQf/ARkPASEATGZn/55MmXNncP7JeplwbnLxgCj9aX10+dg7/SA+IJeme9Fha3To3zKZbmB//6ECZzzLmBzqrf0EeAWD+TZ9LPinAQkGcC+D+TZ/BHiPAQkNeI/A+x4BAAYJARENk1u2dS74hyP5Pn+seI8HwTZ/LNgBAClt7HiHgXk+3SxwjQP5NvkUeI2rAREwg/k+3QEJBgEhU3WMASlaAQ0BBgEhPgGJIv036I3xoKuveD0RVg6JsClgYrcN64HSz7NiMia0KqIGloORc5ISnA";
}  // namespace VaDed
