// The game's archive probe: its own key routines agree with the library's, its release of an
// archive image in the caller's memory gives the caller its bytes keyed as they were, and a
// release leaves the probe as if it had held nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "game/data/ArchiveProbe.h"
#include "tools/archive-tool/ArchiveWriter.h"

namespace VD_UNITY_ID {

using archive_writer::Bytes;
using archive_writer::Storage;

TEST(ArchiveProbeRoutines, KeysAndChecksumsAgreeWithTheLibrarys) {
  std::string longText(3000, '\0');
  for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('A' + i * 7 % 26);
  // Empty (the length is then the text's own), shorter than 4 (the default text is added), a
  // game's key text, and one longer than the work area on the stack.
  for (const std::string& text : {std::string("Ab"), std::string("Zirn key 7"), longText}) {
    for (size_t length : {size_t{0}, text.size()}) {
      uint8_t probe[7], library[7];
      ProbeMakeKey(text.c_str(), length, probe);
      VaDed::MakeArchiveKey(text.c_str(), length, library);
      EXPECT_EQ(0, std::memcmp(probe, library, 7)) << text.size() << " " << length;
    }
    EXPECT_EQ(ProbeCrc32(text.data(), text.size()), VaDed::ComputeCrc32(text.data(), text.size()));
  }
  EXPECT_EQ(ProbeCrc32("123456789", 9), 0xCBF43926u);

  const uint8_t key[7] = {1, 2, 4, 8, 16, 32, 64};
  for (uint64_t phase : {0ull, 3ull, 10ull, 1ull << 40}) {
    Bytes probe(131), library(131);
    for (size_t i = 0; i < probe.size(); ++i) probe[i] = library[i] = static_cast<uint8_t>(i * 13);
    ProbeApplyKey(probe.data(), key, probe.size(), phase);
    VaDed::ApplyArchiveKey(library.data(), library.size(), phase, key);
    EXPECT_EQ(probe, library) << phase;
  }
  Bytes untouched(5, 9);
  ProbeApplyKey(untouched.data(), nullptr, untouched.size(), 0);
  EXPECT_EQ(untouched, Bytes(5, 9));
}

TEST(ArchiveProbeRoutines, UnitSizesAndBoundedStrings) {
  for (int codePage : {932, 936, 949, 950, 1252, 32764, 32765, 65001}) EXPECT_EQ(ProbeUnitSize(codePage), 1) << codePage;
  for (int codePage : {1200, 1201}) EXPECT_EQ(ProbeUnitSize(codePage), 2) << codePage;
  for (int codePage : {32766, 32767}) EXPECT_EQ(ProbeUnitSize(codePage), 4) << codePage;
  for (int codePage : {0, 437, 1250}) EXPECT_EQ(ProbeUnitSize(codePage), -1) << codePage;

  char copy[8];
  ProbeStrCopy(copy, "probe");
  EXPECT_STREQ(copy, "probe");

  char bounded[6];
  std::memset(bounded, 'x', sizeof bounded);
  ProbeStrCopyBounded(932, bounded, sizeof bounded, "archive");
  EXPECT_STREQ(bounded, "archi") << "one unit is kept for the terminator";
  ProbeStrCatBounded(932, bounded, sizeof bounded, "more");
  EXPECT_STREQ(bounded, "archi") << "a full destination takes nothing";
  char joined[8] = "ab";
  ProbeStrCatBounded(932, joined, sizeof joined, "cdefgh");
  EXPECT_STREQ(joined, "abcdefg");

  const char16_t wide[] = u"WIDE";
  char16_t wideOut[4];
  ProbeStrCopyBounded(1200, wideOut, sizeof wideOut, wide);
  EXPECT_EQ(std::u16string(wideOut), u"WID") << "units of two bytes";
}

// The keyed archive of the tests, and the same archive without keys: their file data differ by
// exactly the keying the probe's release puts back.
class ArchiveProbeRelease : public ::testing::Test {
 protected:
  static Bytes Build(bool keyed) {
    Bytes longData(5000);
    for (size_t i = 0; i < longData.size(); ++i) longData[i] = static_cast<uint8_t>(i * i % 251);
    archive_writer::Options options;
    options.keyText = "GameKeyText";
    options.keyed = keyed;
    options.plainHeaderBlock = true;
    return archive_writer::BuildArchive({{"Title.txt", Bytes(10, 'T')},
                                         {"Empty.dat", Bytes()},
                                         {"Map/Map001.mps", longData, Storage::Lz},
                                         {"Map/Deep/Chip.png", longData, Storage::Huffman},
                                         {"Map/Deep/Both.bin", longData, Storage::HuffmanLz}},
                                        options);
  }

