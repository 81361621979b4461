// The Live2D module's start and end with each variant of the Cubism core stand-in put beside this
// test program (its folder holds nothing else), and the shader packs.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../tools/archive-tool/ArchiveWriter.h"
#include "VdArchiveDecoder.h"
#include "VdArchive_.h"
#include "VdCubism.h"
#include "VdFile.h"
#include "VdGraphicsBackend.h"
#include "VdLive2D.h"
#include "VdMemory.h"
#include "library/LogCapture.h"

using namespace VaDed;

namespace VD_UNITY_ID {

// Keeps the trailing backslash, so callers append a file name directly.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The variants lie in folders beside the program's own, where the loader doesn't look, until a
// test copies one over.
std::wstring VariantPath(const wchar_t* variant) {
  return ProgramFolder() + L"..\\cubism-core\\" + variant + L"\\Live2DCubismCore.dll";
}

const std::string kLoaded = "Live2DCubismCore.dll の読み込みに成功しました";

// The log's lines that mention Live2D, without their stamps and line ends.
std::vector<std::string> Live2DLines(const std::string& text) {
  // Splits at line feeds and drops a carriage return before them; a last line without a line feed
  // still counts.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t found = line.find("Live2D");
    if (found != std::string::npos) {
      // The cut starts at the "Error : " before the word if there is one, otherwise at "Live2D"
      // itself. That drops the stamp, whose text changes from run to run.
      const size_t start = line.rfind("Error : ", found);
      lines.push_back(line.substr(start != std::string::npos ? start : found));
    }
    at = end + 1;
  }
  return lines;
}

// Each test begins on the software renderer with no core placed, and must choose a Direct3D kind
// itself if the start is to succeed. The teardown checks that the module has unloaded the core and
// given back its tracked memory.
class Live2DStart : public ::testing::Test {
 protected:
  void SetUp() override {
    savedKind_ = GraphicsBackendKind;
    GraphicsBackendKind = kBackendSoftware;
    blocks_ = GetTrackedAllocCount();
  }
  void TearDown() override {
    // Ending the module has to come before the delete, because Windows refuses to delete a DLL
    // that is still loaded. After a test that already ended it, this call does nothing.
    TermLive2DModule();
    GraphicsBackendKind = savedKind_;
    DeleteFileW((ProgramFolder() + L"Live2DCubismCore.dll").c_str());
    EXPECT_EQ(GetModuleHandleW(L"Live2DCubismCore.dll"), nullptr);
    EXPECT_EQ(GetTrackedAllocCount(), blocks_) << "the module leaves tracked blocks behind";
  }
  // Puts the variant beside the program; null leaves the folder without a core.
  void PlaceCore(const wchar_t* variant) {
    if (variant) {
      // The copy overwrites a core left from before. A failed ASSERT leaves only this helper, not
      // the test that called it.
      ASSERT_TRUE(CopyFileW(VariantPath(variant).c_str(), (ProgramFolder() + L"Live2DCubismCore.dll").c_str(), FALSE));
    }
  }

  int savedKind_ = 0;
  int blocks_ = 0;
};

struct CoreCase {
  const wchar_t* variant;
  std::vector<std::string> lines;
};

