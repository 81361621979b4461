// The built-in fallback font, written by tools/make-builtin-font.py: do not edit.
// Glyph picture converted from vgafix.fon of Debian's fonts-wine package (LGPL-2.1-or-later).
#include "VdFont.h"

namespace VaDed {

// A font data image without glyphs of its own: 8 x 16 metrics, its header block packed.
const uint8_t BuiltinFontImage[] = {
    0x46, 0x4e, 0x54, 0x46, 0x01, 0x00, 0x00, 0x00, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x84, 0x01, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
    0x01, 0x42, 0x00, 0x75, 0x00, 0x69, 0x00, 0x6c, 0x00, 0x74, 0x00, 0x69, 0x00, 0x6e, 0x00, 0x38,
    0x00, 0x78, 0x00, 0x31, 0x00, 0x36, 0x00, 0x01, 0x35, 0x07, 0x00, 0x06, 0x00, 0x10, 0x00, 0x10,
    0x01, 0x09, 0xef, 0x08, 0x00, 0x00, 0x00, 0xff, 0xff, 0x0d, 0x01, 0x7d, 0x03, 0xfb,
};
const int BuiltinFontImageSize = 78;

// 16 x 8 glyphs of 8 x 16 pixels, one bit per pixel (set = ink), rows of 16 bytes; packed,
// then in base64 with its size in front.
const char BuiltinFontPicture[] =
    "ewMAAAAAgAAHsDAAABAAF9EAAYcAFBDGY2GNk8YAZgAQopAgwAPGY2PNtmYAwwASkPf2beAQkPGAERHwA2YHxmAAwwZgExDx"
    "g8ABgYPAEAHxgAGAA2PD44ABgYfn4AfgERDwZ7bQExHwAAfwbbZwAYGAEJPwEJL2abbgAYGAAYMABgAQBlNjwOOwABAH8BCQ"
    "8BGTQBAI9gAQASATkPAAEZDwAAAAABGb8B5gHuAjw8DDw8Dn48fjw8AAAGAGBmZjxmZh5gZgZmZgAADAAwZm4MZgY2YGAMZm"
    "YYGBh+GAZuDAYGNnwBEQ8wAAwMZgwMPGZmfBg8PgEArwYYdgwYBmYGZhhmBgAAMH4MGHYMMAZ/BmYwAQAPGAAYAGYMAQlcMA"
    "EATwwAMBg8DH48Bjw8YDw8GBgGAGAYATq/AwEp6wHGAtMDfhh+HHx/fxxjPAZjYGNjHOcYYzZmYGA2YxgGZmBjczbDPGNjY2"
    "BgY2MYBmxgd3Njz2ZjYGNgYGBjGAZ4YHd7Y9tmfmBjfn5vfxgGcGB/a2PbAREfAQAveGB/b2POfgEhP2ZsYGtnY+BmAQlfN2"
    "MYZmZga2c2f2YBAH9gHWM8PGN/Y2McAV4C+QIBYu4BAUIeBR5gPGYAfhx+Pn5jZmNjZgAYYAwAAGM2Y2MYAQkPfxgwAQAPYw"
    "EJD2s2ZgMBIQ84AQAPHGYGGBgBCR9+DhhjZn8IPAwBCQ9+Y2MDGGNmPhwYGBgMDAAAYG8BAE88PjYYMAERD3YBCQ82YxhgGA"
    "YBAB8+Yz4YPhg2Yxh/AQkPAAcBMrYDAwEADwE6xgMBWQ8eADwA/wFi7wUBYjQCAWIBAQwAYAAGAQAFGBgwOAEKLAYBAA8YAQ"
    "kPARJ8AgEZDwAAAREPPHw8Pjw8Pnw4ODMYfnw8AGYBAAAYZmYYGDYYa2ZmAAZmYAEZDzwBCQ8+ZmBmfAEJHzgBCR9mZmBmYA"
    "E5HwFhPz4BAF8YPmY8GDM8Y2YBIqABAQotAwE6ywZmAVrLATwAAAFC1AQBJgH1BjsBQh4HBhhgbgFCJQIMGAEaXQQBQQ98Pj"
    "Y8PmZmYzPDfgEJH2ZmPAEA/WszwwYBGQ84MAEADx5mDAEZHzAYAQAfDGYYGBgYAQkPDBhmPD4ePDABIR9mGGYYNjM8YAEZXz"
    "A8Dj4YNjMYARFfYAYBKroCAVEPMAFZD2ABAL8Bcu0H";

}  // namespace VaDed
