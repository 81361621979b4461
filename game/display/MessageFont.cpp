/*
 * Chooses the faces of message text and makes library fonts on demand, keeping their handles in
 * one table. SelectFontNames sets up faces and smoothing from the game data; CreateMessageFont
 * then fills a table entry, which its caller reads through Handle. The table knows a face only by
 * its slot, so changing a slot's name has to be followed by ResetFontSizeTables. A reset makes the
 * handles read earlier useless, and CreateMessageFont can cause one itself.
 */
#include "game/display/MessageFont.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Source/Library/Main/VdFont.h"
#include "game/data/BasicGameData.h"
#include "game/data/DataReports.h"
#include "game/display/ReplaceableFunctions.h"

MessageFontTableRecord MessageFontTable;
std::string FifthFaceName;
std::vector<std::string> RememberedFaceNames(5);
std::vector<int> FaceStatus(5);

namespace {

constexpr int kFontsBetweenResets = 50;
// Starting length of a list after a reset, for sizes 0 to 499; Handle lengthens a list for larger
// ones.
constexpr int kSizesPerList = 500;

MessageFontLibrary LibraryDefaults() {
  MessageFontLibrary f;
  f.create = [](const std::string& face, int size, int thickness, int type, int charSet, int edgeSize) {
    return VaDed::Font_Create(face.c_str(), size, thickness, type, charSet, edgeSize, 0, -1);
  };
  f.faceExists = [](const std::string& face, int charSet) { return VaDed::Font_FaceExists(face.c_str(), charSet) == 1; };
  f.resetAll = [] { VaDed::Font_ResetAll(); };
  f.setDefaultFace = [](const std::string& face, int charSet) { VaDed::Font_SetDefaultFace(face.c_str(), charSet); };
  f.setDefaultSizeAndThickness = [](int size, int thickness) {
    VaDed::Font_SetDefaultSize(size);
    VaDed::Font_SetDefaultThickness(thickness);
  };
  f.useTextureCache = [] {
    VaDed::Font_SetUseTextureCache(1);
    VaDed::Font_SetCacheGlyphCount(250);
  };
  return f;
}

MessageFontLibrary& Library() {
  static MessageFontLibrary library = LibraryDefaults();
  return library;
}

// Default faces by language code; each after the first only when the one before is missing, the
// last without a test.
std::vector<const char*> FacesOf(int code) {
  // Negative codes come here as well.
  if (code <= 1) return {"Meiryo", "MS UI Gothic"};
  switch (code) {
    // A list that ends with its first face falls back to that face when none of its faces is
    // found.
    case 2: return {"Malgun Gothic", "Batang", "Gulim", "Malgun Gothic"};
    case 3: return {"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體", "Microsoft JhengHei"};
    case 4:
      return {"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体",
              "Microsoft YaHei"};
    case 5: return {"Arial", "Segoe UI", "Times New Roman", "MS Serif", "System", "Arial"};
    case 6:
    case 7: return {"Segoe UI", "Times New Roman", "MS Serif", "Arial"};
    default: return {};
  }
}

void ChooseDefaultFace() {
  // Only the last two digits count, so 103 selects the faces of 3. A byte of 200 reads as -56 and
  // gets the faces of codes up to 1.
  const int code = static_cast<int8_t>(GameBasicData.Option(OptionLanguage)) % 100;
  const std::vector<const char*> faces = FacesOf(code);
  for (size_t k = 0; k < faces.size(); ++k) {
    // The last face is taken untested, so a list that is not empty gives a result. With an empty
    // list the default face stays as it was.
    if (k + 1 == faces.size() || Library().faceExists(faces[k], -1)) {
      MessageFontTable.defaultFace = faces[k];
      return;
    }
  }
}

void ApplySmoothing() {
  MessageFontTableRecord& table = MessageFontTable;
  table.renderingPercent = 100;
  switch (GameBasicData.Option(OptionFont)) {
    case 0: table.plainType = 34, table.edgedType = 35, table.defaultAntialias = 1; break;
    case 1: table.plainType = 0, table.edgedType = 1, table.defaultAntialias = 0; break;
    case 2: table.plainType = 0, table.edgedType = 1, table.renderingPercent = 200; break;
    // Other option values keep the font types already in force.
    default: break;
  }
}

}  // namespace

int& MessageFontTableRecord::Handle(int face, int edgeWidth, int antialias, int size) {
  // Face 2, edge width 3 with antialiasing is list (2 x 10 + 3) x 2 + 1 = 47; face 4, edge width 9
  // with antialiasing is 99, the last one. Nothing is clamped here, so face, edge width and
  // antialias must be in range already.
  std::vector<int>& list = fontHandles[static_cast<size_t>((face * 10 + edgeWidth) * 2 + antialias)];
  // A size below 0 is size 0, as CreateMessageFont takes it.
  const size_t at = static_cast<size_t>(std::max(size, 0));
  if (list.size() <= at) {
    try {
      // Growing moves the list, so a reference from an earlier call for the same list must not be
      // kept.
      list.resize(at + 1, 0);
    } catch (const std::exception&) {
      // No room for a list that long: the size reads as a font that could not be made, so
      // CreateMessageFont does not try it and the text draws with no font.
      static int unmade;
      // Set on each call because the caller gets a writable reference and may have changed it.
      unmade = -1;
      return unmade;
    }
  }
  return list[at];
}

