// Draw settings of the front end that only the hardware draw preparation reads: mode 32's custom
// blend codes, the keep-destination-alpha and ignore-colour settings, the specular-off setting and
// the flag the font layout holds while it draws a string's glyphs.
#pragma once

namespace VaDed {

struct GraphicsDrawSettingsExtra {
  // Blend mode 32's codes in this order: enable, source, destination, operation, alpha source,
  // alpha destination, alpha operation.
  int customBlend[7];
  int keepDestAlpha;
  int ignoreColor;
  // Specular highlights are never drawn while set, whatever a draw asks for.
  int specularOff;
  // Set by the font layout while it draws a string's glyphs.
  int textDrawing;
};

extern GraphicsDrawSettingsExtra GraphicsDrawExtra;

}  // namespace VaDed
