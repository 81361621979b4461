/*
 * Walks a message text from its first byte on every call, applying the codes in it and placing
 * glyphs, ruby and inline images. Run lets StartText take over a changed source, has ResetWalk put
 * pen, font and colours back, then reads character by character. A measuring walk records line
 * extents; a drawing walk uses them for spacing and alignment, so a text has to be measured before
 * it is drawn. Drawing walks also stop at the typing progress and raise waits, pauses and the
 * close request, which stay in the record between walks.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "Source/Library/Main/VdChar.h"
#include "Source/Library/Main/VdColorFormat.h"
#include "Source/Library/Main/VdGraphics.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/data/Database.h"
#include "game/data/VariableStore.h"
#include "game/display/GraphicCache.h"
#include "game/display/MessageFont.h"
#include "game/display/MessageText.h"
#include "game/display/TextEscape.h"
#include "game/shell/RunState.h"
#include "game/shell/Settings.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace {

constexpr int kNoOverride = -1000000;
constexpr int kColourType = 12;


int ColourCount() {
  return SystemDB.types.size() > static_cast<size_t>(kColourType) ? std::max(0, SystemDB.GetDataCount(kColourType)) : 0;
}

// One walk over a record's text: the values of the Data model, fresh for every call.
class Walk {
 public:
  Walk(TextRecord& r, bool draw, double angle, double zoomX, double zoomY)
      : r_(r), draw_(draw), version_(GameBasicData.basicDataVersion()), device_(CurrentMessageTextDevice()) {
    // At 200 percent the layout runs at half size and the zoom is doubled, so the glyphs come out
    // equally large. At screen scale 2 a size 24 font is made at 48 for 100 percent, and at 24
    // with zoom 2 for 200 percent.
    percent_ = MessageFontTable.renderingPercent == 200 ? 200 : 100;
    const int factor = percent_ / 100;
    zoomX_ = zoomX * factor;
    zoomY_ = zoomY * factor;
    // Data below version 230 is drawn unrotated whatever angle the caller gives.
    angle_ = version_ >= 230 ? angle : 0.0;
    P_ = ScreenScale >= 2 ? ScreenScale : 1;
    T_ = TileSize > 0 ? TileSize : 32;
    W_ = ScreenWidth / P_ * P_;
    H_ = ScreenHeight / P_ * P_;
    // Turns an unscaled height into pen units as top * verticalScale_ / 2; data up to version 202
    // starts from the factor 2 at any screen scale.
    verticalScale_ = version_ <= 202 ? 2 : 2 * P_;
    if (percent_ == 200) verticalScale_ /= 2;
    antialias_ = MessageFontTable.defaultAntialias != 0 ? 1 : 0;
    defaultSpacing_ = static_cast<int8_t>(GameBasicData.Option(OptionMessageLayout1));
    shadowOffset_ = LiveSystemVariable(ShadowDistanceVariable);
    thickness_ = LiveSystemVariable(125);
  }

  void Run() {
    StartText();
    ResetWalk();
    const std::string& text = r_.text;
    while (r_.readPos < static_cast<int>(text.size())) {
      // The wait code sets waitPos one past its own end, so the walk stops right behind the code
      // for as long as the wait runs.
      if (r_.waitFrames > 0 && r_.readPos >= r_.waitPos - 1) break;
      const int start = r_.readPos;
      const int n = CharBytes(start);
      r_.readPos += n;
      // A character of three or four bytes costs two typing units, and its other bytes count as
      // hidden: for three bytes, 3 - 2 = 1.
      r_.hiddenBytes += std::max(n - 2, 0);
      if (draw_) {
        // Instant text pulls the progress along with the read position, so typing goes on from the
        // end of the instant stretch once it is switched off.
        if (instant_) {
          r_.typingProgress = std::max(r_.typingProgress, static_cast<double>(r_.readPos - r_.hiddenBytes));
        } else if (r_.readPos > static_cast<int64_t>(r_.typingProgress) + r_.hiddenBytes) {
          break;
        }
      }
      // pausePos is the end of the pause code, so everything up to the code is drawn and the first
      // character after it ends the walk.
      if (r_.paused && r_.pausePos < r_.readPos) break;
      const unsigned char first = static_cast<unsigned char>(text[static_cast<size_t>(start)]);
      if (first == 1) {
        if (!ControlCode(start)) break;
      } else if (first == 10) {
        LineBreak();
      } else if (first == 13) {
        continue;
      } else {
        Glyph(text.substr(static_cast<size_t>(start), static_cast<size_t>(n)));
      }
    }
  }

 private:
  int CharBytes(int at) const {
    const std::string& text = r_.text;
    // At least one byte and at most what is left: the walk always moves on, and a character cut
    // off by the end of the text is not read past it.
    const int n = std::max(1, VaDed::GetCharByteCount(65001, text.data() + at));
    return std::min(n, static_cast<int>(text.size()) - at);
  }
  int Scaled(int size) const { return size * r_.layoutScale / 2; }
  int GlyphFont() {
    const int size = Scaled(r_.fontSize);
    CreateMessageFont(r_.fontFace, size, thickness_, r_.edgeWidth, antialias_);
    return MessageFontTable.Handle(r_.fontFace, r_.edgeWidth, antialias_, size);
  }
  void Measure() {
    if (!draw_) TextRecord_RecordLineExtent(r_, lineHeight_);
  }
  const unsigned char* Arg(int codeStart) const {
    return reinterpret_cast<const unsigned char*>(r_.text.data()) + codeStart + 3;
  }

  void StartText() {
    // A caller that clears lastSourceText makes the same text start again from its first
    // character; otherwise an unchanged text keeps its progress, waits and pauses.
    if (r_.sourceText != r_.lastSourceText || r_.text.empty()) {
      r_.lastSourceText = r_.sourceText;
      r_.lineWidths.clear();
      r_.lineTops.clear();
      r_.lineHeights.clear();
      r_.maxLineWidth = r_.maxLineRight = 0;
      if (r_.showAllAtOnce) {
        r_.typingProgress = 1000000;
      } else {
        r_.typingProgress = 0;
        r_.previousProgress = 0;
      }
      r_.text = r_.sourceText;
      r_.waitPos = r_.waitFrames = r_.pausePos = r_.hiddenBytes = 0;
      r_.paused = r_.closeRequest = 0;
      for (size_t p = 0; p < r_.text.size();) {
        const size_t size = ControlCodeSize(r_.text, p);
        if (size == 0) {
          ++p;
          continue;
        }
        if (size == 7 && r_.text[p + 1] == 6 && r_.text[p + 2] == ControlKind::TypingSpeed) {
          // Limits the speed ahead of the first speed code so that the first step of progress
          // cannot run past the code before it takes effect. With the code at byte 0 and a divisor
          // of 1 the limit is 30, which is one unit a step.
          const int d = std::max(FrameDivisor, 1);
          r_.typingSpeed = std::max(1.0, std::min(r_.typingSpeed, (static_cast<double>(p) + 1) * 30 / d));
          break;
        }
        p += size;
      }
    }
    if (r_.colorsStale) {
      r_.colorsStale = 0;
      for (size_t k = 0; k < 4; ++k) MessageFontTable.fontHandles[k].resize(80, 0);
      r_.colorTable.clear();
      const int entries = ColourCount();
      for (int i = 0; i < entries; ++i) {
        auto field = [i](int f) { return std::max(0, SystemDB.ReadInt(kColourType, i, f)); };
        r_.colorTable.push_back(static_cast<int>(VaDed::MakeColorCode(field(0), field(1), field(2))));
      }
    }
  }

  // Each walk replays the codes from the start, so pen, font, colours and hiddenBytes go back to
  // their first values. Progress, waits and pauses are left alone because they belong to the
  // typing, not to one walk.
  void ResetWalk() {
    r_.readPos = r_.colorIndex = r_.fontFace = r_.edgeWidth = 0;
    r_.fontSize = AdjustMessageFontSize(LiveSystemVariable(8));
    r_.edgeColorIndex = r_.shadowColorIndex = -1;
    CreateMessageFont(0, r_.fontSize, thickness_, 0, -1);
    r_.penX = r_.penY = r_.lineIndex = r_.hiddenBytes = 0;
    // Counted in halves, so that screen scale 1 can still be halved: 2 becomes 1, and a size of 24
    // is laid out as 24 * 1 / 2 = 12.
    r_.layoutScale = 2 * P_;
    if (percent_ == 200) r_.layoutScale /= 2;
  }

  // Applies the code that starts at `start`; false when the code is cut (the text ends there).
  bool ControlCode(int start) {
    const size_t at = static_cast<size_t>(start);
    if (at + 2 >= r_.text.size()) return false;
    const int length = static_cast<unsigned char>(r_.text[at + 1]);
    const int kind = static_cast<unsigned char>(r_.text[at + 2]);
    // Kinds that are no control codes: the length and kind bytes stand as one two-byte character.
    if (kind == 0 || kind == 8 || kind == 10 || kind == 13 || kind > 41) {
      r_.readPos = start + 3;
      r_.hiddenBytes += 3;
      if (length == 10) LineBreak();
      else if (length != 13) Glyph(r_.text.substr(at + 1, 2));
      return true;
    }
    const size_t size = ControlCodeSize(r_.text, at);
    // A size of 0 ends the walk; a size of 1 or 2 only moves the read position on, as it leaves no
    // room for a kind and arguments.
    if (size < 3) return size != 0 ? (r_.readPos = start + static_cast<int>(size), true) : false;
    const unsigned char* a = Arg(start);
    const int args = static_cast<int>(size) - 3;
    auto two = [&] { return args >= 2 ? ReadTwoDigits(a) : 0; };
    auto three = [&] { return args >= 3 ? ReadThreeDigits(a) : 0; };
    // Positions are given for 100 percent: an argument of 5100 means 100 and becomes 50 at 200
    // percent, which the doubled zoom brings back.
    auto perPercent = [&](int v) { return v * 100 / percent_; };
    r_.readPos = start + static_cast<int>(size);
    r_.hiddenBytes += static_cast<int>(size);
    switch (kind) {
      case ControlKind::LiteralBackslash:
        Glyph("\\");
        break;
      case ControlKind::Colour: {
        const int k = SystemDB.types.size() > static_cast<size_t>(kColourType) ? ColourCount() : -1;
        const int v = three();
        // Too high a number takes the last colour: with 8 colours, 12 gives index 7. Without the
        // colour type k is -1 and the index -2, which is black.
        r_.colorIndex = v <= k - 1 ? v : k - 1;
        break;
      }
      case ControlKind::FontSize:
        // The length byte tells the two forms apart: 4 carries one byte offset by 14, so 34 means
        // size 20, and 5 carries two digits.
        if (length == 4) r_.fontSize = AdjustMessageFontSize(args >= 1 ? a[0] - 14 : 0);
        else if (length == 5) r_.fontSize = AdjustMessageFontSize(two());
        lineHeight_ = std::max(lineHeight_, r_.fontSize);
        break;
      case ControlKind::LineHeight: lineHeight_ = two(); break;
      case ControlKind::EdgeOn: r_.edgeWidth = 1; break;
      case ControlKind::EdgeOff: r_.edgeWidth = 0; break;
      // The byte is offset by 120, and a positive result sets the letters closer, as Advance
      // subtracts it: 123 gives 3.
      case ControlKind::LetterAdjust: letterAdjust_ = args >= 1 ? a[0] - 120 : 0; break;
      case ControlKind::Ruby: Ruby(); break;
      case ControlKind::InstantOff: instant_ = false; break;
      case ControlKind::InstantOn: instant_ = true; break;
      case ControlKind::TypingSpeed: {
        int v = three();
        if (v == 0 || v == 65535) v = LiveSystemVariable(11);
        // Measuring reads the whole text ahead, so it must not take over a speed the typing has
        // not reached.
        if (draw_) r_.typingSpeed = std::max(v, 1);
        ++contentCount_;
        break;
      }
      case ControlKind::TimedWait:
        // Later walks pass this code again; comparing with waitPos starts its wait just once.
        if (draw_ && r_.readPos > r_.waitPos) {
          r_.waitPos = r_.readPos + 1;
          r_.waitFrames = 16;
        }
        break;
      case ControlKind::Pause:
        if (draw_ && r_.readPos > r_.pausePos && !r_.choiceMode) {
          r_.pausePos = r_.readPos;
          r_.paused = 1;
        }
        break;
      case ControlKind::CloseRequest:
        if (draw_) r_.closeRequest = 1;
        break;
      case ControlKind::FontFace:
        r_.fontFace = std::clamp(args >= 1 ? static_cast<int>(static_cast<int8_t>(a[0])) - 14 : 0, 0, 3);
        break;
      case ControlKind::LineSpacing: spacingOverride_ = two() - 1000; break;
      case ControlKind::AlignLeft: alignment_ = 0; break;
      case ControlKind::AlignCentre: alignment_ = 1; break;
      case ControlKind::AlignRight: alignment_ = 2; break;
      case ControlKind::Icon:
      case ControlKind::SecondIcon:
        r_.hiddenBytes -= args;  // the icon's three bytes count for typing
        InlineImage(kind == ControlKind::SecondIcon, IconGraph(three()));
        break;
      case ControlKind::Image:
      case ControlKind::SecondImage: InlineImage(kind == ControlKind::SecondImage, ImageGraph()); break;
      case ControlKind::XMove:
      case ControlKind::YMove:
      case 28:
      case ControlKind::XPosition:
      case ControlKind::YPosition: {
        const int v = perPercent(two() - 5000);
        if (kind == ControlKind::XMove) r_.penX += v;
        else if (kind == ControlKind::YMove) r_.penY += v;
        else if (kind == ControlKind::YPosition) r_.penY = v;
        else r_.penX = v;
        // The height gathered at the old place no longer belongs to the pen's new one, so the next
        // glyph or image sets it anew.
        if (kind == ControlKind::YPosition && version_ >= 220) lineHeight_ = 0;
        if (version_ <= 202) ++contentCount_;
        Measure();
        break;
      }
      case ControlKind::AntialiasOn: antialias_ = 1; break;
      case ControlKind::AntialiasOff: antialias_ = 0; break;
      case ControlKind::EdgeColour: r_.edgeColorIndex = three() - 1; break;
      // The code's digits can stand for a negative width in a text that holds raw code bytes; the
      // font table has no entry below width 0.
      case ControlKind::EdgeWidth: r_.edgeWidth = std::clamp(two(), 0, 9); break;
      case ControlKind::ShadowColour: r_.shadowColorIndex = three() - 1; break;
      case ControlKind::IconSize: iconScale_ = three(); break;
      case ControlKind::LineStart: lineStartX_ = perPercent(two() - 5000); break;
      case ControlKind::SizeStep:
        r_.fontSize = AdjustMessageFontSize(r_.fontSize + two() - 5000);
        lineHeight_ = std::max(lineHeight_, r_.fontSize);
        break;
      // At least 1, because an offset of 0 means no shadow and the code would do nothing.
      case ControlKind::ShadowOn: shadowOffset_ = std::max(LiveSystemVariable(ShadowDistanceVariable), 1); break;
      case ControlKind::ShadowOff: shadowOffset_ = 0; break;
      default: break;
    }
    return true;
  }

  void LineBreak() {
    r_.penX = lineStartX_;
    // Data up to version 202 does not move down by the line height for breaks that stand before
    // any content.
    if (version_ > 202 || contentCount_ != 0) {
      if (!r_.choiceMode && lineHeight_ == 0 && version_ > 202) lineHeight_ = r_.fontSize;
      r_.penY += r_.layoutScale * lineHeight_ / 2;
    }
    const size_t line = static_cast<size_t>(r_.lineIndex);
    if (r_.choiceMode && r_.lineHeights.size() < line + 1) r_.lineHeights.resize(line + 1, 0);
    // Only measuring walks write heights other than 0 here, so a line that was never measured gets
    // no spacing.
    if (line < r_.lineHeights.size() && r_.lineHeights[line] != 0) {
      // The two forms round differently. With a tile of 16, layoutScale 4 and spacing 3, an
      // override gives 6 * 16 / 32 = 3, while the data's own value gives (3 * 16 / 32) * 4 / 2 =
      // 2.
      const int c = std::min(T_, 32);
      const int byData = static_cast<int8_t>(GameBasicData.Option(r_.choiceMode ? OptionMessageLayout3 : OptionMessageLayout2));
      r_.penY += spacingOverride_ != kNoOverride ? (r_.layoutScale * spacingOverride_ / 2) * c / 32
                                                 : (byData * c / 32) * r_.layoutScale / 2;
    }
    ++r_.lineIndex;
    lineHeight_ = 0;
    if (!r_.choiceMode) {
      // Outside choice mode even an empty line takes the height of the current font, so a blank
      // line still leaves a gap.
      lineHeight_ = r_.fontSize;
      const size_t now = static_cast<size_t>(r_.lineIndex);
      if (r_.lineHeights.size() < now + 1) r_.lineHeights.resize(now + 1, 0);
      if (!draw_) r_.lineHeights[now] = r_.layoutScale * r_.fontSize / 2;
    }
  }

  // Default spacing counts half for a one-byte character. With layoutScale 2, defaultSpacing_ 2
  // and no letter adjustment, a width of 24 gives 22 for a three-byte character and 23 for a
  // one-byte one.
  int Advance(int width, int bytes) const {
    return width - (r_.layoutScale * letterAdjust_) / 2 - (r_.layoutScale * std::min(bytes, 2) * defaultSpacing_) / 4;
  }
  // Shifts by half the missing width per alignment step: with the widest line ending at 400 and
  // this one at 300, centre gives 50 and right 100 at zoom 1.
  int AlignmentShift() const {
    const size_t line = static_cast<size_t>(r_.lineIndex);
    const int right = line < r_.lineRightEdges.size() ? r_.lineRightEdges[line] : 0;
    return static_cast<int>((r_.maxLineRight - right) * alignment_ * zoomX_ * 0.5);
  }

  // Draws one string with the shadow pass first; false when a draw failed. `a` is the alignment
  // shift in screen pixels (already zoomed), `x` the pen offset in scaled pixels. A glyph's top
  // within its line is in unscaled pixels and takes the vertical scale; a ruby's top is worked out
  // in scaled pixels. The shadow lies (s, s) screen pixels off the glyph, also when rotated.
  bool DrawAt(int a, int x, int top, const std::string& c, int font, bool topScaled = false) {
    const uint32_t colour = static_cast<uint32_t>(TextRecord_ColorAt(r_, r_.colorIndex));
    const uint32_t edge = static_cast<uint32_t>(TextRecord_ColorAt(r_, r_.edgeColorIndex));
    const uint32_t shadow = static_cast<uint32_t>(TextRecord_ColorAt(r_, r_.shadowColorIndex));
    bool ok = true;
    auto one = [&](int s, uint32_t text, uint32_t edgeColour) {
      int result = 0;
      if (angle_ == 0.0) {
        const int oy = r_.penY + (topScaled ? top : top * verticalScale_ / 2);
        if (zoomX_ == 1.0 && zoomY_ == 1.0) {
          result = device_.drawText(static_cast<int>(r_.originX + a + x) + s, static_cast<int>(r_.originY + oy) + s, c,
                                    text, font, edgeColour);
        } else {
          result = device_.drawScaled(static_cast<float>(r_.originX + a + x * zoomX_ + s),
                                      static_cast<float>(r_.originY + oy * zoomY_ + s), zoomX_, zoomY_, c, text, font,
                                      edgeColour);
        }
      } else {
        // The offset from the text origin is turned about that origin, so the text rotates as one
        // block.
        const double ox = a + x * zoomX_, oy = zoomY_ * (r_.penY + top);
        const double px = r_.originX + ox * std::cos(angle_) - oy * std::sin(angle_);
        const double py = r_.originY + oy * std::cos(angle_) + ox * std::sin(angle_);
        result = device_.drawRotated(static_cast<int>(px) + s, static_cast<int>(py) + s, zoomX_, zoomY_, angle_, c,
                                     text, font, edgeColour);
      }
      if (result == -1) ok = false;
    };
    if (shadowOffset_ != 0) one(shadowOffset_, shadow, shadow);
    one(0, colour, edge);
    return ok;
  }

  void Glyph(const std::string& c) {
    const int n = static_cast<int>(c.size());
    // The line grows before the glyph is placed, as glyphs stand on a common bottom: size 20 on a
    // line of height 30 starts 10 down. Glyphs already drawn on the line are not moved when a
    // larger one follows.
    lineHeight_ = std::max(lineHeight_, r_.fontSize);
    const int font = GlyphFont();
    ++contentCount_;
    if (draw_) {
      bool culled = false;
      if (angle_ == 0.0) {
        // Off-screen glyphs are skipped, with a margin of their size plus two tiles. Only the
        // drawing is left out; the pen still moves, so later glyphs keep their places.
        const double top = r_.originY + static_cast<int>(zoomY_ * (r_.penY + lineHeight_ - r_.fontSize));
        const double left = r_.originX + AlignmentShift() + static_cast<int>(r_.penX * zoomX_);
        culled = top >= H_ || top <= -(static_cast<int>(r_.fontSize * zoomY_) + 2 * T_) * P_ ||
                 left <= -(static_cast<int>(r_.fontSize * zoomX_) + 2 * T_) * P_ || left >= W_;
      }
      if (!culled) {
        // A renderer that fell back to software keeps no glyph textures, so there only a font that
        // cannot draw at all is refused; asking it for a texture cache would refuse every glyph.
        const bool usable = VaDed::Gfx_IsHardwareRendering() == 1 ? device_.fontReady(font) : device_.fontValid(font);
        if (SoftModeFlag != 1 && !usable) {
          ShowDataErrorWindow(
              FormatDataMessage(MessageCatalog(L"次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d"),
                                c.c_str(), r_.fontSize),
              std::string(), std::string());
          return;
        }
        if (!DrawAt(AlignmentShift(), r_.penX, lineHeight_ - r_.fontSize, c, font))
          ShowDataErrorWindow("Can't Draw Message.", r_.sourceText, c);
      }
    }
    // With an edge, an ASCII space or the full-width space U+3000, given here as its UTF-8 bytes,
    // is made two units wider.
    const bool blank = c == " " || c == "\xE3\x80\x80";
    r_.penX += Advance(device_.textWidth(c, font), n) + (r_.edgeWidth != 0 && blank ? 2 : 0);
    Measure();
    if (r_.choiceMode) r_.lineHeights.resize(static_cast<size_t>(std::max(LinkedRunState().Windows.choiceCount, 0)), 0);
  }

  // "\r[base,ruby]": the base drawn as glyphs, the ruby above it in the ruby size.
  void Ruby() {
    lineHeight_ = std::max(lineHeight_, r_.fontSize);
    Measure();
    GlyphFont();
    // The ruby borrows the record's size and colour, so both are kept here and put back before the
    // walk goes on.
    const int rememberedSize = r_.fontSize, rememberedColour = r_.colorIndex;
    if (version_ >= 230) r_.hiddenBytes += 3;
    const int baseStart = r_.penX;
    const std::string& text = r_.text;
    const int baseFrom = r_.readPos;
    bool stopped = false;
    while (r_.readPos < static_cast<int>(text.size()) && text[static_cast<size_t>(r_.readPos)] != ',') {
      const int n = CharBytes(r_.readPos);
      // From version 230 on the base is typed letter by letter; older data has no test here and
      // shows the whole block at once.
      if (version_ >= 230 && draw_ && r_.readPos + n >= static_cast<int64_t>(r_.typingProgress) + r_.hiddenBytes) {
        stopped = true;
        break;
      }
      std::string c = text.substr(static_cast<size_t>(r_.readPos), static_cast<size_t>(n));
      if (c == std::string(1, '\0')) c = "\\";
      r_.readPos += n;
      const int font = GlyphFont();
      if (draw_) DrawAt(AlignmentShift(), r_.penX, lineHeight_ - r_.fontSize, c, font);
      r_.penX += std::max(0, Advance(device_.textWidth(c, font), n));
    }
    // The base is not fully typed yet: the block ends without its ruby, and the walk goes on from
    // the character that stopped it, which the typing test of the walk itself then judges.
    if (stopped) return;
    if (r_.readPos < static_cast<int>(text.size())) ++r_.readPos;  // the comma
    const int baseBytes = r_.readPos - baseFrom;
    r_.fontSize = LiveSystemVariable(RubySizeVariable);
    const int font = GlyphFont();
    // Without a closing bracket the rest of the text is the ruby, and the read position stops at
    // the end of the text.
    const size_t close = text.find(']', static_cast<size_t>(r_.readPos));
    const size_t end = close == std::string::npos ? text.size() : close;
    std::string ruby = text.substr(static_cast<size_t>(r_.readPos), end - static_cast<size_t>(r_.readPos));
    std::replace(ruby.begin(), ruby.end(), '\0', '\\');
    r_.readPos = static_cast<int>(std::min(end + 1, text.size()));
    r_.colorIndex = 13;
    if (draw_) {
      const int R = device_.textWidth(ruby, font);
      const int B = r_.penX - baseStart;
      // Puts the ruby's lower end on the base's upper end: line height 24, base size 24 and a
      // scaled ruby size of 10 give -10, above the line.
      const int top = lineHeight_ - rememberedSize - Scaled(r_.fontSize);
      const int savedPen = r_.penX;
      // A ruby wider than its base is drawn as one string centred on it: a base from 100 to 148
      // and a ruby width of 60 start it at 124 - 30 = 94.
      if (R > B) {
        DrawAt(AlignmentShift(), (r_.penX + baseStart) / 2 - R / 2, top, ruby, font, true);
      } else {
        std::vector<std::string> chars;
        for (size_t p = 0; p < ruby.size();) {
          const size_t n = static_cast<size_t>(std::max(1, VaDed::GetCharByteCount(65001, ruby.data() + p)));
          chars.push_back(ruby.substr(p, n));
          p += n;
        }
        const int k = static_cast<int>(chars.size());
        // Each character is centred in an equal share of the base: width 48 from 100 with three
        // characters of width 10 gives 103, 119 and 135. An empty ruby runs no round, so k is
        // never a zero divisor.
        for (int i = 0; i < k; ++i) {
          const int own = device_.textWidth(chars[static_cast<size_t>(i)], font);
          DrawAt(AlignmentShift(), baseStart + B * i / k + (B / k - own) / 2, top, chars[static_cast<size_t>(i)], font,
                 true);
        }
      }
      r_.penX = savedPen;
    }
    r_.colorIndex = rememberedColour;
    r_.fontSize = rememberedSize;
    // Newer data hides the ruby and its bracket from typing, so they take no time. Older data
    // lifts the progress over the block it has just shown, and later walks then find it high
    // enough.
    if (version_ >= 230) {
      r_.hiddenBytes += static_cast<int>(ruby.size()) + 1;
    } else if (draw_ && r_.readPos - baseBytes > r_.typingProgress) {
      r_.typingProgress = r_.readPos - baseBytes;
      r_.hiddenBytes -= baseBytes;
    }
    Measure();
  }

  // Leaves the icon's size in imageW_ and imageH_ for InlineImage, which does not read them when
  // the result is -1.
  int IconGraph(int i) {
    const MessageFontTableRecord& table = MessageFontTable;
    // Raw code bytes can give a negative number, which is no icon.
    if (i < 0 || i > 9999 || i >= static_cast<int>(table.iconHandles.size())) return -1;
    const int graph = table.iconHandles[static_cast<size_t>(i)];
    if (graph <= 0) return -1;
    imageW_ = table.iconWidths[static_cast<size_t>(i)];
    imageH_ = table.iconHeights[static_cast<size_t>(i)];
    return graph;
  }

  // Moves past the name and its bracket even when the image then turns out missing, so the name is
  // never shown as text.
  int ImageGraph() {
    const std::string& text = r_.text;
    std::string name;
    while (r_.readPos < static_cast<int>(text.size()) && text[static_cast<size_t>(r_.readPos)] != ']') {
      const char c = text[static_cast<size_t>(r_.readPos++)];
      name.push_back(c == '\0' ? '\\' : c);
    }
    if (r_.readPos < static_cast<int>(text.size())) ++r_.readPos;
    if (name.empty()) return -1;
    name = ControlCodesToEscapes(name);
    // A name that leads out of the game folder counts as missing.
    if (!IsInsideGameFolder(DataFolderName + name)) return -1;
    LoadGraphic(1, 1, 0, name);
    const int graph = CachedGraphic(name);
    if (graph <= 0) return -1;
    VaDed::Gfx_GetGraphSize(graph, &imageW_, &imageH_);
    return graph;
  }

  void InlineImage(bool second, int graph) {
    const size_t line = static_cast<size_t>(r_.lineIndex);
    if (r_.lineRightEdges.size() < line + 1) r_.lineRightEdges.resize(line + 1, 0);
    if (graph <= 0) return;
    const int w = imageW_ * iconScale_ / 100, h = imageH_ * iconScale_ / 100;
    lineHeight_ = std::max(lineHeight_, h);
    if (draw_) DrawImage(second, graph, w, h);
    int width = w;
    if (percent_ == 200) width = width * 2 / P_;
    // At screen scale 2 an image 32 wide moves the pen 4 * 32 / 2 = 64 at 100 percent, and 32 at
    // 200 percent, where the zoom doubles it.
    r_.penX += (r_.layoutScale * width) / 2 - (r_.layoutScale * letterAdjust_) / 2;
    ++contentCount_;
    Measure();
  }

  void DrawImage(bool second, int graph, int w, int h) {
    if (angle_ == 0.0) {
      const double left = r_.originX + static_cast<int>(r_.penX * zoomX_);
      const double top = r_.originY + static_cast<int>(zoomY_ * (r_.penY + lineHeight_ - h));
      if (left <= -(static_cast<int>(w * zoomX_) + 2 * T_) * P_ || left >= W_ || top >= H_ ||
          top <= -(static_cast<int>(h * zoomY_) + 2 * T_) * P_)
        return;
    }
    // Set only after the off-screen test, so a changed mode always reaches the restoring line at
    // the end.
    if (second) device_.setDrawMode(0);
    const double a = AlignmentShift();
    const double x1 = r_.originX + a + static_cast<int>(r_.penX * zoomX_);
    double oy, y1, x2, y2;
    if (percent_ == 100) {
      oy = zoomY_ * (r_.penY + lineHeight_ - h + r_.imageOffsetY);
      y1 = r_.originY + static_cast<int>(oy);
      x2 = r_.originX + a + static_cast<int>(zoomX_ * (r_.penX + w * r_.layoutScale / 2));
      // The image is h * layoutScale / 2 high: with h 32 and layoutScale 4, the (4 - 2) * 32 / 2 =
      // 32 added here joins the 32 above the line's bottom, 64 in all at zoom 1.
      y2 = r_.originY +
           static_cast<int>(zoomY_ * (r_.penY + lineHeight_ + r_.imageOffsetY + (r_.layoutScale - 2) * h / 2));
    } else {
      oy = zoomY_ * (r_.penY + (lineHeight_ - 2 * h / verticalScale_) * verticalScale_ / 2);
      y1 = r_.originY + static_cast<int>(oy);
      x2 = r_.originX + a + static_cast<int>(zoomX_ * (r_.penX + w * verticalScale_ / P_));
      y2 = r_.originY + static_cast<int>(zoomY_ * (r_.penY + lineHeight_ * verticalScale_ / 2));
    }
    if (angle_ == 0.0) {
      device_.drawGraphStretched(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2),
                                 graph);
    } else {
      // The point a glyph would be turned to, whole pixels as for the glyphs, so that an image
      // keeps its place among the turned letters.
      const double ox = a + r_.penX * zoomX_;
      const int x = static_cast<int>(r_.originX + ox * std::cos(angle_) - oy * std::sin(angle_));
      const int y = static_cast<int>(r_.originY + oy * std::cos(angle_) + ox * std::sin(angle_));
      // This call takes a factor instead of a second corner, so iconScale_ comes in here rather
      // than through w and h.
      device_.drawGraphRotated(static_cast<float>(x), static_cast<float>(y), P_ * zoomX_ * iconScale_ / 100.0,
                               P_ * zoomY_ * iconScale_ / 100.0, angle_, graph);
    }
    if (second) device_.setDrawMode(r_.nearestAfterImages == 1 ? 0 : PictureDrawMode);
  }

  TextRecord& r_;
  bool draw_;
  int version_;
  const MessageTextDevice& device_;
  int percent_ = 100;
  double zoomX_ = 1, zoomY_ = 1, angle_ = 0;
  int P_ = 1, T_ = 32, W_ = 0, H_ = 0, verticalScale_ = 2;
  int lineHeight_ = 0, lineStartX_ = 0, alignment_ = 0, antialias_ = 0;
  int spacingOverride_ = kNoOverride, letterAdjust_ = 0, defaultSpacing_ = 0, iconScale_ = 100;
  // contentCount_ runs over the whole text, not one line, and matters only to breaks in data up to
  // version 202.
  int shadowOffset_ = 0, contentCount_ = 0, thickness_ = 5;
  bool instant_ = false;
  int imageW_ = 0, imageH_ = 0;
};

}  // namespace

// An empty source leaves the record untouched, including the text and line lists of the message
// before.
void DrawMessageText(TextRecord& record, int draw, double angle, double zoomX, double zoomY) {
  if (record.sourceText.empty()) return;
  Walk(record, draw != 0, angle, zoomX, zoomY).Run();
}
