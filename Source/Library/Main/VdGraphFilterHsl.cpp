// The filters that take a pixel apart into a hue colour, a saturation and a lightness in integer
// arithmetic and put it together again: hue, saturation and brightness, and brightness scale.
#include <algorithm>

#include "VdGraphFilterPixels.h"

namespace VaDed {

using namespace FilterPixels;

namespace {

struct Lightness {
  int max, min, sum, l, s;
};

// max, min, their sum, the lightness and the saturation (0 to 256) of a colour given as red,
// green, blue.
Lightness MeasureLightness(int r, int g, int b) {
  Lightness m;
  m.max = std::max({r, g, b});
  m.min = std::min({r, g, b});
  m.sum = m.max + m.min;
  m.l = m.sum >> 1;
  if (m.max == m.min) {
    m.s = 0;
  } else {
    const int d = m.l <= 128 ? m.sum : 512 - m.sum;
    m.s = (m.max - m.min) * 256 / d;
  }
  return m;
}

// The hue colour of a hue of 0 to 1535 as red, green, blue.
void HueColor(int hue, int* rgb) {
  const int f = hue & 255;
  switch (hue >> 8) {
    case 0: rgb[0] = 255, rgb[1] = f, rgb[2] = 0; break;
    case 1: rgb[0] = 255 - f, rgb[1] = 255, rgb[2] = 0; break;
    case 2: rgb[0] = 0, rgb[1] = 255, rgb[2] = f; break;
    case 3: rgb[0] = 0, rgb[1] = 255 - f, rgb[2] = 255; break;
    case 4: rgb[0] = f, rgb[1] = 0, rgb[2] = 255; break;
    default: rgb[0] = 255, rgb[1] = 0, rgb[2] = 255 - f; break;
  }
}

// A hue colour moved toward grey as the saturation falls, then toward black or white by the
// lightness; the right shifts are arithmetic.
void Recompose(int* rgb, int s, int l) {
  for (int c = 0; c < 3; ++c) {
    int v = rgb[c] + (((128 - rgb[c]) * (256 - s)) >> 8);
    v = l > 128 ? v + (((255 - v) * (l - 128) * 2) >> 8) : (l * 2 * v) >> 8;
    rgb[c] = v & 0xFF;
  }
}

// The result pixel from red, green, blue: bytes blue, green, red, and the source's alpha.
template <bool Premultiplied>
void StoreHsl(uint8_t* d, const int* rgb, int alpha) {
  const int bgr[3] = {rgb[2], rgb[1], rgb[0]};
  StoreColor<Premultiplied>(d, bgr, alpha);
}

}  // namespace

int FilterKernel_Hsb(FilterWork* work, int type, float hue, float saturation, float brightness, int premultiplied) {
  const float turn = type == 0 ? std::clamp(hue / 360.0f, -0.5f, 0.5f) : std::clamp(hue / 360.0f, 0.0f, 1.0f);
  const float sat = std::clamp(saturation / 100.0f, -1.0f, 1.0f);
  const float bright = brightness / 100.0f;
  if (ShadersAvailable == 1) {
    FilterBackend_Hsb(work, type, turn * 6.0f, sat, bright, premultiplied);
    return 0;
  }
  int h = static_cast<int>(turn * 6.0f * 256.0f);
  if (type != 0 && h == 1536) h = 0;
  // The sum is truncated as a whole: a saturation just above -1 keeps a trace of its colour.
  const int k = static_cast<int>((sat > 0.0f ? sat * 5.0f : sat) * 256.0f + 256.0f);
  // Beyond full brightening or darkening the channels would leave 0 to 255 and the saturation's
  // divisor could reach 0: the software path keeps the brightness to its stated range (the
  // shaders clamp their own colours).
  const int l = static_cast<int>(std::clamp(bright, -1.0f, 1.0f) * 256.0f);
  return WithPremultiplied(premultiplied, [&](auto flag) {
    return MapPixels(work, [&](const uint8_t* s, uint8_t* d) {
      uint8_t colour[4];
      ColorOf<decltype(flag)::value>(s, colour);
      int rgb[3] = {colour[2], colour[1], colour[0]};
      for (int& c : rgb) c = l > 0 ? c + (((255 - c) * l) >> 8) : (c * (256 + l)) >> 8;
      const Lightness m = MeasureLightness(rgb[0], rgb[1], rgb[2]);
      int hueOf = 0;
      if (type != 0) {
        hueOf = h;
      } else if (m.max != m.min) {
        const int span = m.max - m.min;
        const auto q = [&](int c) { return (m.max - c) * 256 / span; };
        if (rgb[0] == m.max) {
          hueOf = q(rgb[2]) - q(rgb[1]);
        } else if (rgb[1] == m.max) {
          hueOf = q(rgb[0]) - q(rgb[2]) + 512;
        } else {
          hueOf = q(rgb[1]) - q(rgb[0]) + 1024;
        }
        if (hueOf < 0) hueOf += 1536;
      }
      if (type == 0) {
        hueOf += h;
        if (hueOf < 0) hueOf += 1536;
        if (hueOf >= 1536) hueOf -= 1536;
      }
      int out[3];
      HueColor(hueOf, out);
      Recompose(out, std::min(256, (k * m.s) >> 8), m.l);
      StoreHsl<decltype(flag)::value>(d, out, s[3]);
    });
  });
}

int FilterKernel_BrightScale(FilterWork* work, int low, int high, int premultiplied) {
  low = std::clamp(low, 0, 254);
  high = std::clamp(high, 1, 255);
  if (low == high) high = low + 1;
  if (ShadersAvailable == 1) {
    FilterBackend_BrightScale(work, low, high, premultiplied);
    return 0;
  }
  const int scale = 0xFF000 / (high - low);
  return WithPremultiplied(premultiplied, [&](auto flag) {
    return MapPixels(work, [&](const uint8_t* s, uint8_t* d) {
      uint8_t colour[4];
      ColorOf<decltype(flag)::value>(s, colour);
      const int r = colour[2], g = colour[1], b = colour[0];
      const Lightness m = MeasureLightness(r, g, b);
      int out[3] = {255, 0, 0};
      if (m.max != m.min) {
        const int span = m.max - m.min;
        const auto q = [&](int c) { return ((m.max - c) * 256) / span; };
        // The maximum channel is full; of the other two, the one the hue leans to takes the
        // difference of their distances from the maximum.
        const auto lean = [](int qa, int qb, int& first, int& second) {
          if (qa > qb) {
            first = qa - qb, second = 0;
          } else {
            second = qb - qa, first = 0;
          }
        };
        if (r == m.max) {
          out[0] = 255;
          lean(q(b), q(g), out[1], out[2]);
        } else if (g == m.max) {
          out[1] = 255;
          lean(q(r), q(b), out[2], out[0]);
        } else {
          out[2] = 255;
          lean(q(g), q(r), out[0], out[1]);
        }
      }
      const int lightness = std::clamp(((m.l - low) * scale) >> 12, 0, 255);
      Recompose(out, m.s, lightness);
      StoreHsl<decltype(flag)::value>(d, out, s[3]);
    });
  });
}

}  // namespace VaDed