// Every case must fail with -1, the complete core included, since this renderer can't start the
// module. The checks after the call make sure that a start which got partway leaves no library,
// handle type, JSON value or entry point behind.
TEST_F(Live2DStart, CoreVariantsOnTheSoftwareRendererLogAndUndoTheStart) {
  const CoreCase cases[] = {
      {nullptr, {}},
      {L"complete", {kLoaded}},
      {L"no36", {kLoaded, "Error : Live2D API _csmResetDrawableDynamicFlags@4\tを取得できませんでした"}},
      {L"no1and2", {kLoaded, "Error : Live2D API _csmGetVersion@0\t\t\t\t\tを取得できませんでした"}},
  };
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.variant ? std::string(c.variant, c.variant + wcslen(c.variant)) : "absent");
    // A fresh capture for each case keeps the lines of earlier cases out of the comparison.
    vdtest::LogCapture log;
    PlaceCore(c.variant);
    EXPECT_EQ(InitLive2DModule(), -1);
    EXPECT_EQ(Live2DLines(log.Text()), c.lines);
    EXPECT_EQ(GetModuleHandleW(L"Live2DCubismCore.dll"), nullptr);
    EXPECT_FALSE(HandleTables[HandleType_Live2DModel].registered);
    EXPECT_EQ(Live2DModule.started, 0);
    EXPECT_EQ(JsonStatics.trueValue, nullptr);
    for (void* entry : Live2DCore.entryPoints) EXPECT_EQ(entry, nullptr);
    DeleteFileW((ProgramFolder() + L"Live2DCubismCore.dll").c_str());
  }
}

TEST_F(Live2DStart, CompleteCoreStartsOnEitherDirect3DBackEndAndEndUnloadsIt) {
  PlaceCore(L"complete");
  // The second round also shows that the module can start again after an end in the same process.
  for (int kind : {kBackendD3D11, kBackendD3D9}) {
    SCOPED_TRACE(kind);
    vdtest::LogCapture log;
    GraphicsBackendKind = kind;
    ASSERT_EQ(InitLive2DModule(), 0);
    EXPECT_NE(GetModuleHandleW(L"Live2DCubismCore.dll"), nullptr);
    EXPECT_TRUE(HandleTables[HandleType_Live2DModel].registered);
    EXPECT_NE(Live2DModule.idTable, nullptr);
    EXPECT_NE(JsonStatics.errorValue, nullptr);
    for (void* entry : Live2DCore.entryPoints) EXPECT_NE(entry, nullptr);
    // A second start does nothing, not even a second load.
    EXPECT_EQ(InitLive2DModule(), 0);
    EXPECT_EQ(Live2DLines(log.Text()), std::vector<std::string>{kLoaded});
    // Returns 0 even without models, as long as the handle type is registered; without the type it
    // is -1.
    EXPECT_EQ(DeleteAllLive2DModelHandles(), 0);
    EXPECT_EQ(TermLive2DModule(), 0);
    EXPECT_EQ(GetModuleHandleW(L"Live2DCubismCore.dll"), nullptr);
    EXPECT_FALSE(HandleTables[HandleType_Live2DModel].registered);
    EXPECT_EQ(Live2DModule.shaderPackBuffer, nullptr);
    EXPECT_EQ(Live2DModule.idTable, nullptr);
  }
  // The packs were decoded once; later starts read the decoded bytes as they are.
  EXPECT_EQ(Live2DModule.packDecodedD3D9, 1);
  // The flags outlive TermLive2DModule, as they describe the pack bytes, which stay decoded in
  // place.
  EXPECT_EQ(Live2DModule.packDecodedD3D11, 1);
}

// No start comes first, so both ends run on an idle module and the handle type isn't registered.
TEST_F(Live2DStart, EndWithoutStartAndDeleteAllWithoutTypeAreHarmless) {
  EXPECT_EQ(TermLive2DModule(), 0);
  EXPECT_EQ(TermLive2DModule(), 0);
  EXPECT_EQ(DeleteAllLive2DModelHandles(), -1);
}

TEST_F(Live2DStart, CoreInTheCurrentFolderIsNotLoaded) {
  vdtest::LogCapture log;  // the current folder is now the capture's own
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  const std::wstring planted = std::wstring(current) + L"\\Live2DCubismCore.dll";
  ASSERT_TRUE(CopyFileW(VariantPath(L"complete").c_str(), planted.c_str(), FALSE));
  // With this back end a complete core would start, so the -1 below can only mean that the planted
  // copy wasn't picked up.
  GraphicsBackendKind = kBackendD3D11;
  EXPECT_EQ(InitLive2DModule(), -1);
  EXPECT_EQ(GetModuleHandleW(L"Live2DCubismCore.dll"), nullptr);
  EXPECT_TRUE(Live2DLines(log.Text()).empty());
  DeleteFileW(planted.c_str());
}

