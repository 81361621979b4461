// The developer's archive tool: lists the folder tree of a packed archive, extracts one file from
// it, or packs a folder into a new archive.
//
//   archive-tool list    ARCHIVE [--key TEXT]
//   archive-tool extract ARCHIVE PATH-IN-ARCHIVE OUTPUT-FILE [--key TEXT]
//   archive-tool pack    FOLDER ARCHIVE [--kind 10|11] [--key TEXT] [--unkeyed]
//                        [--store plain|lz|huffman|huffman-lz] [--huffman-kb N]
//
// Without --key, the key text follows the archive's kind: the game's text for kinds 10 and 11
// (the kind codes 0 and 300 of the header), the format's default text for any other.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "Source/Library/Main/VdArchive_.h"
#include "Source/Library/Main/VdChar.h"
#include "game/data/ArchiveKey.h"

namespace {

using namespace VaDed;

// The first call asks for the size with the terminator counted, so the string gets n - 1
// characters. The second call writes its terminator onto the string's own closing null. An empty
// input gives n = 1 and skips the second call.
std::string Utf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  return s;
}

// Returns 2 so that callers can pass it on as the exit code; failures in the work itself return 1.
int Usage() {
  std::fputs(
      "usage:\n"
      "  archive-tool list    ARCHIVE [--key TEXT]\n"
      "  archive-tool extract ARCHIVE PATH-IN-ARCHIVE OUTPUT-FILE [--key TEXT]\n"
      "  archive-tool pack    FOLDER ARCHIVE [--kind 10|11] [--key TEXT] [--unkeyed]\n"
      "                       [--store plain|lz|huffman|huffman-lz] [--huffman-kb N]\n",
      stderr);
  return 2;
}

struct Arguments {
  // Arguments that are not options, in order. words[0] is the command, so each command checks for
  // its own number of words plus one.
  std::vector<std::wstring> words;
  // An absent key and an empty one differ: an empty text that was given is still used as the key,
  // without the fallback by kind.
  std::optional<std::string> key;
  int kind = 10;
  bool unkeyed = false;
  archive_writer::Storage storage = archive_writer::Storage::Lz;
  int huffmanKb = 255;
  bool ok = true;
};

Arguments Parse(int argc, wchar_t** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::wstring w = argv[i];
    // Takes the value of the current option and moves the loop's own index, so the value is not
    // parsed again as a word. A value that starts with "--" is taken as it stands. When no
    // argument is left, ok turns false and main prints the usage.
    auto next = [&]() -> std::wstring {
      if (i + 1 >= argc) {
        a.ok = false;
        return L"";
      }
      return argv[++i];
    };
    if (w == L"--key") {
      a.key = Utf8(next());
    } else if (w == L"--kind") {
      a.kind = _wtoi(next().c_str());
      // _wtoi gives 0 for text that is no number, so this test rejects that as well.
      if (a.kind != 10 && a.kind != 11) a.ok = false;
    } else if (w == L"--unkeyed") {
      a.unkeyed = true;
    } else if (w == L"--huffman-kb") {
      a.huffmanKb = _wtoi(next().c_str());
      if (a.huffmanKb < 0 || a.huffmanKb > 255) a.ok = false;
    } else if (w == L"--store") {
      const std::wstring s = next();
      if (s == L"plain") a.storage = archive_writer::Storage::Plain;
      else if (s == L"lz") a.storage = archive_writer::Storage::Lz;
      else if (s == L"huffman") a.storage = archive_writer::Storage::Huffman;
      else if (s == L"huffman-lz") a.storage = archive_writer::Storage::HuffmanLz;
      else a.ok = false;
    } else if (w.rfind(L"--", 0) == 0) {
      // This test must follow the known options: whatever still starts with "--" is unknown and
      // must not pass for a path.
      a.ok = false;
    } else {
      a.words.push_back(w);
    }
  }
  return a;
}

// The key text an archive is read with: the one given, else the game's text for its kind.
std::string KeyFor(const std::wstring& archive, const std::optional<std::string>& key, bool& useDefault) {
  // When useDefault comes back true, the empty text returned is not a key; OpenArchive then passes
  // a null pointer in its place.
  useDefault = false;
  if (key) return *key;
  ArchiveProbe probe;
  // The kind is taken from the header alone, before any key has been chosen. If the header cannot
  // be read, or its kind has no text, control falls through to the default.
  if (probe.ReadHeader(Utf8(archive)) == 0) {
    const std::string text = BuildArchiveKindKeyText(ClassifyArchiveHeader(probe.Header()));
    if (!text.empty()) return text;
  }
  useDefault = true;
  return {};
}

