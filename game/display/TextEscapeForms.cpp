/*
 * Holds the fixed table of backslash forms that a text may contain and hands it out, whole or one
 * row at a time. MatchEscapeForm walks the rows from the top and takes the first whose text
 * matches byte for byte, so letter case counts: "\i[" and "\iS[" are different forms. No row's
 * text is the beginning of another's, so at most one row can match at a position; a new row that
 * began a longer one would have to stand after it. The table is constant with static storage, so
 * what both functions return stays valid for the whole run.
 */
#include "game/display/TextEscapeForms.h"

#include <array>

namespace {

using K = EscapeKind;

// Grouped by the letter after the backslash, each group in the order it is tried.
constexpr std::array kForms = {
    EscapeForm{"\\!", K::Pause, false, false, 0, nullptr},
    EscapeForm{"\\-[", K::LetterAdjust, false, false, 0, L"エラー：\\-の「]」が見つかりません"},
    EscapeForm{"\\.", K::TimedWait, false, false, 0, nullptr},
    EscapeForm{"\\<", K::InstantOff, false, false, 0, nullptr},
    EscapeForm{"\\>", K::InstantOn, false, false, 0, nullptr},
    EscapeForm{"\\A+", K::AntialiasOn, false, false, 0, nullptr},
    EscapeForm{"\\A-", K::AntialiasOff, false, false, 0, nullptr},
    EscapeForm{"\\E", K::EdgeOn, false, false, 0, nullptr},
    EscapeForm{"\\N", K::EdgeOff, false, false, 0, nullptr},
    EscapeForm{"\\^", K::CloseRequest, false, false, 0, nullptr},
    EscapeForm{"\\ax[", K::XPosition, false, false, 0, L"エラー：\\axの「]」が見つかりません"},
    EscapeForm{"\\ay[", K::YPosition, false, false, 0, L"エラー：\\ayの「]」が見つかりません"},
    EscapeForm{"\\bx[", K::LineStart, false, false, 0, L"エラー：\\bx[の「]」が見つかりません"},
    EscapeForm{"\\cself[", K::CommonSelf, true, false, 0, L"エラー：\\cselfの「]」が見つかりません"},
    EscapeForm{"\\c[", K::Colour, false, false, 0, L"エラー：\\cの「]」が見つかりません"},
    EscapeForm{"\\cE[", K::EdgeColour, false, false, 0, L"エラー：\\cE[の「]」が見つかりません"},
    EscapeForm{"\\cS[", K::ShadowColour, false, false, 0, L"エラー：\\cS[の「]」が見つかりません"},
    EscapeForm{"\\cdb[", K::VariantDb, true, false, 0, L"エラー：\\?dbの「]」が見つかりません"},
    EscapeForm{"\\f[", K::FontSize, false, false, 0, L"エラー：\\fの「]」が見つかりません"},
    EscapeForm{"\\font[", K::FontFace, false, false, 0, L"エラー：\\fontの「]」が見つかりません"},
    EscapeForm{"\\f+[", K::SizeStep, false, false, 0, L"エラー：\\f+[の「]」が見つかりません"},
    EscapeForm{"\\i[", K::Icon, false, false, 0, L"エラー：\\iの「]」が見つかりません"},
    EscapeForm{"\\img[", K::Image, false, false, 0, nullptr},
    EscapeForm{"\\iS[", K::SecondIcon, false, false, 0, L"エラー：\\iの「]」が見つかりません"},
    EscapeForm{"\\imgS[", K::SecondImage, false, false, 0, nullptr},
    EscapeForm{"\\isize[", K::IconSize, false, false, 0, L"エラー：\\isize[の「]」が見つかりません"},
    EscapeForm{"\\m[", K::LineHeight, false, false, 0, L"エラー：\\mの「]」が見つかりません"},
    EscapeForm{"\\mx[", K::XMove, false, false, 0, L"エラー：\\mxの「]」が見つかりません"},
    EscapeForm{"\\my[", K::YMove, false, false, 0, L"エラー：\\myの「]」が見つかりません"},
    EscapeForm{"\\pic[", K::Picture, false, true, 0, L"エラー：\\pic[の「]」が見つかりません"},
    EscapeForm{"\\r[", K::Ruby, false, false, 0, nullptr},
    EscapeForm{"\\s[", K::StringVariable, true, false, 0, L"エラー：\\sの「]」が見つかりません"},
    EscapeForm{"\\sdb[", K::SystemDb, true, false, 0, L"エラー：\\?dbの「]」が見つかりません"},
    EscapeForm{"\\self[", K::MapSelf, true, false, 0, L"エラー：\\selfの「]」が見つかりません"},
    EscapeForm{"\\sh+", K::ShadowOn, false, false, 0, nullptr},
    EscapeForm{"\\sh-", K::ShadowOff, false, false, 0, nullptr},
    EscapeForm{"\\sp[", K::TypingSpeed, false, false, 0, L"エラー：\\spの「]」が見つかりません"},
    EscapeForm{"\\space[", K::LineSpacing, false, false, 0, L"エラー：\\spaceの「]」が見つかりません"},
    EscapeForm{"\\sys[", K::SystemNumber, true, false, 0, L"エラー：\\sysの「]」が見つかりません"},
    EscapeForm{"\\sysS[", K::SystemString, true, false, 0, L"エラー：\\sysSの「]」が見つかりません"},
    EscapeForm{"\\udb[", K::UserDb, true, false, 0, L"エラー：\\?dbの「]」が見つかりません"},
    EscapeForm{"\\v1[", K::NumberSet, true, false, 1, L"エラー：\\v?の「]」が見つかりません"},
    EscapeForm{"\\v2[", K::NumberSet, true, false, 2, L"エラー：\\v?の「]」が見つかりません"},
    EscapeForm{"\\v3[", K::NumberSet, true, false, 3, L"エラー：\\v?の「]」が見つかりません"},
    EscapeForm{"\\v4[", K::NumberSet, true, false, 4, L"エラー：\\v?の「]」が見つかりません"},
    EscapeForm{"\\v5[", K::NumberSet, true, false, 5, L"エラー：\\v?の「]」が見つかりません"},
    EscapeForm{"\\v6[", K::NumberSet, true, false, 6, L"エラー：\\v?の「]」が見つかりません"},
    EscapeForm{"\\v7[", K::NumberSet, true, false, 7, L"エラー：\\v?の「]」が見つかりません"},
    EscapeForm{"\\v8[", K::NumberSet, true, false, 8, L"エラー：\\v?の「]」が見つかりません"},
    EscapeForm{"\\v9[", K::NumberSet, true, false, 9, L"エラー：\\v?の「]」が見つかりません"},
    EscapeForm{"\\v[", K::Number, true, true, 0, L"エラー：\\v[の「]」が見つかりません"},
    EscapeForm{"\\wE[", K::EdgeWidth, false, false, 0, L"エラー：\\wE[の「]」が見つかりません"},
};

}  // namespace

// The span covers the rows in table order, which is the order of matching. It owns nothing, and a
// caller may keep it.
std::span<const EscapeForm> EscapeForms() { return kForms; }

// Finds a row by what it means instead of by its text, for a caller that holds a recorded kind and
// digit. Both must agree: NumberSet with digit 3 gives the row of "\v3[", while NumberSet with the
// default digit 0 matches no row, since those rows carry 1 to 9.
const EscapeForm& EscapeFormOf(EscapeKind kind, uint8_t digit) {
  // A linear search is enough for a table this short, and the first row with the pair wins.
  for (const EscapeForm& form : kForms)
    if (form.kind == kind && form.digit == digit) return form;
  // Kinds that the scan records without a table row, such as CarriageReturn or Unlisted, end here
  // and get the row of "\!". The result is therefore a valid reference but no proof that the kind
  // has a form.
  return kForms[0];
}
