/*
 * Reads an archive's header from disk, and derives the seven-byte key that belongs to each file of
 * an archive and XORs it over that file's data. A key comes from a text made of the archive's key
 * text, the file's name and its folders' names, which is split into even and odd bytes and run
 * through CRC-32. For an image in the caller's memory, Release walks the folder tree and applies
 * these keys once more before it forgets the archive. The text builder trusts its offsets, so the
 * walk checks them against the header block first.
 */
#include "ArchiveProbe.h"

#include <algorithm>
#include <cstring>

#include "game/shell/TextConvert.h"

namespace {

using VaDed::ArchiveDirEntry;
using VaDed::ArchiveFileEntry;

constexpr char DefaultKeyText[] = "QMVKTLPW";
constexpr size_t KeyTextBytes = 2048;
// The 8 bytes between the bound and the buffer's end stay zero and hold the terminator, which
// takes 4 bytes at the widest.
constexpr size_t KeyTextBound = 2040;
constexpr uint64_t FolderAttribute = 0x10;
// The walk up from a file to the root: a chain longer than this cannot add to a text of 2040
// bytes and is a loop of a damaged archive.
constexpr int LongestFolderChain = static_cast<int>(KeyTextBound);

int UnitOf(int codePage) {
  // An unknown code page counts as one byte per unit, so the loops below always move forward.
  const int unit = ProbeUnitSize(codePage);
  return unit > 0 ? unit : 1;
}

bool IsZeroUnit(const uint8_t* at, int unit) {
  for (int i = 0; i < unit; ++i)
    if (at[i] != 0) return false;
  return true;
}

// Bytes of a zero-terminated string of the code page's units, without the terminator.
size_t UnitTextBytes(const uint8_t* text, int unit) {
  // There is no limit here: the caller must make sure that a zero unit follows.
  size_t bytes = 0;
  while (!IsZeroUnit(text + bytes, unit)) bytes += static_cast<size_t>(unit);
  return bytes;
}

// A record of a table in the header block, or null when it does not lie wholly inside it.
template <typename Record>
const Record* RecordAt(const ArchiveProbe& probe, uint64_t table, uint64_t offset) {
  // The checks subtract instead of adding, so huge offsets cannot wrap round. In a block of 100
  // bytes with the table at 60 and an offset of 30, 10 bytes remain and a 20-byte record is
  // refused.
  const uint64_t size = probe.headerBlock.size();
  if (table > size || offset > size - table || sizeof(Record) > size - table - offset) return nullptr;
  return reinterpret_cast<const Record*>(probe.headerBlock.data() + table + offset);
}

// Whether the upper-case copy of the name at a name offset lies in the block and ends there.
bool NameIsWhole(const ArchiveProbe& probe, uint64_t nameOffset, int unit) {
  const uint64_t size = probe.headerBlock.size();
  const uint64_t at = probe.nameTable + nameOffset;
  if (probe.nameTable > size || nameOffset > size - probe.nameTable || size - at < 4) return false;
  // A name begins with a 16-bit count and its upper-case copy starts 4 bytes in, with 4 bytes for
  // each count: 3 means 12 bytes. A count of 0 leaves no room for a terminator and is refused.
  uint16_t units = 0;
  std::memcpy(&units, probe.headerBlock.data() + at, 2);
  const uint64_t copyBytes = uint64_t{units} * 4;
  if (copyBytes > size - at - 4) return false;
  const uint8_t* copy = probe.headerBlock.data() + at + 4;
  for (uint64_t i = 0; i + static_cast<uint64_t>(unit) <= copyBytes; i += static_cast<uint64_t>(unit))
    if (IsZeroUnit(copy + i, unit)) return true;
  return false;
}

// Whether a file's name and those of its folders up to the root can be read for its key text.
bool KeyTextIsReadable(const ArchiveProbe& probe, const ArchiveDirEntry* folder, const ArchiveFileEntry& file, int unit) {
  if (!NameIsWhole(probe, file.nameOffset, unit)) return false;
  // This follows the same steps as the walk in ProbeBuildFileKeyText, so the two must change
  // together. The root's own name is neither checked here nor used there.
  for (int depth = 0; folder->parentOffset != VaDed::ArchiveNone; ++depth) {
    const ArchiveFileEntry* own = RecordAt<ArchiveFileEntry>(probe, probe.fileTable, folder->ownEntryOffset);
    folder = RecordAt<ArchiveDirEntry>(probe, probe.directoryTable, folder->parentOffset);
    if (depth >= LongestFolderChain || !own || !folder || !NameIsWhole(probe, own->nameOffset, unit)) return false;
  }
  return true;
}

// The bytes a file's keying covers, as the probe takes them.
uint64_t KeyedLength(const ArchiveFileEntry& file) {
  // The outermost packing decides: with size 1000, lzSize 600 and no huffmanSize, 600 bytes are
  // keyed.
  if (file.huffmanSize != VaDed::ArchiveNone) return file.huffmanSize;
  if (file.lzSize != VaDed::ArchiveNone) return file.lzSize;
  return file.size;
}

}  // namespace