// The system folder, the 16-bit system folder and the Windows folder are searched after the
// program's own, as the system's search order has them.
TEST_F(Live2DStart, CoreInTheSystemOrWindowsFoldersIsLoaded) {
  wchar_t system[MAX_PATH], windows[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const std::wstring folders[] = {system, std::wstring(windows) + L"\\System", windows};
  for (const std::wstring& folder : folders) {
    SCOPED_TRACE(std::string(folder.begin(), folder.end()));
    // Fails without harm where the folder exists; it is there for the 16-bit system folder, which
    // may be missing.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring installed = folder + L"\\Live2DCubismCore.dll";
    // Needs the right to write into the Windows folders; without it the test stops here.
    ASSERT_TRUE(CopyFileW(VariantPath(L"complete").c_str(), installed.c_str(), FALSE));
    vdtest::LogCapture log;
    GraphicsBackendKind = kBackendD3D11;
    EXPECT_EQ(InitLive2DModule(), 0);
    EXPECT_NE(GetModuleHandleW(L"Live2DCubismCore.dll"), nullptr);
    EXPECT_EQ(Live2DLines(log.Text()), std::vector<std::string>{kLoaded});
    EXPECT_EQ(TermLive2DModule(), 0);
    EXPECT_EQ(GetModuleHandleW(L"Live2DCubismCore.dll"), nullptr);
    // Removed after the unload and before the next round, so that each round can only find the
    // core in its own folder.
    DeleteFileW(installed.c_str());
  }
}

TEST_F(Live2DStart, ModelEntriesStartWithTheirDefaultsAndReleaseTheirFrameworkModel) {
  PlaceCore(L"complete");
  GraphicsBackendKind = kBackendD3D11;
  ASSERT_EQ(InitLive2DModule(), 0);
  const int handle = NewHandle(HandleType_Live2DModel, 0, -1);
  ASSERT_GE(handle, 0);
  auto* entry = reinterpret_cast<Live2DModelEntry*>(FindHandleEntry(handle));
  EXPECT_EQ(entry->firstScale, 1.0f);
  EXPECT_EQ(entry->secondScale, 1.0f);
  EXPECT_EQ(entry->fourthValue, -1);
  // Static because the member functions of a local class can't use the enclosing function's
  // automatic variables.
  static int destroyed;
  struct Probe : Live2DFrameworkModel {
    ~Probe() override { ++destroyed; }
  };
  // The static keeps its value if the test is repeated in one process, so it is reset by hand.
  destroyed = 0;
  // The entry takes over the model: deleting the handles must run its destructor exactly once.
  entry->model = FrameworkNew<Probe>();
  EXPECT_EQ(DeleteAllLive2DModelHandles(), 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(FindHandleEntry(handle), nullptr);
}

// ---- shader packs ---------------------------------------------------------------------------------

std::vector<char> MakePack(const std::vector<std::string>& names) {
  std::vector<archive_writer::Entry> entries;
  for (const std::string& name : names) {
    archive_writer::Entry e;
    e.path = name;
    e.data = {'x', 'y', 'z'};
    entries.push_back(e);
  }
  // Builds the layers in the reverse of the order in which the load peels them off: archive, then
  // LZ block, then Base64 text.
  const archive_writer::Bytes archive = archive_writer::BuildArchive(entries, archive_writer::Options{});
  const std::string text =
      archive_writer::EncodeBase64WithSize(archive_writer::EncodeLz(archive.data(), archive.size()));
  return std::vector<char>(text.begin(), text.end() + 1);
}

// The file names at the archive's top, without its folder entries.
std::vector<std::string> ListShaderArchive() {
  std::vector<std::string> names;
  FileInfo info;
  const intptr_t find = ArchiveFindFirst(&Live2DModule.shaderArchive, "*", &info);
  if (find == -1) return names;
  // ArchiveFindFirst has already filled info with the first match, so the body runs before the
  // next one is asked for.
  do {
    if (!info.isDirectory) names.emplace_back(info.name, info.name + wcslen(info.name));
  } while (ArchiveFindNext(find, &info) == 0);
  ArchiveFindClose(find);
  return names;
}

// Undoes a LoadLive2DShaderPack made without a module start. The record is closed while its buffer
// still exists, and the pointer is cleared because TearDown still ends the module afterwards.
void CloseShaderArchive() {
  CloseArchiveRecord(&Live2DModule.shaderArchive);
  TrackedFree(Live2DModule.shaderPackBuffer);
  Live2DModule.shaderPackBuffer = nullptr;
}

TEST_F(Live2DStart, GeneratedPackOpensListsItsNamesAndIsDecodedOnce) {
  // Has to be writable, as the load decodes the Base64 text in place.
  std::vector<char> pack = MakePack({"a.vso", "b.pso"});
  int decoded = 0;
  ASSERT_EQ(LoadLive2DShaderPack(&decoded, pack.data()), 0);
  EXPECT_EQ(decoded, 1);
  EXPECT_EQ(ListShaderArchive(), (std::vector<std::string>{"a.vso", "b.pso"}));
  CloseShaderArchive();
  // Decoding the already decoded bytes again would destroy them.
  ASSERT_EQ(LoadLive2DShaderPack(&decoded, pack.data()), 0);
  EXPECT_EQ(ListShaderArchive(), (std::vector<std::string>{"a.vso", "b.pso"}));
  CloseShaderArchive();
}

TEST_F(Live2DStart, DamagedPackFailsAndFreesItsBuffer) {
  std::vector<char> pack = MakePack({"a.vso"});
  int decoded = 0;
  // This load serves to turn the pack's text into a bare LZ block, which DecodeLzBlock can then
  // read directly.
  ASSERT_EQ(LoadLive2DShaderPack(&decoded, pack.data()), 0);
  CloseShaderArchive();
  // The archive's signature inside the unpacked bytes is spoiled: the LZ block still unpacks.
  std::vector<uint8_t> unpacked(static_cast<size_t>(DecodeLzBlock(pack.data(), nullptr)));
  // The call with a null destination only gave the unpacked size; this one writes the bytes.
  DecodeLzBlock(pack.data(), unpacked.data());
  // Flipping every bit changes the byte whatever its value was.
  unpacked[0] ^= 0xFF;
  archive_writer::Bytes bytes(unpacked.begin(), unpacked.end());
  const archive_writer::Bytes lz = archive_writer::EncodeLz(bytes.data(), bytes.size());
  std::vector<char> damaged(lz.begin(), lz.end());
  // The rebuilt block was never put into Base64, so there is no decoded flag to pass.
  EXPECT_EQ(LoadLive2DShaderPack(nullptr, damaged.data()), -1);
  EXPECT_EQ(Live2DModule.shaderPackBuffer, nullptr);
}

TEST_F(Live2DStart, ShippedPacksHoldOnlyTheirManifest) {
  // Through the module's own flags: an earlier start may have decoded a pack in place already.
  ASSERT_EQ(LoadLive2DShaderPack(&Live2DModule.packDecodedD3D9, Live2DShaderPackD3D9), 0);
  EXPECT_EQ(ListShaderArchive(), std::vector<std::string>{"manifest.txt"});
  // Both packs open into the same record and buffer, so the first must be closed before the second
  // is loaded.
  CloseShaderArchive();
  ASSERT_EQ(LoadLive2DShaderPack(&Live2DModule.packDecodedD3D11, Live2DShaderPackD3D11), 0);
  EXPECT_EQ(ListShaderArchive(), std::vector<std::string>{"manifest.txt"});
  CloseShaderArchive();
}

}  // namespace
