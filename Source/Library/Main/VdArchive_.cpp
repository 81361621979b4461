/*
 * Reads keyed archives and gives one set of file calls that serves a path from disk or from an
 * archive standing for one of its folders. Opening checks the head, un-keys and unpacks the header
 * block and walks the folder tree once; lookups and streams then follow its offsets without
 * checking again. A stream derives its key from the names on its path, then decodes at open or,
 * for uncompressed data, un-keys piece by piece. The layer at the end counts references to open
 * archives in a locked table, and a pending read must finish before its stream is used again.
 */
#include "VdArchive_.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "VdArchiveDecoder.h"
#include "VdChar.h"
#include "VdFileWin.h"
#include "VdHeap.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdThread.h"

namespace VaDed {

// Stands in when the caller passes no key text. MakeArchiveKey also appends its 8 characters to
// texts shorter than 4 bytes.
const char ArchiveDefaultKeyText[9] = "QMVKTLPW";

namespace {

// Marks something absent: an lzSize or huffmanSize with this value means that coding was not used,
// and a parentOffset with it means the folder is the root.
constexpr uint64_t None = ArchiveNone;
// The directory bit of the Windows file attributes. FillFoundInfo reads the same bit by shifting
// right by 4.
constexpr uint64_t FolderAttribute = 0x10;
// Every LZ code yields at most 8195 bytes from 4 bytes of block, so no LZ block can decode to
// more than this many bytes per byte of its body.
constexpr uint64_t LzMaxExpansion = 2049;
// Stays 8 bytes under the 2048-byte buffer that BuildFileKeyText clears, so zero bytes always
// follow the key text.
constexpr size_t KeyTextBound = 2040;

void* ArchiveAlloc(uint64_t size) {
  // Sizes are 64-bit throughout; where size_t is 32-bit the cast below would cut them and give a
  // block smaller than asked for.
  if (size > SIZE_MAX) return nullptr;
  return TrackedAlloc(static_cast<size_t>(size), __FILE__, __LINE__);
}

// Accepts null, so failure paths can free whatever they had reached without testing each pointer.
void Free(void* block) {
  if (block) TrackedFree(block);
}

// A stream's buffers live with the stream: the work buffer until its data is decoded, the decoded
// data until the stream closes.
uint8_t* TakeStreamBuffer(ArchiveRecord*, uint64_t size) { return static_cast<uint8_t*>(ArchiveAlloc(size)); }

void GiveStreamBuffer(ArchiveRecord*, uint8_t* block) { Free(block); }

// Subtracts instead of adding because offset + length could wrap. With offset 10, total 100 and
// the largest 64-bit length the sum would wrap to 9, but here the length is compared with 90 and
// refused.
bool Within(uint64_t offset, uint64_t length, uint64_t total) { return offset <= total && length <= total - offset; }

uint16_t LoadArchive16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// An unlisted code page, 0 included, falls back to 932, so the name routines get one of the listed
// pages from a header.
int NameCodePage(uint32_t codePage) {
  switch (codePage) {
    case 932: case 936: case 949: case 950: case 1200: case 1201: case 1252:
    case 32764: case 32766: case 32767: case 65001:
      return static_cast<int>(codePage);
    default:
      return 932;
  }
}

// At least 1, since the text loops advance by this value and would stand still on 0.
int UnitSize(int codePage) {
  const int unit = GetCodePageUnitSize(codePage);
  return unit > 0 ? unit : 1;
}

bool IsZeroUnit(const uint8_t* p, int unit) {
  for (int i = 0; i < unit; ++i)
    if (p[i]) return false;
  return true;
}

// The first unit at p as a number, whatever its byte order: bytes 41 00 under 1200 and 00 41 under
// 1201 both give 0x41. In the byte-based code pages a multi-byte character gives only its lead
// byte.
uint32_t UnitValue(int codePage, const uint8_t* p) {
  switch (codePage) {
    case 1200: return static_cast<uint32_t>(p[0] | p[1] << 8);
    case 1201: return static_cast<uint32_t>(p[0] << 8 | p[1]);
    // The top byte is widened to unsigned before its shift, because 0x80 or more shifted by 24
    // would reach the sign bit of an int.
    case 32766: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
    case 32767: return static_cast<uint32_t>(p[3] | p[2] << 8 | p[1] << 16) | static_cast<uint32_t>(p[0]) << 24;
    default: return p[0];
  }
}

// Byte length of the character at p, never running past a terminator.
int CharBytes(int codePage, const uint8_t* p) {
  const int unit = UnitSize(codePage);
  int n = GetCharByteCount(codePage, p);
  // At least one unit, so every loop stepping by characters moves forward.
  if (n < unit) n = unit;
  // A lead byte right before the terminator counts as a character of its own: if the code page
  // says 2 bytes but the second is zero, the result is 1 and the caller's next step lands on the
  // terminator.
  for (int i = unit; i < n; i += unit)
    if (IsZeroUnit(p + i, unit)) return i;
  return n;
}

bool IsSeparatorAt(int codePage, const uint8_t* p) {
  const uint32_t v = UnitValue(codePage, p);
  return v == '\\' || v == '/';
}

// ASCII a-z to A-Z for a character of one unit.
void UpperCharInPlace(int codePage, uint8_t* p, int bytes) {
  const int unit = UnitSize(codePage);
  // Longer characters stay as they are, because their trail bytes can fall in the a-z range
  // without being letters.
  if (bytes != unit) return;
  const uint32_t v = UnitValue(codePage, p);
  if (v < 'a' || v > 'z') return;
  // The letter sits in the low-order byte of its unit, which comes last in the big-endian pages
  // 1201 and 32767.
  const int at = (codePage == 1201) ? 1 : (codePage == 32767) ? 3 : 0;
  p[at] = static_cast<uint8_t>(p[at] - 32);
}

// Changes letters in place and keeps the byte length, so it needs no room beyond the text itself.
void UpperTextInPlace(int codePage, uint8_t* text) {
  const int unit = UnitSize(codePage);
  while (!IsZeroUnit(text, unit)) {
    const int n = CharBytes(codePage, text);
    UpperCharInPlace(codePage, text, n);
    text += n;
  }
}

size_t TextBytes(const uint8_t* text, int unit) {
  size_t n = 0;
  while (!IsZeroUnit(text + n, unit)) n += static_cast<size_t>(unit);
  return n;
}

// ---- header block access (valid once the open checked the tree) ----------------------------

const ArchiveFileEntry* FileAt(const ArchiveRecord* r, uint64_t offset) {
  // Offsets here are bytes from the table's start, not entry indexes; callers multiply by the
  // entry size themselves.
  return reinterpret_cast<const ArchiveFileEntry*>(r->fileTable + offset);
}
const ArchiveDirEntry* DirAt(const ArchiveRecord* r, uint64_t offset) {
  return reinterpret_cast<const ArchiveDirEntry*>(r->dirTable + offset);
}
// The root folder is the entry at offset 0 of the folder table, which ValidateTree confirms by its
// missing parent.
const ArchiveDirEntry* Root(const ArchiveRecord* r) { return DirAt(r, 0); }
bool IsRoot(const ArchiveDirEntry* dir) { return dir->parentOffset == None; }
bool IsFolder(const ArchiveFileEntry* e) { return (e->attributes & FolderAttribute) != 0; }

const uint8_t* NameAt(const ArchiveRecord* r, uint64_t offset) { return r->headerBlock + offset; }
// Copied out rather than read through a cast pointer, since name offsets come from the archive and
// nothing checks their alignment.
ArchiveName NameHead(const uint8_t* name) {
  ArchiveName head;
  std::memcpy(&head, name, sizeof(head));
  return head;
}
uint16_t NameUnits(const uint8_t* name) { return NameHead(name).units; }
const uint8_t* UpperName(const uint8_t* name) { return name + 4; }
// A name is a 4-byte head, an upper-case copy of units * 4 bytes, then the stored spelling in the
// same space. With 3 units the upper-case copy starts at byte 4 and the stored one at byte 16.
const uint8_t* StoredName(const uint8_t* name) { return name + 4 + static_cast<size_t>(NameUnits(name)) * 4; }

// The stored form of a file's data: its length, the restored length D and the Huffman split.
struct StoredForm {
  bool lz;
  bool huffman;
  bool wholeHuffman;  // one Huffman block over all of D
  uint64_t restored;  // D
  uint64_t half;      // K
  uint64_t length;    // bytes at data start + data offset
};

// Works out how many bytes a file takes in the archive and refuses sizes that cannot belong
// together. Data is LZ coded first and Huffman coded after, so what Huffman restores is the LZ
// block if there is one, else the file itself.
bool MeasureStoredForm(const ArchiveRecord* r, const ArchiveFileEntry* e, StoredForm& f) {
  f.lz = e->lzSize != None;
  f.huffman = e->huffmanSize != None;
  f.restored = f.lz ? e->lzSize : e->size;
  f.half = static_cast<uint64_t>(r->header.huffmanKb) * 1024;
  // Otherwise only the first and last K bytes are Huffman coded. With huffmanKb 10 and D 50,000, K
  // is 10,240, so 20,480 bytes are coded and the 29,520 between them are stored as they are.
  f.wholeHuffman = r->header.huffmanKb == 255 || f.restored <= 2 * f.half;
  if (f.lz) {
    if (e->lzSize < 9) return false;
    const uint64_t body = e->lzSize - 9;
    // Limits the claimed file size by what the LZ body could yield: an lzSize of 109 leaves a body
    // of 100, so at most 204,900 bytes. The division first makes sure the product cannot overflow.
    if (body < None / LzMaxExpansion && e->size > body * LzMaxExpansion) return false;
  }
  if (!f.huffman) {
    f.length = f.restored;
    return true;
  }
  const uint64_t coded = e->huffmanSize;
  const uint64_t decodedByHuffman = f.wholeHuffman ? f.restored : 2 * f.half;
  if (coded == 0 || decodedByHuffman / 8 > coded) return false;  // every symbol takes a bit at least
  if (f.wholeHuffman) {
    f.length = coded;
  } else {
    const uint64_t middle = f.restored - 2 * f.half;
    // Keeps coded + middle from wrapping to a small length that would pass the bounds check in
    // ValidData.
    if (coded > None - middle) return false;
    f.length = coded + middle;
  }
  return true;
}

// Gives false when the unsigned sum wrapped, which shows as a start below dataStart. Callers after
// the open ignore the result because ValidData has already tested it for files that have data.
bool DataStart(const ArchiveRecord* r, const ArchiveFileEntry* e, uint64_t& start) {
  start = r->header.dataStart + e->dataOffset;
  return start >= r->header.dataStart;
}

// Both copies of the name must lie in the header block and hold a terminator within their own
// space, because later walks stop only at a terminator. A name of 0 units has no room for one and
// fails.
bool ValidName(const ArchiveRecord* r, uint64_t offset) {
  const uint64_t block = r->header.headerBlockSize;
  if (!Within(offset, sizeof(ArchiveName), block)) return false;
  const uint64_t copy = static_cast<uint64_t>(NameUnits(NameAt(r, offset))) * 4;
  if (!Within(offset + 4, 2 * copy, block)) return false;
  const int unit = UnitSize(r->codePage);
  auto terminated = [&](const uint8_t* text) {
    // Steps by whole units just as the name walkers do; zero bytes that straddle two units would
    // not stop them and so do not count.
    for (uint64_t i = 0; i + static_cast<uint64_t>(unit) <= copy; i += static_cast<uint64_t>(unit))
      if (IsZeroUnit(text + i, unit)) return true;
    return false;
  };
  const uint8_t* name = NameAt(r, offset);
  return terminated(UpperName(name)) && terminated(StoredName(name));
}

bool ValidData(const ArchiveRecord* r, const ArchiveFileEntry* e) {
  // The data offset of an empty file therefore stays unchecked, and code that touches stored bytes
  // must skip empty files first, as ReapplyArchiveKeys and OpenArchiveStream do.
  if (e->size == 0) return true;  // nothing is read for an empty file
  StoredForm f;
  uint64_t start;
  if (!MeasureStoredForm(r, e, f) || !DataStart(r, e, start)) return false;
  return Within(start, f.length, r->archiveSize);
}

// Checks the whole folder tree once, so lookups and walks can trust it: every table entry inside
// the header block, every name terminated, every file's data inside the archive, each folder
// reached once and pointing back at the folder that lists it, no two folders sharing entries.
bool ValidateTree(const ArchiveRecord* r) {
  const uint64_t block = r->header.headerBlockSize;
  const uint64_t fileTableOffset = r->header.fileTableOffset;
  const uint64_t dirTableOffset = r->header.dirTableOffset;
  // The folder table must have room for at least the root entry; this also keeps dirBytes -
  // sizeof(ArchiveDirEntry) from wrapping further down.
  if (fileTableOffset > block || dirTableOffset > block || block - dirTableOffset < sizeof(ArchiveDirEntry))
    return false;
  const uint64_t fileBytes = block - fileTableOffset;
  const uint64_t dirBytes = block - dirTableOffset;
  if (!IsRoot(Root(r))) return false;
  // One flag per byte offset, not per entry, because the offsets in the archive need not fall on
  // entry boundaries.
  std::vector<bool> dirSeen(static_cast<size_t>(dirBytes), false);
  std::vector<bool> entryClaimed(static_cast<size_t>(fileBytes), false);
  // A list of folders still to visit instead of recursion, so deep nesting cannot exhaust the call
  // stack. It starts with the root.
  std::vector<uint64_t> pending{0};
  dirSeen[0] = true;
  while (!pending.empty()) {
    const uint64_t dirOffset = pending.back();
    pending.pop_back();
    const ArchiveDirEntry* dir = DirAt(r, dirOffset);
    const uint64_t count = dir->entryCount;
    const uint64_t first = dir->firstEntryOffset;
    // An empty folder's firstEntryOffset is left unchecked; walks over a folder are bounded by its
    // count and do not use it.
    if (count == 0) continue;
    // Divides the room left instead of multiplying count, which could overflow.
    if (first > fileBytes || count > (fileBytes - first) / sizeof(ArchiveFileEntry)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t at = first + i * sizeof(ArchiveFileEntry);
      // Claims every byte of the entry, so entries that overlap only in part are refused as well
      // as shared ones.
      for (uint64_t b = at; b < at + sizeof(ArchiveFileEntry); ++b) {
        if (entryClaimed[static_cast<size_t>(b)]) return false;
        entryClaimed[static_cast<size_t>(b)] = true;
      }
      const ArchiveFileEntry* e = FileAt(r, at);
      if (!ValidName(r, e->nameOffset)) return false;
      if (IsFolder(e)) {
        const uint64_t sub = e->dataOffset;
        // A folder reached before means a loop or two entries listing it. The root was marked at
        // the start, so no entry can lead back to it.
        if (sub > dirBytes - sizeof(ArchiveDirEntry) || dirSeen[static_cast<size_t>(sub)]) return false;
        const ArchiveDirEntry* child = DirAt(r, sub);
        // Both back links must agree: WalkFolders follows parentOffset for "..", and
        // BuildFileKeyText climbs by parentOffset and ownEntryOffset until it meets the root.
        if (child->parentOffset != dirOffset || child->ownEntryOffset != at) return false;
        dirSeen[static_cast<size_t>(sub)] = true;
        pending.push_back(sub);
      } else if (!ValidData(r, e)) {
        return false;
      }
    }
  }
  return true;
}

// ---- reading the archive's bytes --------------------------------------------------------------

bool ReadArchiveBytes(const ArchiveRecord* r, uint64_t offset, uint8_t* dest, uint64_t length) {
  if (!Within(offset, length, r->archiveSize)) return false;
  if (r->image) {
    std::memcpy(dest, r->image + offset, static_cast<size_t>(length));
    return true;
  }
  if (length > SIZE_MAX) return false;
  if (DiskStreamSeek(r->diskStream, static_cast<int64_t>(offset), 0) != 0) return false;
  // Asks for one item of length bytes, so a result of 1 means the whole range arrived. A zero
  // length succeeds without a read.
  return length == 0 || DiskStreamRead(dest, static_cast<size_t>(length), 1, r->diskStream) == 1;
}

// Fills headerBlock with the un-keyed, unpacked name, file and folder tables. On failure
// headerBlock may already be set, and the open functions free it.
bool LoadHeaderBlock(ArchiveRecord* r) {
  const ArchiveHeader& h = r->header;
  if (h.headerBlockSize < sizeof(ArchiveDirEntry) || h.headerBlockOffset > r->archiveSize) return false;
  if (h.flags & ArchiveFlagPlainHeaderBlock) {
    if (!Within(h.headerBlockOffset, h.headerBlockSize, r->archiveSize)) return false;
    r->headerBlock = static_cast<uint8_t*>(ArchiveAlloc(h.headerBlockSize));
    if (!r->headerBlock || !ReadArchiveBytes(r, h.headerBlockOffset, r->headerBlock, h.headerBlockSize)) return false;
    // The header block takes the archive's own key from phase 0; the per-file keys need names,
    // which are readable only after this.
    if (!r->notKeyed) ApplyArchiveKey(r->headerBlock, h.headerBlockSize, 0, r->key);
    return true;
  }
  // The header holds no packed length for this block, so everything from its offset to the
  // archive's end is taken as the coded data.
  const uint64_t storedLength = r->archiveSize - h.headerBlockOffset;
  if (storedLength == 0) return false;
  auto* stored = static_cast<uint8_t*>(ArchiveAlloc(storedLength));
  if (!stored) return false;
  bool ok = ReadArchiveBytes(r, h.headerBlockOffset, stored, storedLength);
  if (ok && !r->notKeyed) ApplyArchiveKey(stored, storedLength, 0, r->key);
  // A null output asks only for the size in the Huffman head, so the result can be judged before
  // memory is taken for it.
  const int64_t lzLength = ok ? DecodeHuffmanBlock(stored, nullptr, storedLength) : -1;
  // Each Huffman symbol takes at least one bit, so 100 stored bytes can give at most about 800 LZ
  // bytes; an LZ block of 1,009 bytes then allows a header block of up to 1,000 * 2049 bytes.
  // Larger claims fail before anything is allocated.
  ok = lzLength >= 9 && static_cast<uint64_t>(lzLength) / 8 <= storedLength &&
       h.headerBlockSize <= (static_cast<uint64_t>(lzLength) - 9) * LzMaxExpansion;
  uint8_t* lz = ok ? static_cast<uint8_t*>(ArchiveAlloc(static_cast<uint64_t>(lzLength))) : nullptr;
  ok = lz && DecodeHuffmanBlock(stored, lz, storedLength, static_cast<uint64_t>(lzLength)) == lzLength;
  Free(stored);
  if (ok) {
    r->headerBlock = static_cast<uint8_t*>(ArchiveAlloc(h.headerBlockSize));
    ok = r->headerBlock &&
         DecodeLzBlock(lz, r->headerBlock, static_cast<uint64_t>(lzLength), h.headerBlockSize) ==
             static_cast<int64_t>(h.headerBlockSize);
  }
  Free(lz);
  return ok;
}

// Keeps at most 63 characters and derives the archive's key from them. The text is kept too,
// because BuildFileKeyText puts it in front of the names for each file's key.
void SetKeyText(ArchiveRecord* r, const char* keyText) {
  const char* text = keyText ? keyText : ArchiveDefaultKeyText;
  size_t n = 0;
  while (text[n] && n < 63) {
    r->keyText[n] = text[n];
    ++n;
  }
  r->keyText[n] = 0;
  r->keyTextLength = static_cast<int>(n);
  MakeArchiveKey(r->keyText, n, r->key);
}

// The steps every open shares once the archive's bytes can be read. A code page of 0 takes the
// header's.
bool OpenCommon(ArchiveRecord* r, int codePage) {
  uint8_t head[sizeof(ArchiveHeader)];
  // Only the first four bytes are read until the magic and version match, so other files are
  // turned away before a full header is asked of them.
  if (r->archiveSize < 4 || !ReadArchiveBytes(r, 0, head, 4)) return false;
  if (LoadArchive16(head) != ArchiveMagic || LoadArchive16(head + 2) != ArchiveVersion) return false;
  if (!ReadArchiveBytes(r, 0, head, sizeof(head))) return false;
  std::memcpy(&r->header, head, sizeof(head));
  r->codePage = codePage ? codePage : NameCodePage(r->header.codePage);
  r->notKeyed = (r->header.flags & ArchiveFlagNotKeyed) ? 1 : 0;
  if (!LoadHeaderBlock(r)) return false;
  r->nameTable = r->headerBlock;
  // The offsets are still unchecked here. Clamping keeps both pointers inside the block or at its
  // end until ValidateTree refuses an offset beyond it.
  r->fileTable = r->headerBlock + std::min<uint64_t>(r->header.fileTableOffset, r->header.headerBlockSize);
  r->dirTable = r->headerBlock + std::min<uint64_t>(r->header.dirTableOffset, r->header.headerBlockSize);
  // No entry may be followed before this passes; everything after the open relies on the links and
  // bounds it confirms.
  if (!ValidateTree(r)) return false;
  r->currentDir = Root(r);
  return true;
}

// Cuts the path at 1023 characters; null gives an empty one. On a disk-based archive each stream
// opens this path again for its own reads.
void CopyPath(ArchiveRecord* r, const wchar_t* path) {
  size_t n = 0;
  while (path && path[n] && n < 1023) {
    r->path[n] = path[n];
    ++n;
  }
  r->path[n] = 0;
}

// Waits out a deferred whole-file load. Calls that look into the archive start with this, and it
// returns at once when nothing is pending.
void FinishLoad(ArchiveRecord* r) {
  while (!CompleteArchiveLoad(r)) SleepMs(0);
}

// ---- names ------------------------------------------------------------------------------------

}  // namespace

// Brings one path part into the form of the archive's upper-case names: upper-cased, zero-padded
// to 4-byte units and with the sum of its bytes. For "ab" that is 1 unit and a parity of 65 + 66 =
// 131. Returns where the part ended, at a separator or the terminator.
const void* MakeArchiveSearchName(int codePage, const void* component, ArchiveSearchName* out) {
  const auto* p = static_cast<const uint8_t*>(component);
  const int unit = UnitSize(codePage);
  size_t length = 0;
  bool tooLong = false;
  uint32_t parity = 0;
  while (!IsZeroUnit(p, unit) && !IsSeparatorAt(codePage, p)) {
    const int n = CharBytes(codePage, p);
    // A part over 4096 bytes is still scanned to its end so the returned position is right; its
    // units become 0, which NameMatches refuses.
    if (length + static_cast<size_t>(n) > 4096) {
      tooLong = true;
    } else {
      std::memcpy(out->bytes + length, p, static_cast<size_t>(n));
      UpperCharInPlace(codePage, out->bytes + length, n);
      for (int i = 0; i < n; ++i) parity += out->bytes[length + static_cast<size_t>(i)];
      length += static_cast<size_t>(n);
    }
    p += n;
  }
  // Leaves at least one zero byte after the text: 3 bytes give 1 unit, 4 bytes give 2. The padding
  // must be zeroed because names are compared over whole units.
  const size_t units = (length + 4) / 4;
  std::memset(out->bytes + length, 0, units * 4 - length);
  out->units = tooLong ? 0 : static_cast<uint16_t>(units);
  out->parity = static_cast<uint16_t>(parity);
  return p;
}

namespace {

bool NameMatches(const ArchiveRecord* r, const ArchiveFileEntry* e, const ArchiveSearchName& name) {
  const uint8_t* stored = NameAt(r, e->nameOffset);
  const ArchiveName head = NameHead(stored);
  // Length and byte sum are compared first, so the full comparison runs only for likely matches.
  return name.units != 0 && head.units == name.units && head.parity == name.parity &&
         std::memcmp(UpperName(stored), name.bytes, static_cast<size_t>(name.units) * 4) == 0;
}

// Returns the first entry with the name that is of the wanted kind, so a file and a folder of the
// same name do not hide each other.
const ArchiveFileEntry* FindInFolder(const ArchiveRecord* r, const ArchiveDirEntry* dir,
                                     const ArchiveSearchName& name, bool folders) {
  for (uint64_t i = 0; i < dir->entryCount; ++i) {
    const ArchiveFileEntry* e = FileAt(r, dir->firstEntryOffset + i * sizeof(ArchiveFileEntry));
    if (IsFolder(e) == folders && NameMatches(r, e, name)) return e;
  }
  return nullptr;
}

const ArchiveDirEntry* FindArchiveSubdirectory(const ArchiveRecord* r, const ArchiveDirEntry* dir,
                                               const ArchiveSearchName& name) {
  const ArchiveFileEntry* e = FindInFolder(r, dir, name, true);
  // For a folder, dataOffset is the place of its record in the folder table, not of data in the
  // archive.
  return e ? DirAt(r, e->dataOffset) : nullptr;
}

// Compares the whole text. A text that ends early differs at its zero unit, so nothing behind the
// terminator is read.
bool IsText(int codePage, const uint8_t* p, const char* ascii) {
  const int unit = UnitSize(codePage);
  for (; *ascii; ++ascii, p += unit)
    if (UnitValue(codePage, p) != static_cast<uint8_t>(*ascii)) return false;
  return IsZeroUnit(p, unit);
}

// Steps by characters, because in code page 932 the second byte of a character can have the value
// of a backslash.
bool HasSeparator(int codePage, const uint8_t* p) {
  const int unit = UnitSize(codePage);
  for (; !IsZeroUnit(p, unit); p += CharBytes(codePage, p))
    if (IsSeparatorAt(codePage, p)) return true;
  return false;
}

// ---- file data ---------------------------------------------------------------------------------

// Restores a file's data from its un-keyed stored form into out (the file's size).
bool RestoreFileData(ArchiveRecord* r, const ArchiveFileEntry* e, const uint8_t* stored, uint8_t* out) {
  StoredForm f;
  if (!MeasureStoredForm(r, e, f)) return false;
  const uint64_t size = e->size;
  // Callers handle uncompressed files before coming here, so data without Huffman coding must be
  // an LZ block.
  if (!f.huffman) return DecodeLzBlock(stored, out, f.length, size) == static_cast<int64_t>(size);
  // With both codings the Huffman output is an LZ block and needs a buffer of its own; with
  // Huffman alone it is the file and goes straight to out.
  uint8_t* restored = f.lz ? TakeStreamBuffer(r, f.restored) : out;
  if (!restored) return false;
  bool ok;
  const uint64_t coded = e->huffmanSize;
  if (f.wholeHuffman) {
    ok = DecodeHuffmanBlock(stored, restored, coded, f.restored) == static_cast<int64_t>(f.restored);
  } else {
    const uint64_t k = f.half;
    ok = DecodeHuffmanBlock(stored, restored, coded, 2 * k) == static_cast<int64_t>(2 * k);
    if (ok) {
      // The block decodes to the first K and last K bytes side by side. The tail must move before
      // the middle is copied into its place. With K 10,240 and D 25,000 the tail goes from 10,240
      // to 14,760, overlapping itself, hence memmove; the 4,520 middle bytes then fill the gap.
      std::memmove(restored + f.restored - k, restored + k, static_cast<size_t>(k));
      std::memcpy(restored + k, stored + coded, static_cast<size_t>(f.restored - 2 * k));
    }
  }
  if (ok && f.lz) ok = DecodeLzBlock(restored, out, f.restored, size) == static_cast<int64_t>(size);
  if (f.lz) GiveStreamBuffer(r, restored);
  return ok;
}

bool IsPlain(const ArchiveFileEntry* e) { return e->lzSize == None && e->huffmanSize == None; }

void MakeFileKey(const ArchiveRecord* r, const ArchiveDirEntry* folder, const ArchiveFileEntry* e, uint8_t key[7]) {
  uint8_t text[2048];
  const int length = BuildFileKeyText(r, folder, e, text);
  MakeArchiveKey(text, static_cast<size_t>(length), key);
}

// Reads part of the archive for one stream: from the image, or through the stream's own view of
// the archive file.
bool ReadForStream(const ArchiveStream* s, uint64_t offset, uint8_t* dest, uint64_t length) {
  const ArchiveRecord* r = s->archive;
  if (r->memoryMode) return ReadArchiveBytes(r, offset, dest, length);
  if (!Within(offset, length, r->archiveSize) || length > SIZE_MAX) return false;
  if (DiskStreamSeek(s->diskStream, static_cast<int64_t>(offset), 0) != 0) return false;
  return length == 0 || DiskStreamRead(dest, static_cast<size_t>(length), 1, s->diskStream) == 1;
}

// Waits until PollArchiveStream has finished the pending step, un-keying and decoding included,
// since the data cannot be used before that.
void FinishPending(ArchiveStream* s) {
  while (!PollArchiveStream(s)) SleepMs(1);
}

// Frees what the stream holds and zeroes it. With no entry left a later read gives 0, and closing
// it once more finds nothing to free.
void ReleaseStreamParts(ArchiveStream* s) {
  GiveStreamBuffer(s->archive, s->decoded);
  GiveStreamBuffer(s->archive, s->work);
  if (s->diskStream) DiskStreamClose(s->diskStream);
  std::memset(s, 0, sizeof(*s));
}

// ---- find records -----------------------------------------------------------------------------

struct ArchiveFind {
  ArchiveRecord* archive;
  uint8_t pattern[1536 + 8];
  const ArchiveDirEntry* folder;
  uint64_t next;
};

bool FillFoundInfo(ArchiveFind* f, FileInfo* info) {
  ArchiveRecord* r = f->archive;
  const int codePage = r->codePage;
  const int unit = UnitSize(codePage);
  for (;;) {
    const uint64_t index = f->next;
    const uint64_t count = f->folder->entryCount;
    if (index < count) {
      ++f->next;
      const ArchiveFileEntry* e = FileAt(r, f->folder->firstEntryOffset + index * sizeof(ArchiveFileEntry));
      const uint8_t* name = NameAt(r, e->nameOffset);
      // The pattern was upper-cased by ArchiveFindFirst, so it is held against the upper-case
      // copy, while the caller gets the stored spelling.
      if (MatchArchiveWildcard(codePage, UpperName(name), f->pattern) != 0) continue;
      if (info) {
        std::memset(info, 0, sizeof(*info));
        ConvertText(StoredName(name), -1, codePage, info->name, sizeof(info->name), GetWideCodePage());
        info->isDirectory = static_cast<int>((e->attributes >> 4) & 1);
        info->size = e->size;
        Win_FileTimeToLocalDate(e->creationTime, &info->creationTime);
        Win_FileTimeToLocalDate(e->writeTime, &info->lastWriteTime);
      }
      return true;
    }
    // After the entries come "." and, except in the root, "..". With 5 entries index 5 is ".", 6
    // is ".." and 7 ends the search; the end does not advance next, so further calls fail too.
    const bool dot = index == count;
    const bool dotDot = index == count + 1 && !IsRoot(f->folder);
    if (!dot && !dotDot) return false;
    ++f->next;
    uint8_t literal[16] = {};
    const char* text = dot ? "." : "..";
    // Each character goes into the low-order byte of its unit, which is byte 1 for page 1201 and
    // byte 3 for 32767.
    for (int i = 0; text[i]; ++i) literal[i * unit + ((codePage == 1201) ? 1 : (codePage == 32767) ? 3 : 0)] = static_cast<uint8_t>(text[i]);
    if (MatchArchiveWildcard(codePage, literal, f->pattern) != 0) continue;
    if (info) {
      std::memset(info, 0, sizeof(*info));
      info->name[0] = L'.';
      if (dotDot) info->name[1] = L'.';
      info->isDirectory = 1;
    }
    return true;
  }
}

}  // namespace

// ---- keying and checksum -------------------------------------------------------------------------

uint32_t ComputeCrc32(const void* data, size_t length) {
  static const auto table = [] {
    struct Table {
      uint32_t entry[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.entry[i] = c;
    }
    return t;
  }();
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = table.entry[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Splits the text into the bytes at even and at odd positions and takes a CRC of each: the even
// one gives key bytes 0 to 3, the low three bytes of the odd one give 4 to 6. "ABCDE" is split
// into "ACE" and "BD". A length of 0 means the text is zero-terminated.
void MakeArchiveKey(const void* text, size_t length, uint8_t keyOut[7]) {
  const auto* source = static_cast<const uint8_t*>(text);
  if (length == 0) length = std::strlen(static_cast<const char*>(text));
  uint8_t extended[4 + 8];
  if (length < 4) {
    std::memcpy(extended, source, length);
    std::memcpy(extended + length, ArchiveDefaultKeyText, 8);
    source = extended;
    length += 8;
  }
  // Rounded up, because with an odd length the even positions hold one byte more than the odd
  // ones.
  const size_t half = (length + 1) / 2;
  uint8_t local[1024];
  uint8_t* work = half <= sizeof(local) ? local : static_cast<uint8_t*>(ArchiveAlloc(half));
  if (!work) {
    std::memset(keyOut, 0, 7);
    return;
  }
  size_t n = 0;
  for (size_t i = 0; i < length; i += 2) work[n++] = source[i];
  const uint32_t even = ComputeCrc32(work, n);
  n = 0;
  for (size_t i = 1; i < length; i += 2) work[n++] = source[i];
  const uint32_t odd = ComputeCrc32(work, n);
  if (work != local) Free(work);
  for (int i = 0; i < 4; ++i) keyOut[i] = static_cast<uint8_t>(even >> (8 * i));
  for (int i = 0; i < 3; ++i) keyOut[4 + i] = static_cast<uint8_t>(odd >> (8 * i));
}

// XORs the buffer with the key repeated every 7 bytes, so the same call keys and un-keys. phase is
// the place of the first byte in that sequence and lets any part be treated alone: with phase 10
// the first byte meets key[3].
void ApplyArchiveKey(void* buffer, uint64_t length, uint64_t phase, const uint8_t key[7]) {
  auto* p = static_cast<uint8_t*>(buffer);
  const unsigned start = static_cast<unsigned>(phase % 7);
  // Seven 8-byte words hold the key repeated over 56 bytes, the smallest span that is a whole
  // number of both keys and words.
  uint8_t pattern[56];
  for (unsigned i = 0; i < 56; ++i) pattern[i] = key[(start + i) % 7];
  uint64_t words[7];
  std::memcpy(words, pattern, sizeof(words));
  uint64_t i = 0;
  for (; i + 56 <= length; i += 56) {
    for (int w = 0; w < 7; ++w) {
      uint64_t v;
      // Moved with memcpy because the buffer may start at any address. The key words were loaded
      // the same way, so byte order does not matter.
      std::memcpy(&v, p + i + 8 * static_cast<unsigned>(w), 8);
      v ^= words[w];
      std::memcpy(p + i + 8 * static_cast<unsigned>(w), &v, 8);
    }
  }
  // i is a multiple of 56 when this loop begins, so the rest continues at the start of the
  // pattern.
  for (; i < length; ++i) p[i] ^= pattern[i % 56];
}

int BuildFileKeyText(const ArchiveRecord* r, const ArchiveDirEntry* folder, const ArchiveFileEntry* fileEntry,
                     uint8_t* buffer) {
  std::memset(buffer, 0, 2048);
  const int unit = UnitSize(r->codePage);
  // The text fills up to the bound itself; the zeroed bytes after it end it.
  const size_t cap = KeyTextBound;
  size_t length = std::min<size_t>(static_cast<size_t>(r->keyTextLength), cap);
  std::memcpy(buffer, r->keyText, length);
  auto append = [&](const ArchiveFileEntry* e) {
    const uint8_t* upper = UpperName(NameAt(r, e->nameOffset));
    const size_t bytes = TextBytes(upper, unit);
    // Adds whole units only, so a text cut at the bound never ends inside one.
    for (size_t i = 0; i < bytes && length + static_cast<size_t>(unit) <= cap; i += static_cast<size_t>(unit)) {
      std::memcpy(buffer + length, upper + i, static_cast<size_t>(unit));
      length += static_cast<size_t>(unit);
    }
  };
  append(fileEntry);
  for (const ArchiveDirEntry* f = folder; f && !IsRoot(f) && length + static_cast<size_t>(unit) <= cap;
       f = DirAt(r, f->parentOffset))
    append(FileAt(r, f->ownEntryOffset));
  return static_cast<int>(length);
}

// Applies each file's own key across the image. As that is an XOR, one call un-keys the image and
// a second one keys it again, so callers must keep the calls paired. The image's header block
// stays as it was, since the tables in use are a separate copy.
int ReapplyArchiveKeys(ArchiveRecord* r, const ArchiveDirEntry* folder) {
  if (!r->image || r->notKeyed) return -1;
  std::vector<const ArchiveDirEntry*> pending{folder ? folder : Root(r)};
  while (!pending.empty()) {
    const ArchiveDirEntry* dir = pending.back();
    pending.pop_back();
    for (uint64_t i = 0; i < dir->entryCount; ++i) {
      const ArchiveFileEntry* e = FileAt(r, dir->firstEntryOffset + i * sizeof(ArchiveFileEntry));
      if (IsFolder(e)) {
        pending.push_back(DirAt(r, e->dataOffset));
        continue;
      }
      if (e->size == 0) continue;
      StoredForm f;
      uint64_t start;
      // The results go unused because ValidateTree refused any archive in which these fail for a
      // file with data.
      MeasureStoredForm(r, e, f);
      DataStart(r, e, start);
      uint8_t key[7];
      MakeFileKey(r, dir, e, key);
      // The phase of a file's first stored byte is its decoded size; ReadArchiveStream and
      // OpenArchiveStream count from the same value.
      ApplyArchiveKey(r->image + start, f.length, e->size, key);
    }
  }
  return 0;
}

// ---- opening and closing -------------------------------------------------------------------------

void ClearArchiveRecord(ArchiveRecord* record) { std::memset(record, 0, sizeof(*record)); }

int OpenArchiveOnFile(ArchiveRecord* r, const wchar_t* path, const char* keyText) {
  // The record must be zeroed before its first use, since any of these being set is taken as an
  // archive still open.
  if (r->diskStream || r->image || r->headerBlock) return -1;
  ClearArchiveRecord(r);
  SetKeyText(r, keyText);
  r->diskStream = DiskStreamOpen(path, 0, 1, 0);
  if (!r->diskStream) {
    ClearArchiveRecord(r);
    return -1;
  }
  r->archiveSize = DiskStreamSize(r->diskStream);
  CopyPath(r, path);
  if (!OpenCommon(r, 0)) {
    DiskStreamClose(r->diskStream);
    Free(r->headerBlock);
    ClearArchiveRecord(r);
    return -1;
  }
  return 0;
}

// Reads the whole file into memory and checks its tree, but leaves the image keyed until
// CompleteArchiveLoad runs. With defer set that happens on a poll or on the first call that needs
// the archive, otherwise before returning.
int OpenArchiveLoadedWhole(ArchiveRecord* r, const wchar_t* path, const char* keyText, int defer) {
  if (r->diskStream || r->image || r->headerBlock) return -1;
  ClearArchiveRecord(r);
  SetKeyText(r, keyText);
  const intptr_t stream = DiskStreamOpen(path, 0, 1, 0);
  if (!stream) {
    ClearArchiveRecord(r);
    return -1;
  }
  const uint64_t size = DiskStreamSize(stream);
  r->image = static_cast<uint8_t*>(ArchiveAlloc(size));
  bool ok = r->image && (size == 0 || DiskStreamRead(r->image, static_cast<size_t>(size), 1, stream) == 1);
  if (ok) {
    r->imageSize = r->archiveSize = size;
    r->memoryMode = 1;
    CopyPath(r, path);
    ok = OpenCommon(r, 0);
  }
  if (!ok) {
    DiskStreamClose(stream);
    Free(r->headerBlock);
    Free(r->image);
    ClearArchiveRecord(r);
    return -1;
  }
  r->pendingStream = stream;
  r->loadPending = 1;
  if (!defer) FinishLoad(r);
  return 0;
}

// Opens an archive the caller already has in memory. A copy is owned and un-keyed here. Without
// one the caller's memory is un-keyed in place and keyed again on close, unless readOnly is set,
// in which case streams un-key only what they copy out.
int OpenArchiveInMemory(ArchiveRecord* r, void* image, uint64_t size, int copy, int readOnly, const char* keyText,
                        const wchar_t* path) {
  if (r->diskStream || r->image || r->headerBlock || !image) return -1;
  ClearArchiveRecord(r);
  SetKeyText(r, keyText);
  if (copy) {
    r->image = static_cast<uint8_t*>(ArchiveAlloc(size));
    if (!r->image) {
      ClearArchiveRecord(r);
      return -1;
    }
    std::memcpy(r->image, image, static_cast<size_t>(size));
    r->callerImage = image;
    r->copied = 1;
  } else {
    r->image = static_cast<uint8_t*>(image);
    r->readOnly = readOnly ? 1 : 0;
  }
  r->imageSize = r->archiveSize = size;
  r->memoryMode = 1;
  r->callerMemory = 1;
  // Names in memory archives are read as code page 932 whatever the header says.
  if (!OpenCommon(r, 932)) {
    if (r->copied) Free(r->image);
    Free(r->headerBlock);
    ClearArchiveRecord(r);
    return -1;
  }
  if (path) CopyPath(r, path);
  if (!r->notKeyed && !r->readOnly) ReapplyArchiveKeys(r, nullptr);
  return 0;
}

int CloseArchiveRecord(ArchiveRecord* r) {
  if (!r->headerBlock && !r->diskStream && !r->image) return 0;
  // A deferred load holds its own disk stream, which only its completion closes.
  FinishLoad(r);
  // Gives the caller's memory back in its keyed form. This must come before the header block is
  // freed, because the file keys are built from the names in it.
  if (r->callerMemory && !r->copied && !r->readOnly && !r->notKeyed) ReapplyArchiveKeys(r, nullptr);
  Free(r->headerBlock);
  if (!r->memoryMode && r->diskStream) DiskStreamClose(r->diskStream);
  // Frees only images allocated here: a whole-file load or a copy, not memory the caller still
  // owns.
  if (r->memoryMode && (!r->callerMemory || r->copied)) Free(r->image);
  ClearArchiveRecord(r);
  return 0;
}

// Gives 0 while the read is in flight and 1 once the archive is ready. loadPending is cleared on
// the way, so the image is un-keyed just once.
int CompleteArchiveLoad(ArchiveRecord* r) {
  if (!r->loadPending) return 1;
  if (!DiskStreamIdle(r->pendingStream)) return 0;
  DiskStreamClose(r->pendingStream);
  r->pendingStream = 0;
  r->loadPending = 0;
  if (!r->notKeyed) ReapplyArchiveKeys(r, nullptr);
  return 1;
}

// Null for an archive read from disk. The files in a caller's read-only image are still keyed in
// what this returns, unless the archive uses no key.
void* GetArchiveImage(ArchiveRecord* r) {
  FinishLoad(r);
  return r->memoryMode ? r->image : nullptr;
}

int GetArchiveFileInfo(ArchiveRecord* r, int pathCodePage, const void* path, uint32_t* positionOut, uint32_t* sizeOut) {
  uint8_t converted[4096];
  const void* inner = path;
  // Names are compared byte for byte in the archive's code page, so a path in another one is
  // converted first.
  if (pathCodePage != r->codePage) {
    if (ConvertText(path, -1, pathCodePage, converted, sizeof(converted), r->codePage) <= 0) return -1;
    inner = converted;
  }
  FinishLoad(r);
  const ArchiveFileEntry* e = FindArchiveFile(r, inner, nullptr);
  if (!e) return -1;
  uint64_t start;
  DataStart(r, e, start);
  if (positionOut) *positionOut = static_cast<uint32_t>(start);
  if (sizeOut) *sizeOut = static_cast<uint32_t>(e->size);
  return 0;
}

// ---- folders and lookup ---------------------------------------------------------------------------

namespace {

// The folder walk on a folder cursor of the caller's, so lookups never move the record's current
// folder and several threads may look up in one archive. On failure dir is where the walk
// stopped.
int WalkFolders(const ArchiveRecord* r, const ArchiveDirEntry*& dir, const uint8_t* p, ArchiveSearchName* lastNameOut) {
  const int codePage = r->codePage;
  const int unit = UnitSize(codePage);
  // ".", ".." and a lone separator count only as the whole path; within a longer path such parts
  // are looked up as ordinary names.
  if (IsText(codePage, p, ".")) return 0;
  if (IsText(codePage, p, "\\") || IsText(codePage, p, "/")) {
    dir = Root(r);
    return 0;
  }
  if (IsText(codePage, p, "..")) {
    if (IsRoot(dir)) return -1;
    dir = DirAt(r, dir->parentOffset);
    return 0;
  }
  if (IsSeparatorAt(codePage, p)) {
    dir = Root(r);
    p += unit;
  }
  ArchiveSearchName local;
  // Holds the part looked up last. When the walk fails this is the part that was no folder, which
  // FindArchiveFile then tries as a file name.
  ArchiveSearchName& name = lastNameOut ? *lastNameOut : local;
  for (;;) {
    p = static_cast<const uint8_t*>(MakeArchiveSearchName(codePage, p, &name));
    const ArchiveDirEntry* sub = FindArchiveSubdirectory(r, dir, name);
    if (!sub) return -1;
    dir = sub;
    if (IsZeroUnit(p, unit)) break;
    p += unit;  // the separator
    // A separator at the end is accepted, so "DATA\" leads to the same folder as "DATA".
    if (IsZeroUnit(p, unit)) break;
  }
  return 0;
}

}  // namespace

int ChangeArchiveDirectory(ArchiveRecord* r, const void* path, int restoreOnFailure, ArchiveSearchName* lastNameOut) {
  FinishLoad(r);
  const ArchiveDirEntry* dir = r->currentDir;
  const int result = WalkFolders(r, dir, static_cast<const uint8_t*>(path), lastNameOut);
  // With restoreOnFailure at 1 a failed walk leaves the current folder alone; with another value
  // it moves to the last folder found.
  if (result == 0 || restoreOnFailure != 1) r->currentDir = dir;
  return result;
}

const ArchiveFileEntry* FindArchiveFile(ArchiveRecord* r, const void* path, const ArchiveDirEntry** folderOut) {
  FinishLoad(r);
  const int codePage = r->codePage;
  const auto* p = static_cast<const uint8_t*>(path);
  const ArchiveFileEntry* found = nullptr;
  const ArchiveDirEntry* folder = r->currentDir;
  ArchiveSearchName name;
  // For DATA\IMG\A.PNG the walk enters DATA and IMG, then stops with name holding A.PNG and folder
  // at IMG, where the file is searched for.
  if (HasSeparator(codePage, p)) {
    // Every part a folder: the path names a folder. Otherwise the walk stopped at the first part
    // that is not one, which is looked for as a file where the walk stopped.
    if (WalkFolders(r, folder, p, &name) != 0) found = FindInFolder(r, folder, name, false);
  } else {
    MakeArchiveSearchName(codePage, p, &name);
    found = FindInFolder(r, folder, name, false);
  }
  if (folderOut) *folderOut = folder;
  return found;
}

// Cuts the pattern at its last backslash, slash or colon and drops that character: "DATA\*.PNG"
// gives "DATA" and "*.PNG". Without one the folder part is empty.
int SplitArchivePattern(int codePage, const void* pattern, void* folderOut, void* nameOut) {
  constexpr size_t kPartBytes = 1536;
  const int unit = UnitSize(codePage);
  const auto* p = static_cast<const uint8_t*>(pattern);
  const uint8_t* divider = nullptr;
  const uint8_t* end = p;
  for (; !IsZeroUnit(end, unit); end += CharBytes(codePage, end)) {
    const uint32_t v = UnitValue(codePage, end);
    if (v == '\\' || v == '/' || v == ':') divider = end;
  }
  // Each part is cut to what its buffer holds with its terminator.
  auto put = [&](void* out, const uint8_t* from, size_t bytes) {
    if (!out) return;
    bytes = std::min<size_t>(bytes, kPartBytes - static_cast<size_t>(unit));
    std::memcpy(out, from, bytes);
    std::memset(static_cast<uint8_t*>(out) + bytes, 0, static_cast<size_t>(unit));
  };
  const uint8_t* namePart = divider ? divider + unit : p;
  put(folderOut, p, divider ? static_cast<size_t>(divider - p) : 0);
  put(nameOut, namePart, static_cast<size_t>(end - namePart));
  return 0;
}

intptr_t ArchiveFindFirst(ArchiveRecord* r, const void* pattern, FileInfo* info) {
  FinishLoad(r);
  const int codePage = r->codePage;
  const int unit = UnitSize(codePage);
  auto* find = static_cast<ArchiveFind*>(TrackedAllocZeroed(sizeof(ArchiveFind), __FILE__, __LINE__));
  if (!find) return -1;
  uint8_t folderPart[1536 + 8] = {};
  SplitArchivePattern(codePage, pattern, folderPart, find->pattern);
  UpperTextInPlace(codePage, folderPart);
  UpperTextInPlace(codePage, find->pattern);
  find->archive = r;
  find->folder = r->currentDir;
  // The search's own folder field serves as the cursor, so the archive's current folder does not
  // move. An empty folder part searches the current folder.
  if (!IsZeroUnit(folderPart, unit) && WalkFolders(r, find->folder, folderPart, nullptr) != 0) {
    Free(find);
    return -1;
  }
  // The first match is found here, so a pattern that matches nothing yields no search to close.
  if (!FillFoundInfo(find, info)) {
    Free(find);
    return -1;
  }
  return reinterpret_cast<intptr_t>(find);
}

int ArchiveFindNext(intptr_t find, FileInfo* info) {
  auto* f = reinterpret_cast<ArchiveFind*>(find);
  if (!f || find == -1) return -1;
  FinishLoad(f->archive);
  return FillFoundInfo(f, info) ? 0 : -1;
}

int ArchiveFindClose(intptr_t find) {
  if (!find || find == -1) return -1;
  Free(reinterpret_cast<void*>(find));
  return 0;
}

// Gives 0 for a match and -1 otherwise. Comparison is exact, so callers upper-case both sides
// beforehand.
int MatchArchiveWildcard(int codePage, const void* nameText, const void* patternText) {
  const int unit = UnitSize(codePage);
  const auto* n = static_cast<const uint8_t*>(nameText);
  const auto* p = static_cast<const uint8_t*>(patternText);
  // Compares whole characters, so a single byte cannot match half of a two-byte character.
  auto same = [&](const uint8_t* a, const uint8_t* b) {
    const int bytes = CharBytes(codePage, a);
    return bytes == CharBytes(codePage, b) && std::memcmp(a, b, static_cast<size_t>(bytes)) == 0;
  };
  for (;;) {
    if (IsZeroUnit(p, unit)) return IsZeroUnit(n, unit) ? 0 : -1;
    if (UnitValue(codePage, p) == '*') {
      while (UnitValue(codePage, p) == '*') p += unit;
      // A star at the end takes the rest of the name. Elsewhere it stops at the first fit: "*.PNG"
      // against "A.B.PNG" stops at the first dot, then compares P with B and fails.
      if (IsZeroUnit(p, unit)) return 0;
      // Up to the first occurrence of the pattern's next character; no backtracking.
      while (!IsZeroUnit(n, unit) && !same(n, p)) n += CharBytes(codePage, n);
      if (IsZeroUnit(n, unit)) return -1;
      continue;
    }
    if (IsZeroUnit(n, unit)) return -1;
    if (UnitValue(codePage, p) == '?' && CharBytes(codePage, p) == unit) {
      n += CharBytes(codePage, n);
      p += unit;
      continue;
    }
    if (!same(n, p)) return -1;
    n += CharBytes(codePage, n);
    p += CharBytes(codePage, p);
  }
}

// ---- streams ------------------------------------------------------------------------------------------

int OpenArchiveStream(ArchiveStream* s, ArchiveRecord* r, const void* path, int asynchronous) {
  FinishLoad(r);
  std::memset(s, 0, sizeof(*s));
  s->archive = r;
  s->asynchronous = asynchronous ? 1 : 0;
  const ArchiveDirEntry* folder = nullptr;
  const ArchiveFileEntry* e = FindArchiveFile(r, path, &folder);
  if (!e) return -1;
  if (!r->memoryMode) {
    // Every stream on a disk-based archive has its own handle, so streams do not disturb each
    // other's read position.
    s->diskStream = DiskStreamOpen(r->path, 0, 1, 0);
    if (!s->diskStream) return -1;
  }
  s->entry = e;
  s->notKeyed = r->notKeyed;
  if (!s->notKeyed) MakeFileKey(r, folder, e, s->key);
  const uint64_t size = e->size;
  // Uncompressed data needs no buffer; ReadArchiveStream fetches and un-keys it as it is asked
  // for.
  if (size == 0 || IsPlain(e)) return 0;

  StoredForm f;
  uint64_t start;
  if (!MeasureStoredForm(r, e, f) || !DataStart(r, e, start)) {
    ReleaseStreamParts(s);
    return -1;
  }
  s->decoded = TakeStreamBuffer(r, size);
  if (!s->decoded) {
    ReleaseStreamParts(s);
    return -1;
  }
  bool ok;
  // The image already holds un-keyed data here, so it can be decoded where it lies. Otherwise the
  // stored bytes go to a work buffer first, as un-keying them in place would alter a read-only
  // image.
  if (r->memoryMode && (r->notKeyed || !r->readOnly)) {
    ok = RestoreFileData(r, e, r->image + start, s->decoded);
  } else {
    s->work = TakeStreamBuffer(r, f.length);
    s->workBytes = f.length;
    ok = s->work && ReadForStream(s, start, s->work, f.length);
    // The read may still be in flight, so un-keying and decoding wait for PollArchiveStream, and a
    // failure there shows only when the stream is read.
    if (ok && !r->memoryMode && s->asynchronous) {
      s->pendingStep = 1;
      return 0;
    }
    if (ok) {
      if (!s->notKeyed) ApplyArchiveKey(s->work, f.length, size, s->key);
      ok = RestoreFileData(r, e, s->work, s->decoded);
    }
    GiveStreamBuffer(r, s->work);
    // Cleared because ReleaseStreamParts would otherwise free the buffer a second time after a
    // failed decode.
    s->work = nullptr;
  }
  if (!ok) {
    ReleaseStreamParts(s);
    return -1;
  }
  return 0;
}

int64_t ReadArchiveStream(ArchiveStream* s, void* buffer, uint64_t length) {
  FinishPending(s);
  if (s->endFlag || !s->entry) return 0;
  const uint64_t size = s->entry->size;
  // The end flag is set by a read that starts at the end, not by the one that reaches it. Once
  // set, reads give 0 until a seek clears it.
  if (s->position >= size || s->failed) {
    s->endFlag = 1;
    return 0;
  }
  length = std::min(length, size - s->position);
  const ArchiveRecord* r = s->archive;
  if (s->decoded) {
    std::memcpy(buffer, s->decoded + s->position, static_cast<size_t>(length));
  } else {
    uint64_t start;
    DataStart(r, s->entry, start);
    const uint64_t at = start + s->position;
    // The key runs on from the file's size: for a 100-byte file at position 30 the phase is 130,
    // so the first byte meets key[130 % 7], which is key[4].
    const uint64_t phase = size + s->position;
    if (r->memoryMode) {
      std::memcpy(buffer, r->image + at, static_cast<size_t>(length));
      if (r->readOnly && !s->notKeyed) ApplyArchiveKey(buffer, length, phase, s->key);
    } else {
      if (DiskStreamTell(s->diskStream) != static_cast<int64_t>(at)) DiskStreamSeek(s->diskStream, static_cast<int64_t>(at), 0);
      const int64_t got = DiskStreamRead(buffer, 1, static_cast<size_t>(length), s->diskStream);
      length = got > 0 ? static_cast<uint64_t>(got) : 0;
      // The bytes may not have arrived yet, so the un-keying is noted for PollArchiveStream. The
      // caller's buffer must stay in place and untouched until that returns 1, although the
      // position moves on right away.
      if (s->asynchronous) {
        s->pendingStep = 2;
        s->pendingDestination = static_cast<uint8_t*>(buffer);
        s->pendingLength = length;
        s->pendingPhase = phase;
        s->pendingFilePosition = at;
      } else if (!s->notKeyed) {
        ApplyArchiveKey(buffer, length, phase, s->key);
      }
    }
  }
  s->endFlag = 0;
  s->position += length;
  return static_cast<int64_t>(length);
}

// Origin 1 counts from the position, 2 from the end, anything else from the start. The target is
// held within the file: offset -10 from the end of 100 bytes gives 90, and 20 past the end gives
// 100.
int SeekArchiveStream(ArchiveStream* s, int64_t offset, int origin) {
  FinishPending(s);
  const int64_t size = s->entry ? static_cast<int64_t>(s->entry->size) : 0;
  int64_t target = offset;
  if (origin == 1) target = static_cast<int64_t>(s->position) + offset;
  else if (origin == 2) target = size + offset;
  if (target > size) target = size;
  if (target < 0) target = 0;
  s->position = static_cast<uint64_t>(target);
  s->endFlag = 0;
  return 0;
}

// Gives 0 while a read is in flight, else finishes the noted step and gives 1. Step 1 decodes the
// data an open left waiting; step 2 un-keys what a read put in the caller's buffer.
int PollArchiveStream(ArchiveStream* s) {
  if (!s->asynchronous || !s->pendingStep) return 1;
  if (!DiskStreamIdle(s->diskStream)) return 0;
  if (s->pendingStep == 1) {
    if (!s->notKeyed) ApplyArchiveKey(s->work, s->workBytes, s->entry->size, s->key);
    // The open has already reported success, so a failed decode is kept in a flag that makes reads
    // end at once.
    if (!RestoreFileData(s->archive, s->entry, s->work, s->decoded)) s->failed = 1;
    GiveStreamBuffer(s->archive, s->work);
    s->work = nullptr;
  } else if (!s->notKeyed) {
    ApplyArchiveKey(s->pendingDestination, s->pendingLength, s->pendingPhase, s->key);
  }
  s->pendingStep = 0;
  return 1;
}

int CloseArchiveStream(ArchiveStream* s) {
  if (s->pendingStep == 1) {
    // The decode an open left pending is dropped, not finished: nothing reads its data any more,
    // and the archive may have been closed under the stream, its tables (the stream's file entry
    // among them) freed with it. Only the read in flight is waited for.
    while (s->diskStream && !DiskStreamIdle(s->diskStream)) SleepMs(1);
    s->pendingStep = 0;
  } else if (s->archive) {
    // A pending read writes into the caller's buffer, so it is completed, un-keying included,
    // before the disk stream is closed.
    FinishPending(s);
  }
  ReleaseStreamParts(s);
  return 0;
}

// ---- the archive-or-disk layer ---------------------------------------------------------------------------

namespace {

constexpr int ArchiveSlots = 4096;
constexpr int FileSlots = 0x8000;
// Marks stream values of this layer and keeps the one for slot 0 apart from the 0 that means
// failure. Slot 5 becomes 0xF0000005, and FileOf masks the tag off again.
constexpr intptr_t StreamTag = static_cast<intptr_t>(static_cast<uint32_t>(0xF0000000u));

// An open archive and its users. At a refCount of 0 it stays open for the next user until
// CloseUnreferencedArchives runs.
struct ArchiveTableEntry {
  int refCount;
  ArchiveRecord record;
  wchar_t path[520];
};

struct ArchiveOrDiskFile {
  int kind;  // 1 archive stream, 0 disk stream
  intptr_t disk;
  int slot;
  ArchiveStream stream;
};

struct LayerFind {
  int kind;
  int slot;
  intptr_t find;
};

ArchiveTableEntry* Archives[ArchiveSlots];
int ArchiveCount = 0;
ArchiveOrDiskFile* Files[FileSlots];
int FileCount = 0;
LockRecord LayerLock;
int LayerStarted = 0;
// Path of the archive found last. Its first CacheFolderLength characters are the folder it stands
// for, so further files in that folder skip the search. CacheSlot is only a hint, as the slot may
// have been given to another archive since.
wchar_t CachePath[1536];
size_t CacheFolderLength = 0;
int CacheSlot = -1;

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

void UpperAscii(wchar_t* text) {
  for (; *text; ++text)
    if (*text >= L'a' && *text <= L'z') *text = static_cast<wchar_t>(*text - 32);
}

bool EqualNoCase(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    wchar_t x = *a, y = *b;
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - 32);
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

void CloseUnreferencedArchives(bool all) {
  for (int slot = 0; slot < ArchiveSlots; ++slot) {
    ArchiveTableEntry* entry = Archives[slot];
    if (!entry || (!all && entry->refCount > 0)) continue;
    CloseArchiveRecord(&entry->record);
    Free(entry);
    Archives[slot] = nullptr;
    --ArchiveCount;
  }
}

// Lowers the count without closing the archive, so repeated opens do not load its tables again.
void GiveBack(int slot) {
  if (slot >= 0 && slot < ArchiveSlots && Archives[slot] && Archives[slot]->refCount > 0) --Archives[slot]->refCount;
}

int StartLayerOnce();

// Gives the slot of the archive for a path with one reference added, opening it if needed, or -1.
// An archive already open is reused as it is, and whole and defer then have no effect. Callers
// hold the layer's lock.
int FindOrOpenArchive(const wchar_t* path, void* image, uint64_t imageSize, int copy, int readOnly, int hint,
                      int whole, int defer) {
  StartLayerOnce();
  if (hint >= 0 && hint < ArchiveSlots && Archives[hint] && std::wcscmp(Archives[hint]->path, path) == 0) {
    ++Archives[hint]->refCount;
    return hint;
  }
  int empty = -1;
  for (int slot = 0; slot < ArchiveSlots; ++slot) {
    if (!Archives[slot]) {
      empty = slot;
      continue;
    }
    if (EqualNoCase(Archives[slot]->path, path)) {
      ++Archives[slot]->refCount;
      return slot;
    }
  }
  // Archives without users are closed only when the table is full and a slot is needed.
  if (ArchiveCount >= ArchiveSlots) {
    CloseUnreferencedArchives(false);
    if (ArchiveCount >= ArchiveSlots) return -1;
  }
  if (empty == -1)
    for (int slot = 0; slot < ArchiveSlots && empty == -1; ++slot)
      if (!Archives[slot]) empty = slot;
  if (empty == -1) return -1;
  auto* entry = static_cast<ArchiveTableEntry*>(TrackedAllocZeroed(sizeof(ArchiveTableEntry), __FILE__, __LINE__));
  if (!entry) return -1;
  const char* keyText = GetArchiveKeyText();
  int result;
  if (image) result = OpenArchiveInMemory(&entry->record, image, imageSize, copy, readOnly, keyText, path);
  else if (whole) result = OpenArchiveLoadedWhole(&entry->record, path, keyText, defer);
  else result = OpenArchiveOnFile(&entry->record, path, keyText);
  if (result != 0) {
    Free(entry);
    return -1;
  }
  entry->refCount = 1;
  size_t n = 0;
  while (path[n] && n < 519) {
    entry->path[n] = path[n];
    ++n;
  }
  entry->path[n] = 0;
  Archives[empty] = entry;
  ++ArchiveCount;
  return empty;
}

// The archive that stands for one of the path's folders, and the path inside it in the archive's
// code page; -1 when no folder has one. The caller owns one reference of the archive.
int FindArchiveForPath(const wchar_t* path, uint8_t* inner, size_t innerBytes) {
  wchar_t full[1536];
  BuildFullPath(path, full, sizeof(full), nullptr);
  UpperAscii(full);
  int slot = -1;
  const wchar_t* rest = nullptr;
  // The separator test keeps a folder such as DATA2 from passing for a cached DATA.
  if (CacheFolderLength && std::wcsncmp(full, CachePath, CacheFolderLength) == 0 && IsSep(full[CacheFolderLength])) {
    slot = FindOrOpenArchive(CachePath, nullptr, 0, 0, 0, CacheSlot, 0, 0);
    if (slot < 0) return -1;
    rest = full + CacheFolderLength + 1;
  } else {
    const wchar_t* suffix = GetArchiveSuffix();
    const size_t suffixLength = std::wcslen(suffix);
    wchar_t folder[1536];
    size_t length = 0;
    const wchar_t* p = full;
    // A network path begins with two separators, which are copied ahead so they are not taken for
    // empty folder names.
    if (IsSep(p[0]) && IsSep(p[1])) {
      folder[length++] = p[0];
      folder[length++] = p[1];
      p += 2;
    }
    bool first = true;
    // Tries each folder from the outermost inwards with the suffix added. For C:\GAME\DATA\A.PNG
    // and a suffix EXT these are C:.EXT, C:\GAME.EXT and C:\GAME\DATA.EXT; the first that opens
    // wins and the rest of the path is looked up inside it.
    for (;;) {
      const wchar_t* start = p;
      if (first && *p) ++p;
      first = false;
      while (*p && !IsSep(*p)) ++p;
      // The last part has no separator behind it and is the file name, so it is not tried as an
      // archive.
      if (!*p || p == start) return -1;
      const size_t n = static_cast<size_t>(p - start);
      // Leaves room for the dot, the suffix and the terminator in both arrays.
      if (length + n + 2 + suffixLength >= 1536) return -1;
      std::wmemcpy(folder + length, start, n);
      length += n;
      wchar_t candidate[1536];
      std::wmemcpy(candidate, folder, length);
      candidate[length] = L'.';
      std::wmemcpy(candidate + length + 1, suffix, suffixLength + 1);
      slot = FindOrOpenArchive(candidate, nullptr, 0, 0, 0, -1, 0, 0);
      if (slot >= 0) {
        std::wmemcpy(CachePath, candidate, length + 1 + suffixLength + 1);
        CacheFolderLength = length;
        CacheSlot = slot;
        rest = p + 1;
        break;
      }
      folder[length++] = L'\\';
      ++p;
    }
  }
  if (ConvertText(rest, -1, GetWideCodePage(), inner, static_cast<int>(innerBytes), Archives[slot]->record.codePage) <= 0) {
    // The reference taken above goes back, since the caller gets no slot to release.
    GiveBack(slot);
    return -1;
  }
  return slot;
}

ArchiveOrDiskFile* FileOf(intptr_t value) {
  const auto index = static_cast<uint32_t>(static_cast<uintptr_t>(value) & 0x0FFFFFFFu);
  return index < static_cast<uint32_t>(FileSlots) ? Files[index] : nullptr;
}

// Produces the same full, upper-cased form that FindArchiveForPath looks up, so a preloaded
// archive is found by later opens.
void FullPathUpper(const char* path, wchar_t* out, size_t outBytes) {
  wchar_t wide[1536] = {};
  ConvertText(path, -1, GetCharCodePage(), wide, sizeof(wide), GetWideCodePage());
  BuildFullPath(wide, out, outBytes, nullptr);
  UpperAscii(out);
}

// Every way into the archive table starts the layer, so that its end closes what was opened.
int StartLayerOnce() { return LayerStarted ? 0 : StartArchiveLayer(); }

// The archive table, the stream table and the lookup cache are shared with the loading workers,
// so every change of them runs under the layer's lock.
class LayerGuard {
 public:
  explicit LayerGuard(int line) {
    // Must come before entering the lock, which StartArchiveLayer initializes.
    StartLayerOnce();
    EnterLock(&LayerLock, __FILE__, line);
  }
  ~LayerGuard() { LeaveLock(&LayerLock); }
  LayerGuard(const LayerGuard&) = delete;
  LayerGuard& operator=(const LayerGuard&) = delete;
};

// Filled by position, so the order here has to follow the members of FileSystemFunctions.
const FileSystemFunctions LayerSet = {
    ArchiveOrDiskOpen,      ArchiveOrDiskClose,        ArchiveOrDiskTell,         ArchiveOrDiskSeek,
    ArchiveOrDiskRead,      ArchiveOrDiskEof,          ArchiveOrDiskIdle,         ArchiveOrDiskIsArchive,
    ArchiveOrDiskSetDirectory, ArchiveOrDiskGetDirectory, ArchiveOrDiskGetDirectoryBounded,
    ArchiveOrDiskFindFirst, ArchiveOrDiskFindNext,     ArchiveOrDiskFindClose,
};

}  // namespace

const FileSystemFunctions* GetArchiveOrDiskFileSystemFunctions() { return &LayerSet; }

int StartArchiveLayer() {
  if (LayerStarted) return -1;
  InitializeLock(&LayerLock);
  CloseUnreferencedArchives(false);
  LayerStarted = 1;
  return 0;
}

int EndArchiveLayer() {
  if (!LayerStarted) return -1;
  // Closes archives that still have references too, and comes before the lock is deleted and the
  // layer marked as ended.
  CloseUnreferencedArchives(true);
  DeleteLock(&LayerLock);
  LayerStarted = 0;
  return 0;
}

int GetOpenArchiveCount() { return ArchiveCount; }

// Opens from disk or archive in the order GetDiskFileFirst sets and falls back to the other
// source. Gives a tagged slot number, or 0 on failure.
intptr_t ArchiveOrDiskOpen(const wchar_t* path, int useCache, int blockRead, int asyncRead) {
  LayerGuard guard(__LINE__);
  if (FileCount >= FileSlots) {
    LogAddLineUtf16(u"同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  int slot = 0;
  while (slot < FileSlots && Files[slot]) ++slot;
  auto* record = static_cast<ArchiveOrDiskFile*>(TrackedAllocZeroed(sizeof(ArchiveOrDiskFile), __FILE__, __LINE__));
  if (slot >= FileSlots || !record) {
    LogAddLineUtf16(u"ファイルの情報を格納するメモリの確保に失敗しました\n");
    Free(record);
    return 0;
  }
  bool opened = false;
  auto fromDisk = [&] {
    record->disk = DiskStreamOpen(path, useCache, blockRead, asyncRead);
    if (record->disk) {
      record->kind = 0;
      opened = true;
    }
  };
  auto fromArchive = [&] {
    uint8_t inner[4096];
    const int archive = FindArchiveForPath(path, inner, sizeof(inner));
    if (archive < 0) return;
    if (OpenArchiveStream(&record->stream, &Archives[archive]->record, inner, asyncRead) == 0) {
      record->kind = 1;
      record->slot = archive;
      opened = true;
    } else {
      GiveBack(archive);
    }
  };
  if (GetDiskFileFirst()) {
    fromDisk();
    if (!opened) fromArchive();
  } else {
    fromArchive();
    if (!opened) fromDisk();
  }
  if (!opened) {
    Free(record);
    return 0;
  }
  Files[slot] = record;
  ++FileCount;
  return static_cast<intptr_t>(slot) | StreamTag;
}

int ArchiveOrDiskClose(intptr_t stream) {
  // Tested before the guard, which would otherwise start an ended layer again.
  if (!LayerStarted) return -1;
  LayerGuard guard(__LINE__);
  ArchiveOrDiskFile* f = FileOf(stream);
  if (!f) return -1;
  if (f->kind == 1) {
    // Only the count drops here, and the lock is held, so the archive is still open while the
    // stream closes on the next line.
    GiveBack(f->slot);
    CloseArchiveStream(&f->stream);
  } else {
    DiskStreamClose(f->disk);
  }
  Files[static_cast<uintptr_t>(stream) & 0x0FFFFFFFu] = nullptr;
  Free(f);
  --FileCount;
  return 0;
}

int64_t ArchiveOrDiskTell(intptr_t stream) {
  ArchiveOrDiskFile* f = FileOf(stream);
  if (!f) return -1;
  if (f->kind == 0) return DiskStreamTell(f->disk);
  FinishPending(&f->stream);
  return static_cast<int64_t>(f->stream.position);
}

int ArchiveOrDiskSeek(intptr_t stream, int64_t offset, int origin) {
  ArchiveOrDiskFile* f = FileOf(stream);
  if (!f) return -1;
  return f->kind == 1 ? SeekArchiveStream(&f->stream, offset, origin) : DiskStreamSeek(f->disk, offset, origin);
}

int64_t ArchiveOrDiskRead(void* buffer, size_t itemSize, size_t count, intptr_t stream) {
  ArchiveOrDiskFile* f = FileOf(stream);
  if (!f) return -1;
  if (f->kind == 0) return DiskStreamRead(buffer, itemSize, count, f->disk);
  if (itemSize == 0) return 0;
  // A product too large for 64 bits becomes the largest value, which ReadArchiveStream then cuts
  // to what is left of the file.
  const uint64_t bytes = count > UINT64_MAX / itemSize ? UINT64_MAX : static_cast<uint64_t>(itemSize) * count;
  // Counts whole items only: with 10 bytes left and items of 4 the result is 2, although all 10
  // bytes were copied and the position is at the end.
  return ReadArchiveStream(&f->stream, buffer, bytes) / static_cast<int64_t>(itemSize);
}

int ArchiveOrDiskEof(intptr_t stream) {
  ArchiveOrDiskFile* f = FileOf(stream);
  if (!f) return -1;
  if (f->kind == 0) return DiskStreamEof(f->disk);
  FinishPending(&f->stream);
  return f->stream.endFlag ? -1 : 0;
}

int ArchiveOrDiskIdle(intptr_t stream) {
  ArchiveOrDiskFile* f = FileOf(stream);
  if (!f) return -1;
  return f->kind == 1 ? PollArchiveStream(&f->stream) : DiskStreamIdle(f->disk);
}

int ArchiveOrDiskIsArchive(intptr_t stream) {
  ArchiveOrDiskFile* f = FileOf(stream);
  return f ? f->kind : -1;
}

// Archives have no current folder of their own at this level: the process's is used.
int ArchiveOrDiskSetDirectory(const wchar_t* path) { return SetCurrentDir(path); }

int ArchiveOrDiskGetDirectoryBounded(wchar_t* buffer, size_t bufferBytes) {
  GetCurrentDir(buffer, static_cast<int>(std::min<size_t>(bufferBytes, 0x7FFFFFFF)));
  return 0;
}

// Takes no size, so the buffer must hold 1536 wide characters.
int ArchiveOrDiskGetDirectory(wchar_t* buffer) { return ArchiveOrDiskGetDirectoryBounded(buffer, 1536 * sizeof(wchar_t)); }

intptr_t ArchiveOrDiskFindFirst(const wchar_t* pattern, FileInfo* info) {
  LayerGuard guard(__LINE__);
  auto* find = static_cast<LayerFind*>(TrackedAllocZeroed(sizeof(LayerFind), __FILE__, __LINE__));
  if (!find) return -1;
  uint8_t inner[4096];
  // An archive standing for the folder decides alone: if nothing in it matches, the disk is not
  // searched. The disk serves only paths without an archive.
  const int slot = FindArchiveForPath(pattern, inner, sizeof(inner));
  if (slot >= 0) {
    find->kind = 1;
    find->slot = slot;
    // The reference is kept until the search is closed, because the search points into the
    // archive's tables.
    find->find = ArchiveFindFirst(&Archives[slot]->record, inner, info);
    if (find->find == -1) GiveBack(slot);
  } else {
    find->kind = 0;
    find->find = DiskFindFirst(pattern, info);
  }
  if (find->find == -1) {
    Free(find);
    return -1;
  }
  return reinterpret_cast<intptr_t>(find);
}

int ArchiveOrDiskFindNext(intptr_t findValue, FileInfo* info) {
  auto* find = reinterpret_cast<LayerFind*>(findValue);
  if (!find || findValue == -1) return -1;
  return find->kind == 1 ? ArchiveFindNext(find->find, info) : DiskFindNext(find->find, info);
}

int ArchiveOrDiskFindClose(intptr_t findValue) {
  auto* find = reinterpret_cast<LayerFind*>(findValue);
  if (!find || findValue == -1) return -1;
  if (find->kind == 1) {
    // Only archive searches touch the shared reference counts, so disk searches close without the
    // lock.
    LayerGuard guard(__LINE__);
    ArchiveFindClose(find->find);
    GiveBack(find->slot);
  } else {
    DiskFindClose(find->find);
  }
  Free(find);
  return 0;
}

// Loads an archive whole and keeps a reference with no stream attached, which holds it open until
// ReleasePreloadedArchive. If it is already open, only the count rises.
int PreloadArchiveFile(const char* path, int defer) {
  if (!path) return -1;
  wchar_t full[1536];
  FullPathUpper(path, full, sizeof(full));
  LayerGuard guard(__LINE__);
  return FindOrOpenArchive(full, nullptr, 0, 0, 0, -1, 1, defer) >= 0 ? 0 : -1;
}

int ReleasePreloadedArchive(const char* path) {
  if (!path) return 0;
  wchar_t full[1536];
  FullPathUpper(path, full, sizeof(full));
  LayerGuard guard(__LINE__);
  for (int slot = 0; slot < ArchiveSlots; ++slot) {
    if (Archives[slot] && std::wcscmp(Archives[slot]->path, full) == 0) {
      GiveBack(slot);
      break;
    }
  }
  // Closes every archive without users, not only the one named. One whose streams are still open
  // keeps its count and stays.
  CloseUnreferencedArchives(false);
  return 0;
}

}  // namespace VaDed
