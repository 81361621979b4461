// Writes reference shader containers with Wine's shader compiler, for the checksum test of the
// project's assembler: `make-reference.exe <hlsl file> <entry> <profile> <out file>`, and with
// `--disassemble <container> <out text>` the compiler's disassembly of any container.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// Mirrors the layout of ID3DBlob: calls go through the vtable the compiler DLL supplies, so these
// two methods must stay in this order right after IUnknown's three, with the same calling
// convention.
struct Blob : IUnknown {
  virtual void* STDMETHODCALLTYPE GetBufferPointer() = 0;
  virtual SIZE_T STDMETHODCALLTYPE GetBufferSize() = 0;
};

using CompileProc = HRESULT(WINAPI*)(const void*, SIZE_T, const char*, const void*, void*, const char*, const char*,
                                     UINT, UINT, Blob**, Blob**);
using DisassembleProc = HRESULT(WINAPI*)(const void*, SIZE_T, UINT, const char*, Blob**);

// An unopenable file gives the same empty vector as an empty one; main passes it on, and the call
// into the DLL decides the outcome.
std::vector<char> ReadAll(const char* path) {
  std::vector<char> data;
  if (FILE* f = fopen(path, "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    fclose(f);
  }
  return data;
}

// The result doubles as the exit code of the program: 1 when the output file cannot be opened.
int WriteBlob(Blob* blob, const char* path) {
  FILE* f = fopen(path, "wb");
  if (!f) return 1;
  fwrite(blob->GetBufferPointer(), 1, blob->GetBufferSize(), f);
  fclose(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  HMODULE compiler = LoadLibraryW(L"d3dcompiler_47.dll");
  if (!compiler || argc < 4) return 2;
  Blob* out = nullptr;
  Blob* errors = nullptr;
  // Handled before the check for five arguments, because this form is complete with four, the
  // program's name included.
  if (strcmp(argv[1], "--disassemble") == 0) {
    auto disassemble = reinterpret_cast<DisassembleProc>(GetProcAddress(compiler, "D3DDisassemble"));
    const std::vector<char> code = ReadAll(argv[2]);
    if (disassemble(code.data(), code.size(), 0, nullptr, &out) < 0) return 1;
    return WriteBlob(out, argv[3]);
  }
  if (argc < 5) return 2;
  auto compile = reinterpret_cast<CompileProc>(GetProcAddress(compiler, "D3DCompile"));
  const std::vector<char> source = ReadAll(argv[1]);
  // No macros and no include handler are passed, so a source with an #include directive does not
  // compile. The file's path serves only as the name shown in messages.
  const HRESULT hr = compile(source.data(), source.size(), argv[1], nullptr, nullptr, argv[2], argv[3], 0, 0, &out,
                             &errors);
  if (hr < 0) {
    // The precision limits the print to the blob's size, so the text need not end in a zero.
    if (errors) fprintf(stderr, "%.*s\n", static_cast<int>(errors->GetBufferSize()),
                        static_cast<const char*>(errors->GetBufferPointer()));
    return 1;
  }
  return WriteBlob(out, argv[4]);
}