int ProbeUnitSize(int codePage) {
  switch (codePage) {
    case 932: case 936: case 949: case 950: case 1252: case 32764: case 32765: case 65001: return 1;
    case 1200: case 1201: return 2;
    case 32766: case 32767: return 4;
    default: return -1;
  }
}

void ProbeStrCopy(char* destination, const char* source) {
  // The terminator is copied too; the destination must have room for it, as nothing limits the
  // copy.
  while ((*destination++ = *source++) != '\0') {
  }
}

void ProbeStrCopyBounded(int codePage, void* destination, size_t destinationBytes, const void* source) {
  const int unit = UnitOf(codePage);
  if (destinationBytes < static_cast<size_t>(unit)) return;
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  // One unit is held back for the terminator, and only whole units are copied: 10 bytes with
  // 4-byte units leave room for 6, so one unit and its terminator are written.
  const size_t room = destinationBytes - static_cast<size_t>(unit);
  size_t at = 0;
  for (; at + static_cast<size_t>(unit) <= room && !IsZeroUnit(in + at, unit); at += static_cast<size_t>(unit))
    std::memcpy(out + at, in + at, static_cast<size_t>(unit));
  std::memset(out + at, 0, static_cast<size_t>(unit));
}

void ProbeStrCatBounded(int codePage, void* destination, size_t destinationBytes, const void* source) {
  const int unit = UnitOf(codePage);
  auto* out = static_cast<uint8_t*>(destination);
  size_t end = 0;
  while (end + static_cast<size_t>(unit) <= destinationBytes && !IsZeroUnit(out + end, unit)) end += static_cast<size_t>(unit);
  // Without a terminator inside the given bytes there is no end to append to, and the destination
  // stays as it is.
  if (end + static_cast<size_t>(unit) > destinationBytes) return;
  ProbeStrCopyBounded(codePage, out + end, destinationBytes - end, source);
}