  // A probe over the image as the caller's memory, its header block taken out of the image.
  static void Hold(ArchiveProbe& probe, Bytes& image, const char* keyText) {
    std::memcpy(&probe.header, image.data(), sizeof probe.header);
    const VaDed::ArchiveHeader& h = probe.header;
    probe.image = image.data();
    probe.imageSize = image.size();
    probe.memoryMode = 1;
    probe.callerMemory = 1;
    probe.notKeyed = static_cast<uint8_t>(h.flags & 1);
    probe.keyTextLength = static_cast<int32_t>(std::strlen(keyText));
    std::memcpy(probe.keyText.data(), keyText, static_cast<size_t>(probe.keyTextLength));
    ProbeMakeKey(keyText, 0, probe.key.data());
    probe.headerBlock.assign(image.begin() + static_cast<ptrdiff_t>(h.headerBlockOffset),
                             image.begin() + static_cast<ptrdiff_t>(h.headerBlockOffset + h.headerBlockSize));
    if (!probe.notKeyed) ProbeApplyKey(probe.headerBlock.data(), probe.key.data(), probe.headerBlock.size(), 0);
    probe.fileTable = h.fileTableOffset;
    probe.directoryTable = h.dirTableOffset;
  }
};

TEST_F(ArchiveProbeRelease, TheCallersKeyedImageGetsEveryFilesKeyingBack) {
  const Bytes keyed = Build(true), plain = Build(false);
  VaDed::ArchiveHeader h;
  std::memcpy(&h, keyed.data(), sizeof h);
  ASSERT_EQ(keyed.size(), plain.size());

  // The caller's image with its file data un-keyed, as a keyed archive's image is while in use.
  Bytes image = keyed;
  std::copy(plain.begin() + static_cast<ptrdiff_t>(h.dataStart), plain.begin() + static_cast<ptrdiff_t>(h.headerBlockOffset),
            image.begin() + static_cast<ptrdiff_t>(h.dataStart));
  ArchiveProbe probe;
  Hold(probe, image, "GameKeyText");
  probe.workBuffer.assign(16, 1);
  ASSERT_EQ(probe.Release(), 0);
  EXPECT_EQ(image, keyed) << "every file, in every folder, keyed again from phase = its size";

  EXPECT_EQ(probe.image, nullptr);
  EXPECT_TRUE(probe.headerBlock.empty());
  EXPECT_EQ(probe.memoryMode, 0);
  EXPECT_EQ(probe.keyTextLength, 0);
  const VaDed::ArchiveHeader zero{};
  EXPECT_EQ(0, std::memcmp(&probe.Header(), &zero, sizeof zero)) << "the header is zero-filled";
  EXPECT_EQ(probe.workBuffer.size(), 16u) << "only closing lets go of the work buffer";
  EXPECT_EQ(probe.Release(), 0) << "a probe that holds nothing stays as it is";
  probe.Close();
  EXPECT_TRUE(probe.workBuffer.empty());
}

TEST_F(ArchiveProbeRelease, AnImageNotKeyedOrNotTheCallersIsLeftAlone) {
  const Bytes plain = Build(false);
  Bytes image = plain;
  ArchiveProbe notKeyed;
  Hold(notKeyed, image, "GameKeyText");
  ASSERT_EQ(notKeyed.notKeyed, 1);
  notKeyed.Close();
  EXPECT_EQ(image, plain);

  // The probe's own copy is let go without being keyed.
  ArchiveProbe own;
  Bytes keyed = Build(true);
  Hold(own, keyed, "GameKeyText");
  own.ownImage = keyed;
  own.image = own.ownImage.data();
  own.callerMemory = 0;
  const Bytes before = keyed;
  own.Release();
  EXPECT_TRUE(own.ownImage.empty());
  EXPECT_EQ(keyed, before);
  EXPECT_EQ(ProbeReapplyKeys(own, nullptr, nullptr), -1) << "nothing to key without an image";
}

// A header read from a file goes with the release, like everything else the probe held.
TEST(ArchiveProbeFile, ReleaseLetsGoOfTheFileAndItsHeader) {
  const std::string path = WriteScratchFile("probe-release.zirn", archive_writer::BuildArchive({{"a", Bytes(3, 1)}}, {}));
  ArchiveProbe probe;
  ASSERT_EQ(probe.ReadHeader(path), 0);
  EXPECT_EQ(probe.Header().magic, VaDed::ArchiveMagic);
  EXPECT_EQ(probe.Release(), 0);
  EXPECT_FALSE(probe.file);
  EXPECT_EQ(probe.Header().magic, 0);
  RemoveScratchFile(path);
}

}  // namespace