void SetMessageFontLibrary(MessageFontLibrary library) {
  const MessageFontLibrary defaults = LibraryDefaults();
  KeepLibraryFunction(library.create, defaults.create);
  KeepLibraryFunction(library.faceExists, defaults.faceExists);
  KeepLibraryFunction(library.resetAll, defaults.resetAll);
  KeepLibraryFunction(library.setDefaultFace, defaults.setDefaultFace);
  KeepLibraryFunction(library.setDefaultSizeAndThickness, defaults.setDefaultSizeAndThickness);
  KeepLibraryFunction(library.useTextureCache, defaults.useTextureCache);
  // Handles already in the table are not touched; they stay until the next ResetFontSizeTables.
  Library() = std::move(library);
}

void SelectFontNames() {
  MessageFontTableRecord& table = MessageFontTable;
  table.faceNames.assign(4, std::string());
  for (int slot = 0; slot < 4; ++slot) table.faceNames[static_cast<size_t>(slot)] = GameBasicData.Text(TextFirstFontFace + slot);
  Library().setDefaultSizeAndThickness(10, 5);
  // The default face has to be known before the lines below, which use it for the fifth face, the
  // library and the slots without a name.
  ChooseDefaultFace();
  table.textCodePage = 65001;
  FifthFaceName = table.defaultFace;
  Library().setDefaultFace(table.defaultFace, 7);
  for (int slot = 0; slot < 4; ++slot) {
    if (table.faceNames[static_cast<size_t>(slot)].empty()) table.faceNames[static_cast<size_t>(slot)] = table.defaultFace;
    table.faceCharSets[static_cast<size_t>(slot)] = 7;
  }
  // Fonts made with the previous names would otherwise still be found under the same slots.
  ResetFontSizeTables();
  ApplySmoothing();
}

void CreateMessageFont(int face, int size, int thickness, int edgeWidth, int antialias) {
  MessageFontTableRecord& table = MessageFontTable;
  Library().useTextureCache();
  face = std::clamp(face, 0, 3);
  edgeWidth = std::clamp(edgeWidth, 0, 9);
  size = std::max(size, 0);
  // An antialias of 0 or 1 fixes the types itself; another value takes those of the game's font
  // option and is then turned into 0 or 1, since it is part of the list number.
  int plain = table.plainType, edged = table.edgedType;
  if (antialias == 0) {
    plain = 0, edged = 1;
  } else if (antialias == 1) {
    plain = 34, edged = 35;
  } else {
    antialias = table.defaultAntialias != 0 ? 1 : 0;
  }
  // The count is tested before the lookup, so once 51 fonts are counted the next call resets the
  // table even if its font was already there.
  if (table.createdCount > kFontsBetweenResets) ResetFontSizeTables();
  // A negative handle also returns here, so a font that failed that way is not tried again before
  // a reset.
  if (table.Handle(face, edgeWidth, antialias, size) != 0) return;
  const int type = edgeWidth == 0 ? plain : edged;
  const size_t slot = static_cast<size_t>(face);
  // Stores the result even when it is a failure, and reads the slot's face name at each call, so
  // the last attempt below uses the replaced name.
  auto make = [&] {
    const int handle = Library().create(table.faceNames[slot], size, thickness, type, table.faceCharSets[slot], edgeWidth);
    table.Handle(face, edgeWidth, antialias, size) = handle;
    return handle;
  };
  if (make() <= 0) {
    // The first failure frees the fonts made so far and tries the same face again; only a second
    // one gives the face up.
    ResetFontSizeTables();
    if (make() <= 0) {
      // Not looked up in the catalogue: the text is the same in every language.
      ShowDataErrorWindow(table.faceNames[slot], "This font was not generable.", std::string());
      // Replaced after the report, which has to show the name that failed. The slot keeps the
      // default face for later fonts too.
      table.faceNames[slot] = table.defaultFace;
      make();
    }
  }
  ++table.createdCount;
}

void ResetFontSizeTables() {
  // The library's fonts and the table's handles go together; a handle left in the table would be
  // taken for a usable font.
  Library().resetAll();
  MessageFontTable.createdCount = 0;
  for (std::vector<int>& list : MessageFontTable.fontHandles) list.assign(kSizesPerList, 0);
}

bool SetMessageFontFace(int slot, const std::string& name) {
  // Only a bad slot number returns false. A face that is not installed still returns true and
  // shows as -1 in FaceStatus.
  if (slot < 0 || slot > 4) return false;
  MessageFontTableRecord& table = MessageFontTable;
  RememberedFaceNames.resize(5);
  FaceStatus.resize(5);
  // Remembered even when the face is missing, so ReapplyRememberedFaceNames can ask for it again.
  RememberedFaceNames[static_cast<size_t>(slot)] = name;
  if (table.faceNames.size() < 4) table.faceNames.resize(4);
  std::string& face = slot < 4 ? table.faceNames[static_cast<size_t>(slot)] : FifthFaceName;
  if (!name.empty() && Library().faceExists(name, 7)) {
    FaceStatus[static_cast<size_t>(slot)] = 1;
    face = name;
  } else {
    FaceStatus[static_cast<size_t>(slot)] = name.empty() ? 0 : -1;
    // Slot 4 has no face in the game data and goes straight to the default face.
    const std::string& fromData = slot < 4 ? GameBasicData.Text(TextFirstFontFace + slot) : std::string();
    face = !fromData.empty() ? fromData : table.defaultFace;
  }
  ResetFontSizeTables();
  return true;
}

void ReapplyRememberedFaceNames() {
  RememberedFaceNames.resize(5);
  // A copy, because SetMessageFontFace writes to the remembered list while it still reads the name
  // passed to it.
  const std::vector<std::string> names = RememberedFaceNames;
  for (int slot = 0; slot < 5; ++slot) SetMessageFontFace(slot, names[static_cast<size_t>(slot)]);
}