int ProbeBuildFileKeyText(int codePage, const char* keyText, int32_t keyTextLength, const ArchiveDirEntry* folder,
                          const ArchiveFileEntry* fileEntry, const uint8_t* fileTable, const uint8_t* directoryTable,
                          const uint8_t* nameTable, uint8_t* buffer) {
  const int unit = UnitOf(codePage);
  std::memset(buffer, 0, KeyTextBytes);
  // A negative length counts as zero, and a long key text is cut at the bound, which leaves no
  // room for names.
  const size_t keyBytes = std::min<size_t>(keyTextLength > 0 ? static_cast<size_t>(keyTextLength) : 0, KeyTextBound);
  std::memcpy(buffer, keyText, keyBytes);
  // The text fills up to the bound itself; the bounded append keeps one unit for its terminator,
  // which the zeroed bytes after the bound give.
  auto append = [&](const ArchiveFileEntry& entry) {
    ProbeStrCatBounded(codePage, buffer + keyBytes, KeyTextBound + static_cast<size_t>(unit) - keyBytes,
                       nameTable + entry.nameOffset + 4);
  };
  // The file's name comes first, then its folders from the inside out: key text K with A.PNG in
  // folder PIC below the root gives KA.PNGPIC.
  append(*fileEntry);
  for (int depth = 0; folder->parentOffset != VaDed::ArchiveNone && depth < LongestFolderChain; ++depth) {
    append(*reinterpret_cast<const ArchiveFileEntry*>(fileTable + folder->ownEntryOffset));
    folder = reinterpret_cast<const ArchiveDirEntry*>(directoryTable + folder->parentOffset);
  }
  // Counting starts behind the key text, so a zero byte within that text does not shorten the
  // result.
  return static_cast<int>(keyBytes + UnitTextBytes(buffer + keyBytes, unit));
}

uint32_t ProbeCrc32(const void* data, size_t length) {
  // The standard reflected CRC-32, with its table built on first use. No input gives 0, and the
  // ASCII digits 1 to 9 give 0xCBF43926.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void ProbeMakeKey(const void* text, size_t length, uint8_t keyOut[7]) {
  const auto* source = static_cast<const uint8_t*>(text);
  // Length 0 asks for the length to be measured, so the text must then be zero-terminated.
  if (length == 0) length = std::strlen(static_cast<const char*>(text));
  std::array<uint8_t, 4 + 8> extended{};
  // A text under 4 bytes gets the default text behind it: AB becomes ABQMVKTLPW, whose even bytes
  // are AQVTP and odd bytes BMKLW. At most 3 + 8 = 11 bytes are needed.
  if (length < 4) {
    std::memcpy(extended.data(), source, length);
    std::memcpy(extended.data() + length, DefaultKeyText, 8);
    source = extended.data();
    length += 8;
  }
  // The even and the odd bytes in turn; a short text needs no allocation.
  std::array<uint8_t, 1024> local;
  std::vector<uint8_t> allocated;
  uint8_t* work = local.data();
  if (length > local.size()) {
    allocated.resize(length);
    work = allocated.data();
  }
  uint32_t sums[2];
  for (size_t parity = 0; parity < 2; ++parity) {
    size_t n = 0;
    for (size_t i = parity; i < length; i += 2) work[n++] = source[i];
    sums[parity] = ProbeCrc32(work, n);
  }
  // The sums are stored low byte first, whatever the machine's byte order; the top byte of the odd
  // sum is dropped to make seven.
  for (int i = 0; i < 4; ++i) keyOut[i] = static_cast<uint8_t>(sums[0] >> (8 * i));
  for (int i = 0; i < 3; ++i) keyOut[4 + i] = static_cast<uint8_t>(sums[1] >> (8 * i));
}

void ProbeApplyKey(void* buffer, const uint8_t* key, uint64_t length, uint64_t phase) {
  if (!key) return;
  auto* bytes = static_cast<uint8_t*>(buffer);
  // XOR undoes itself, so a second call with the same key and phase restores the data. The phase
  // sets the starting key byte: 1000 % 7 = 6, so key[6] comes first and key[0] next.
  for (uint64_t i = 0; i < length; ++i) bytes[i] ^= key[(phase + i) % 7];
}

