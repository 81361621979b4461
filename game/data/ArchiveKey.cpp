/*
 * Finds an optional key file, checks and unscrambles it, and draws from it a text and an archive
 * extension; it also supplies the key texts of two archive kinds and sorts archive headers into
 * kinds. The key file passes from the name search through a whole-file read into
 * SharedDataReadBuffer, where it is unscrambled in place. That buffer is shared state: a call
 * replaces its contents and frees it again, so nothing else may be using it meanwhile. The
 * extension is handed out only after the marker has been checked.
 */
#include "game/shell/TextConvert.h"
#include "ArchiveKey.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "DataReadBuffer.h"
#include "DataScramble.h"
#include "game/shell/ShellGlobals.h"
#include "Source/Library/Main/Windows/VdWinAPI.h"

namespace {

constexpr const wchar_t* KeyFileNames[] = {L"Game", L"List", L"Data2", L"GameFile", L"BasicData2"};
// This list and the UTF-8 one below must keep the same order and length. The search walks this
// one, while the number stored in the key file picks from the other. The two choices are
// independent: a file found as Game.zirn with 2 in its third byte names .pak.
constexpr const wchar_t* KeyFileExtensions[] = {L".zirn", L".data", L".pak", L".bin", L".assets", L".content", L".res", L".resource"};
constexpr const char* KeyFileExtensionsUtf8[] = {".zirn", ".data", ".pak", ".bin", ".assets", ".content", ".res", ".resource"};

constexpr size_t KeyFileSize = 23736;
// The bytes before this offset stay unscrambled, which is why the extension number, the seed and
// the text length can be read and checked first.
constexpr size_t ScrambleStart = 20;
constexpr size_t ScrambleEnd = 23735;  // exclusive: the marker is not scrambled
constexpr size_t TextStart = 30;
// The characters are spread evenly over this span, so the highest offset read stays below 30 +
// 22705 = 22735, well inside the scrambled part.
constexpr size_t TextSpan = 22705;
constexpr size_t MarkerAt = 23735;
constexpr uint8_t ValidMarker = 0x95;
constexpr size_t MaxTextLength = 127;


// PathFileExistsW, bound by name from the system folder when first asked for.
bool PathExists(const std::wstring& path) {
  using Function = BOOL(WINAPI*)(LPCWSTR);
  // The initialiser runs once, on the first call, and later calls reuse its result, even when that
  // is null.
  static const Function pathFileExists = [] {
    Function function = nullptr;
    if (HMODULE module = VaDed::LoadSystemLibrary(L"shlwapi.dll")) {
      const FARPROC found = GetProcAddress(module, "PathFileExistsW");
      static_assert(sizeof(found) == sizeof(function));
      // The pointer's bytes are copied rather than cast, since the two function types differ; the
      // assertion above guarantees that the sizes agree.
      std::memcpy(&function, &found, sizeof(function));
    }
    return function;
  }();
  if (pathFileExists) return pathFileExists(path.c_str()) != FALSE;
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ReadWhole(const std::wstring& path, std::vector<uint8_t>& bytes) {
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return false;
  std::fseek(file, 0, SEEK_END);
  const long length = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  // A failed ftell gives -1 and is treated like an empty file. The result is then true with no
  // bytes, so the caller must check the size itself.
  bytes.assign(length > 0 ? static_cast<size_t>(length) : 0, 0);
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  bytes.resize(got);
  return true;
}

// Codes of the two kind key texts; each character is kept XORed with its position and 0x5A so
// the texts never stand in the program as they are.
constexpr uint8_t KindTenCodes[30] = {0x00, 0x29, 0x6F, 0x28, 0x09, 0x32, 0x6E, 0x16, 0x24, 0x07, 0x69, 0x21, 0x1A, 0x2F, 0x60, 0x1B, 0x29, 0x03, 0x70, 0x3A, 0x0C, 0x2B, 0x7F, 0x0B, 0x25, 0x1A, 0x76, 0x2B, 0x14, 0x22};
constexpr uint8_t KindElevenCodes[40] = {0x12, 0x2A, 0x6B, 0x0F, 0x30, 0x0B, 0x64, 0x2A, 0x1E, 0x30, 0x65, 0x0B, 0x26, 0x1C, 0x66, 0x38, 0x12, 0x39, 0x7F, 0x0B, 0x3D, 0x08, 0x78, 0x29, 0x1B, 0x25, 0x79, 0x0B, 0x32, 0x09, 0x72, 0x24, 0x2D, 0x1E, 0x49, 0x28, 0x0B, 0x32, 0x4C, 0x16};

template <size_t N>
std::string DecodeKindText(const uint8_t (&codes)[N]) {
  // The length comes from the array, as the codes have no terminator. XOR undoes itself, so a text
  // is encoded by the same formula, and a changed constant means encoding both tables again.
  std::string text(N, '\0');
  for (size_t i = 0; i < N; ++i) text[i] = static_cast<char>(codes[i] ^ 0x5A ^ static_cast<uint8_t>(i));
  return text;
}

}  // namespace

std::string ReadArchiveKeyFile(const std::string& baseText, std::string& extensionText, int mode) {
  std::wstring base;
  if (mode == 0) {
    std::string folder = ExeFolder;
    // One trailing separator is dropped so that exactly one stands between folder and name.
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    base = Utf8ToWideString(folder) + L"\\";
  } else if (mode == -1) {
    // No separator is added here, so the text must bring its own: "Data/" leads to Data/Game.zirn,
    // but "Data" to DataGame.zirn. At most 50 bytes of it are used.
    base = Utf8ToWideString(baseText.substr(0, std::min<size_t>(baseText.size(), 50)));
  } else {
    return {};
  }
  std::wstring found;
  // The name is the outer loop, so Game is tried with its eight extensions before List is tried at
  // all, and the first hit ends the search.
  for (const wchar_t* name : KeyFileNames) {
    for (int e = 0; e < 8 && found.empty(); ++e) {
      const std::wstring candidate = base + name + KeyFileExtensions[e];
      if (PathExists(candidate)) found = candidate;
    }
    if (!found.empty()) break;
  }
  if (found.empty()) return {};
  std::vector<uint8_t> bytes;
  if (!ReadWhole(found, bytes)) return {};

  DataReadBuffer& buffer = SharedDataReadBuffer;
  buffer.Assign(std::move(bytes));
  std::vector<uint8_t>& b = buffer.Bytes();
  // A file outside the format is refused whole: it is too short to hold its fields, or names an
  // extension or a text length the format does not have.
  if (b.size() < KeyFileSize || b[2] > 7 || b[19] > MaxTextLength) {
    buffer.Free();
    return {};
  }
  ClassicRandom random(b[4]);
  // The generator is stepped once for each byte in rising order; a skipped or added step would
  // garble everything after it.
  for (size_t i = ScrambleStart; i < ScrambleEnd; ++i) b[i] ^= static_cast<uint8_t>(random.Next() >> 12);
  const size_t length = b[19];
  std::string text;
  buffer.SetCursor(static_cast<int32_t>(TextStart));
  if (length > 0) {
    // With a length of 10 the step is 2270, and the characters lie at 30, 2300 and so on up to
    // 20460. A length of 0 skips the division; a valid file then returns an empty text yet still
    // sets the extension.
    const size_t step = TextSpan / length;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(b[TextStart + i * step]);
  }
  buffer.SetCursor(static_cast<int32_t>(MarkerAt));
  const uint8_t marker = buffer.ReadDataByte();
  // Copied before Free, because b refers to the buffer's own storage.
  const int index = b[2];
  buffer.Free();
  if (marker != ValidMarker) return {};
  extensionText = KeyFileExtensionsUtf8[index];
  return text;
}

std::string BuildArchiveKindKeyText(int kind) {
  if (kind == 10) return DecodeKindText(KindTenCodes);
  if (kind == 11) return DecodeKindText(KindElevenCodes);
  return {};
}

int ClassifyArchiveHeader(const VaDed::ArchiveHeader& header) {
  // The order matters: version and flags mean something only once the magic fits. The kind is the
  // upper half of the flags, so 0x012C0000 gives 0x012C = 300 and answers 11; the lower half plays
  // no part.
  if (header.magic != VaDed::ArchiveMagic) return -2;
  if (header.version != VaDed::ArchiveVersion) return 9;
  const uint16_t kind = static_cast<uint16_t>(header.flags >> 16);
  if (kind == 0) return 10;
  if (kind == 300) return 11;
  return -3;
}