// After true the caller must close the record. After false List and Extract return without closing
// it, and the message has already been printed.
bool OpenArchive(ArchiveRecord& record, const std::wstring& path, const std::optional<std::string>& key) {
  bool useDefault = false;
  const std::string text = KeyFor(path, key, useDefault);
  ClearArchiveRecord(&record);
  if (OpenArchiveOnFile(&record, path.c_str(), useDefault ? nullptr : text.c_str()) != 0) {
    std::fprintf(stderr, "%s: not a readable version-8 archive (or another key text)\n", Utf8(path).c_str());
    return false;
  }
  return true;
}

// A path of the archive's code page from a wide one.
std::vector<uint8_t> InArchiveCodePage(const ArchiveRecord& record, const std::wstring& path) {
  // Four bytes for each wide character cover the longest form in the code pages in use, and the
  // eight extra bytes leave zeros behind the text. A path of 10 characters gets 48 bytes.
  std::vector<uint8_t> out(path.size() * 4 + 8, 0);
  ConvertText(path.c_str(), -1, kCodePageUtf16Le, out.data(), static_cast<int>(out.size()), record.codePage);
  return out;
}

const char* StorageName(const ArchiveFileEntry* e) {
  // A size equal to ArchiveNone means that this form was not applied. When both sizes are set, the
  // Huffman form lies over the LZ form.
  const bool lz = e->lzSize != ArchiveNone;
  const bool huffman = e->huffmanSize != ArchiveNone;
  return lz && huffman ? "huffman+lz" : lz ? "lz" : huffman ? "huffman" : "plain";
}

// Lists depth first. The entries are gathered and the search is closed before the recursion
// starts, so just one search is open at a time however deep the tree is.
void ListFolder(ArchiveRecord& record, const std::wstring& folder, int depth) {
  const std::wstring pattern = folder.empty() ? L"*" : folder + L"\\*";
  const auto patternBytes = InArchiveCodePage(record, pattern);
  std::vector<FileInfo> found;
  FileInfo info;
  const intptr_t find = ArchiveFindFirst(&record, patternBytes.data(), &info);
  if (find == -1) return;
  do {
    const std::wstring name = info.name;
    if (name != L"." && name != L"..") found.push_back(info);
  } while (ArchiveFindNext(find, &info) == 0);
  ArchiveFindClose(find);
  for (const FileInfo& f : found) {
    const std::wstring path = folder.empty() ? f.name : folder + L"\\" + f.name;
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    if (f.isDirectory) {
      std::printf("%s%s/\n", indent.c_str(), Utf8(f.name).c_str());
      ListFolder(record, path, depth + 1);
    } else {
      // The storage form is not taken from the search result, so the entry is looked up again by
      // its full path. The temporary byte vector lives until the call returns.
      const ArchiveFileEntry* e = FindArchiveFile(&record, InArchiveCodePage(record, path).data(), nullptr);
      std::printf("%s%-40s %12llu  %s\n", indent.c_str(), Utf8(f.name).c_str(), static_cast<unsigned long long>(f.size),
                  e ? StorageName(e) : "?");
    }
  }
}

int List(const Arguments& a) {
  if (a.words.size() != 2) return Usage();
  ArchiveRecord record;
  if (!OpenArchive(record, a.words[1], a.key)) return 1;
  // The upper half of the flags word is the kind code. The conditional builds a temporary
  // std::string, which lasts until printf has returned, so its c_str() stays valid.
  std::printf("%s: code page %d, kind code %u, %s, Huffman %s\n", Utf8(a.words[1]).c_str(), record.codePage,
              record.header.flags >> 16, record.notKeyed ? "not keyed" : "keyed",
              record.header.huffmanKb == 255 ? "whole files" : (std::to_string(record.header.huffmanKb) + " KB at each end").c_str());
  ListFolder(record, L"", 0);
  CloseArchiveRecord(&record);
  return 0;
}