int ProbeReapplyKeys(ArchiveProbe& probe, const ArchiveDirEntry* folder, uint8_t* buffer) {
  if (!probe.memoryMode || !probe.image || probe.notKeyed) return -1;
  const int codePage = ProbeUnitSize(static_cast<int>(probe.header.codePage)) > 0 ? static_cast<int>(probe.header.codePage) : 932;
  const int unit = UnitOf(codePage);
  const uint8_t* block = probe.headerBlock.data();
  // Each folder is entered once at the most: a damaged archive whose folders name each other
  // cannot make the walk endless.
  const uint64_t folders = probe.directoryTable <= probe.headerBlock.size()
                               ? (probe.headerBlock.size() - probe.directoryTable) / sizeof(ArchiveDirEntry)
                               : 0;
  std::vector<const ArchiveDirEntry*> pending{folder};
  for (uint64_t entered = 0; !pending.empty() && entered <= folders; ++entered) {
    const ArchiveDirEntry* dir = pending.back();
    pending.pop_back();
    for (uint64_t i = 0; i < dir->entryCount; ++i) {
      const ArchiveFileEntry* entry =
          RecordAt<ArchiveFileEntry>(probe, probe.fileTable, dir->firstEntryOffset + i * sizeof(ArchiveFileEntry));
      // The entry count comes from the archive itself, so the loop ends at the first record
      // outside the block.
      if (!entry) break;
      if (entry->attributes & FolderAttribute) {
        // For a folder entry, dataOffset points into the directory table and not into the file
        // data.
        if (const ArchiveDirEntry* sub = RecordAt<ArchiveDirEntry>(probe, probe.directoryTable, entry->dataOffset))
          pending.push_back(sub);
        continue;
      }
      if (entry->size == 0 || !KeyTextIsReadable(probe, dir, *entry, unit)) continue;
      const uint64_t start = probe.header.dataStart + entry->dataOffset;
      const uint64_t length = KeyedLength(*entry);
      // The first test catches a sum that wrapped round; the others keep the whole keyed range
      // inside the image.
      if (start < entry->dataOffset || start > probe.imageSize || length > probe.imageSize - start) continue;
      uint8_t key[7];
      const int textLength = ProbeBuildFileKeyText(codePage, probe.keyText.data(), probe.keyTextLength, dir, entry,
                                                   block + probe.fileTable, block + probe.directoryTable,
                                                   block + probe.nameTable, buffer);
      ProbeMakeKey(buffer, static_cast<size_t>(textLength), key);
      // The phase is the unpacked size, even where the keyed length is the smaller packed one.
      ProbeApplyKey(probe.image + start, key, length, entry->size);
    }
  }
  return 0;
}

int ArchiveProbe::ReadHeader(const std::string& utf8Path) {
  // Closing first means that a failed open leaves no values of an earlier archive behind.
  Close();
  file.reset(_wfopen(Utf8ToWideString(utf8Path).c_str(), L"rb"));
  if (!file) return -1;
  uint8_t bytes[sizeof(VaDed::ArchiveHeader)] = {};
  // A file shorter than the header leaves zeros in the rest and still returns 0, so the caller has
  // to judge the header by its contents. The file stays open afterwards.
  std::fread(bytes, 1, sizeof(bytes), file.get());
  std::memcpy(&header, bytes, sizeof(bytes));
  return 0;
}

int ArchiveProbe::Release() {
  if (!file && !image) return 0;
  if (file) {
    file.reset();
  } else if (callerMemory && !notKeyed) {
    // The keys have to go back on before the fields below are cleared, because the walk needs the
    // header block, the table offsets and the key text. An image with no whole root record is left
    // untouched.
    if (const auto* root = RecordAt<VaDed::ArchiveDirEntry>(*this, directoryTable, 0)) {
      std::array<uint8_t, KeyTextBytes> text;
      ProbeReapplyKeys(*this, root, text.data());
    }
  }
  image = nullptr;
  imageSize = 0;
  ownImage = {};
  headerBlock = {};
  nameTable = fileTable = directoryTable = 0;
  memoryMode = callerMemory = notKeyed = 0;
  key = {};
  keyText = {};
  keyTextLength = 0;
  header = {};
  return 0;
}

int ArchiveProbe::Close() {
  // Release does its work only while a file or image is held; the work buffer is emptied here
  // alone.
  if (file || image) Release();
  file.reset();
  headerBlock = {};
  workBuffer = {};
  header = {};
  return 0;
}
