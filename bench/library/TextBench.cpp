// The text engine: ConvertText on 1 MB of mixed Japanese and ASCII text, and the library's formatter
// against the C run-time's snprintf on log-line-sized formats.
#include "Bench.h"

#include "VdChar.h"
#include "VdFormat.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace VaDed;

constexpr size_t kTextBytes = 1 << 20;

// About 1 MB of UTF-8: dialogue-like lines, two thirds of the characters Japanese.
const std::string& Utf8Text() {
  // Built once on the first call, so a benchmark header can ask for the size at any moment, even
  // during static initialization, and later calls only return the reference.
  static const std::string text = [] {
    const std::string line =
        "\xE5\x8B\x87\xE8\x80\x85\xE3\x81\xAF\xE6\x89\x89\xE3\x82\x92\xE9\x96\x8B\xE3\x81\x91\xE3\x81\x9F\xE3\x80\x82"
        " HP 120/120, MP 35/40 \xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3 "
        "\xE3\x80\x8C\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x80\x8D\r\n";
    // Only whole lines are added, so the text never ends inside a multi-byte character: 12787
    // copies of the 82-byte line give 1048534 bytes, and one more would pass 1048576.
    std::string out;
    while (out.size() + line.size() <= kTextBytes) out += line;
    return out;
  }();
  return text;
}

const std::string& SjisText() {
  static const std::string text = [] {
    const std::string& utf8 = Utf8Text();
    // Code page 932 needs at most two bytes for a character that takes two or three in UTF-8, so
    // the UTF-8 length plus one for the terminator is enough.
    std::string out(utf8.size() + 1, '\0');
    const int n = ConvertText(utf8.c_str(), -1, 65001, out.data(), static_cast<int>(out.size()), 932);
    // With a length of -1 the terminator is converted too and counted in n, so it is cut off here;
    // a result of zero or less leaves an empty text.
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
  }();
  return text;
}

std::vector<char>& Output() {
  // Room for the growth in either conversion: a one-byte Shift-JIS katakana becomes three bytes of
  // UTF-8, and an ASCII character becomes two bytes of UTF-16.
  static std::vector<char> buffer(4 * kTextBytes + 16);
  return buffer;
}

}  // namespace

BENCHMARK_CASE("text: ConvertText UTF-8 to UTF-16, 1 MB", 50, Utf8Text().size()) {
  std::vector<char>& out = Output();
  const int n = ConvertText(Utf8Text().c_str(), -1, 65001, out.data(), static_cast<int>(out.size()), 1200);
  bench::Keep(n);
}

BENCHMARK_CASE("text: ConvertText Shift-JIS to UTF-8, 1 MB", 50, SjisText().size()) {
  std::vector<char>& out = Output();
  const int n = ConvertText(SjisText().c_str(), -1, 932, out.data(), static_cast<int>(out.size()), 65001);
  bench::Keep(n);
}

// Uses the same format and arguments as the snprintf case after it; change both together, or their
// times no longer compare. The integer and float pairs below follow the same rule.
BENCHMARK_CASE("text: FormatTextCore log line x10000", 20, 0) {
  char line[512];
  int total = 0;
  for (int i = 0; i < 10000; ++i) {
    total += FormatTextWithCodePages(65001, 0, 65001, 1200, line, sizeof(line),
                                     "%d: handle %08x loaded \"%s\" (%dx%d, %5.2f ms) %s", i, 0x40000 + i,
                                     "Graphics/Picture/title.png", 640, 480, i * 0.125, "ok");
  }
  bench::Keep(total);
}

BENCHMARK_CASE("text: snprintf log line x10000", 20, 0) {
  char line[512];
  int total = 0;
  for (int i = 0; i < 10000; ++i) {
    total += std::snprintf(line, sizeof(line), "%d: handle %08x loaded \"%s\" (%dx%d, %5.2f ms) %s", i, 0x40000 + i,
                           "Graphics/Picture/title.png", 640, 480, i * 0.125, "ok");
  }
  bench::Keep(total);
}

BENCHMARK_CASE("text: FormatTextCore integers x10000", 20, 0) {
  char line[128];
  int total = 0;
  for (int i = 0; i < 10000; ++i) {
    // The cast comes before the multiplication because the product leaves the 32-bit int range
    // from i = 3, where it is 3000000021.
    total += FormatTextWithCodePages(65001, 0, 65001, 1200, line, sizeof(line), "%d %u %x %lld", i, 3000000000u,
                                     0xBEEFu, static_cast<long long>(i) * 1000000007LL);
  }
  bench::Keep(total);
}

BENCHMARK_CASE("text: snprintf integers x10000", 20, 0) {
  char line[128];
  int total = 0;
  for (int i = 0; i < 10000; ++i) {
    total += std::snprintf(line, sizeof(line), "%d %u %x %lld", i, 3000000000u, 0xBEEFu,
                           static_cast<long long>(i) * 1000000007LL);
  }
  bench::Keep(total);
}

BENCHMARK_CASE("text: FormatTextCore floats x10000", 20, 0) {
  char line[128];
  int total = 0;
  for (int i = 0; i < 10000; ++i) {
    total += FormatTextWithCodePages(65001, 0, 65001, 1200, line, sizeof(line), "%f %e %g", i * 1.37, i * 1e-5,
                                     i * 123.456);
  }
  bench::Keep(total);
}

BENCHMARK_CASE("text: snprintf floats x10000", 20, 0) {
  char line[128];
  int total = 0;
  for (int i = 0; i < 10000; ++i) {
    // The values make %g change form within the loop: i = 8100 prints 999994, and i = 8101 prints
    // 1.00012e+06.
    total += std::snprintf(line, sizeof(line), "%f %e %g", i * 1.37, i * 1e-5, i * 123.456);
  }
  bench::Keep(total);
}