int Extract(const Arguments& a) {
  if (a.words.size() != 4) return Usage();
  ArchiveRecord record;
  if (!OpenArchive(record, a.words[1], a.key)) return 1;
  std::wstring inner = a.words[2];
  // The paths inside the archive are divided by backslashes, as in ListFolder, so forward slashes
  // typed by the user are turned first.
  for (wchar_t& c : inner)
    if (c == L'/') c = L'\\';
  ArchiveStream stream{};
  // The stream is opened before the output file is created, so a wrong path inside the archive
  // leaves an existing output file untouched.
  if (OpenArchiveStream(&stream, &record, InArchiveCodePage(record, inner).data(), 0) != 0) {
    std::fprintf(stderr, "%s: no such file in the archive, or its data are damaged\n", Utf8(a.words[2]).c_str());
    CloseArchiveRecord(&record);
    return 1;
  }
  std::ofstream out(a.words[3].c_str(), std::ios::binary);
  std::vector<char> buffer(1 << 20);
  int64_t n;
  uint64_t total = 0;
  while ((n = ReadArchiveStream(&stream, buffer.data(), buffer.size())) > 0) {
    out.write(buffer.data(), n);
    total += static_cast<uint64_t>(n);
  }
  // The stream was opened on the record, so it is closed first.
  CloseArchiveStream(&stream);
  CloseArchiveRecord(&record);
  // A failed open sets the stream's fail state and that state sticks, so this test also catches an
  // output path that could not be created.
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", Utf8(a.words[3]).c_str());
    return 1;
  }
  std::printf("%llu bytes\n", static_cast<unsigned long long>(total));
  return 0;
}

// Walks the folder depth first and adds an entry for each file. Paths are kept relative to root,
// so the name of the packed folder itself does not get into the archive.
void Collect(const std::wstring& root, const std::wstring& relative, const Arguments& a,
             std::vector<archive_writer::Entry>& entries) {
  WIN32_FIND_DATAW found;
  const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  // For the root this leaves the entries empty, and Pack then reports that there is nothing to
  // pack.
  if (find == INVALID_HANDLE_VALUE) return;
  bool any = false;
  do {
    const std::wstring name = found.cFileName;
    // The dot entries are skipped before any is set; otherwise no folder would count as empty.
    if (name == L"." || name == L"..") continue;
    any = true;
    const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A folder with contents gets no entry of its own, because BuildArchive makes the folders
      // from the paths of what lies in them.
      Collect(root, path, a, entries);
      continue;
    }
    std::ifstream in((root + L"\\" + path).c_str(), std::ios::binary);
    archive_writer::Entry e;
    e.path = Utf8(path);
    e.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    e.storage = a.storage;
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
    // and low 2 give 0x100000002.
    auto time = [](const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    e.creationTime = time(found.ftCreationTime);
    e.accessTime = time(found.ftLastAccessTime);
    e.writeTime = time(found.ftLastWriteTime);
    entries.push_back(std::move(e));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  // The final backslash tells BuildArchive to make an empty folder. The root is left out, since a
  // path of just a divider has no parts and BuildArchive throws on it.
  if (!any && !relative.empty()) entries.push_back({Utf8(relative) + "\\", {}, archive_writer::Storage::Plain});
}

int Pack(const Arguments& a) {
  if (a.words.size() != 3) return Usage();
  std::vector<archive_writer::Entry> entries;
  Collect(a.words[1], L"", a, entries);
  if (entries.empty()) {
    std::fprintf(stderr, "%s: no files to pack\n", Utf8(a.words[1]).c_str());
    return 1;
  }
  archive_writer::Options options;
  options.keyed = !a.unkeyed;
  // Parse lets through just 10 and 11 for the kind and 0 to 255 for the Huffman size, so neither
  // cast here loses bits.
  options.kindCode = static_cast<uint16_t>(a.kind == 11 ? 300 : 0);
  options.keyText = a.key ? *a.key : BuildArchiveKindKeyText(a.kind);
  options.huffmanKb = static_cast<uint8_t>(a.huffmanKb);
  // The whole archive is built in memory before the output file is opened. If BuildArchive throws,
  // say for a name given twice, an existing archive is not truncated.
  const archive_writer::Bytes archive = archive_writer::BuildArchive(entries, options);
  std::ofstream out(a.words[2].c_str(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", Utf8(a.words[2]).c_str());
    return 1;
  }
  std::printf("%zu files, %zu bytes\n", entries.size(), archive.size());
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  // The wide command line is split here because main's own arguments would come in the ANSI code
  // page and could lose characters of a path.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return Usage();
  const Arguments a = Parse(argc, argv);
  // The test for empty words must come before words[0] is read below.
  if (!a.ok || a.words.empty()) return Usage();
  try {
    if (a.words[0] == L"list") return List(a);
    if (a.words[0] == L"extract") return Extract(a);
    if (a.words[0] == L"pack") return Pack(a);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return Usage();
}
