// Writes the library's Live2D shader packs as a C++ source: for each Direct3D back end a packed
// archive (the archive tool's writer), LZ-packed as one block and written as base64 text with the
// six-character size in front, which the library decodes in place at its first Live2D start.
// The packs hold only a manifest: no Live2D shaders ship with the player.
//   shader-pack <output .cpp>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "../archive-tool/ArchiveWriter.h"

namespace {

using archive_writer::Bytes;

std::string Pack(const char* backend) {
  archive_writer::Entry manifest;
  manifest.path = "manifest.txt";
  const std::string text = std::string("Live2D shader pack, ") + backend + "\r\nshaders: none\r\n";
  manifest.data.assign(text.begin(), text.end());
  archive_writer::Options options;
  const Bytes archive = archive_writer::BuildArchive({manifest}, options);
  return archive_writer::EncodeBase64WithSize(archive_writer::EncodeLz(archive.data(), archive.size()));
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 2) {
    std::fputs("usage: shader-pack <output .cpp>\n", stderr);
    return 2;
  }
  FILE* out = _wfopen(argv[1], L"wb");
  if (!out) return 1;
  std::fputs(
      "// Written by tools/shader-pack: the Live2D shader packs, one per Direct3D back end. Each is a\n"
      "// packed archive in one LZ block, as base64 with its size in front; it holds only a manifest.\n"
      "#include \"VdLive2D.h\"\n\nnamespace VaDed {\n",
      out);
  const struct {
    const char* name;
    const char* backend;
  } packs[] = {{"Live2DShaderPackD3D9", "Direct3D 9"}, {"Live2DShaderPackD3D11", "Direct3D 11"}};
  for (const auto& p : packs) std::fprintf(out, "char %s[] = \"%s\";\n", p.name, Pack(p.backend).c_str());
  std::fputs("}  // namespace VaDed\n", out);
  return std::fclose(out) == 0 ? 0 : 1;
}
