// The fonts of message text, choices and string pictures: one library font per face slot, edge
// width, antialiasing and pixel size, made on first use and thrown away wholesale; the default face
// by the game's language; and the icon lists the message icons fill.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

struct MessageFontTableRecord {
  // List (face x 10 + edge width) x 2 + antialias, indexed by pixel size; 0 where none was made.
  std::array<std::vector<int>, 100> fontHandles;
  int plainType = 34, edgedType = 35;
  int createdCount = 0;
  std::array<int, 4> faceCharSets{7, 7, 7, 7};
  int defaultAntialias = 0;
  std::string defaultFace;
  std::vector<std::string> faceNames = std::vector<std::string>(4);
  std::vector<int> iconHandles, iconWidths, iconHeights;
  int renderingPercent = 100;
  int textCodePage = 65001;

  int& Handle(int face, int edgeWidth, int antialias, int size);
};
extern MessageFontTableRecord MessageFontTable;

// The face of the string operation's key-input box, and the faces asked for per slot 0-4 with their
// status (1 installed and used, -1 not installed, 0 none asked).
extern std::string FifthFaceName;
extern std::vector<std::string> RememberedFaceNames;
extern std::vector<int> FaceStatus;

void SelectFontNames();
// Makes sure the table holds the font; the caller reads the handle from the table afterwards.
void CreateMessageFont(int face, int size, int thickness, int edgeWidth, int antialias);
void ResetFontSizeTables();
bool SetMessageFontFace(int slot, const std::string& name);
// After a save is loaded: every slot takes its remembered face again (SetMessageFontFace with the
// slot's remembered name), so the faces asked for before the load stay in use.
void ReapplyRememberedFaceNames();

// The library's font functions the table calls, replaceable for tests.
struct MessageFontLibrary {
  std::function<int(const std::string& face, int size, int thickness, int type, int charSet, int edgeSize)> create;
  std::function<bool(const std::string& face, int charSet)> faceExists;
  std::function<void()> resetAll;
  std::function<void(const std::string& face, int charSet)> setDefaultFace;
  std::function<void(int size, int thickness)> setDefaultSizeAndThickness;
  std::function<void()> useTextureCache;  // glyphs cached in textures, 250 per cache
};
// An empty member keeps the library's function.
void SetMessageFontLibrary(MessageFontLibrary library);
