// BM_LowerCase_Table: the engine's lower-case table over 1 MB of UTF-8 names in several
// scripts, against ICU's u_strToLower on the same names already in UTF-16 (the conversion
// ICU would need is not counted against it). Counter vs_icu: ICU's time divided by ours.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

#include "compare_with_openssl.h"
#include "engine/base/lower_case.h"

namespace {

// Names as users type them: Latin with and without accents, Greek, Cyrillic, Armenian,
// Georgian (Mtavruli), Cherokee, Deseret, and CJK, which has no case.
const char* const kWords[] = {
    "Document",
    "REPORT",
    "Ångström",
    "Ærøskøbing",
    "ÉTÉ",
    "Straße",
    "İstanbul",
    "ΟΔΥΣΣΕΙΑ",
    "Αθήνα",
    "МОСКВА",
    "Киев",
    "ԵՐԵՎԱՆ",
    "ᲡᲐᲥᲐᲠᲗᲕᲔᲚᲝ",
    "ᎠᏂᏴᏫᏯ",
    "𐐔𐐯𐑅𐐨𐑉𐐯𐐻",
    "東京",
    "会議録",
    "Quarterly",
    "Ⱥⱥ Ⱦ",
    "ǅemal",
    "ŁÓDŹ",
    "Ǆ",
    "minutes",
    "ÑANDÚ",
};

std::string mixed_names(size_t bytes) {
  std::mt19937 random(20260214);
  std::string out;
  while (out.size() < bytes) {
    out += kWords[random() % (sizeof kWords / sizeof kWords[0])];
    out += random() % 4 == 0 ? "\\" : " ";
  }
  return out;
}

void BM_LowerCase_Table(benchmark::State& state) {
  const std::string names = mixed_names(1 << 20);
  std::vector<UChar> utf16(names.size() + 1);
  int32_t utf16_length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length, names.data(),
                static_cast<int32_t>(names.size()), &status);
  if (U_FAILURE(status)) {
    state.SkipWithError("the names do not convert to UTF-16");
    return;
  }
  std::vector<UChar> lowered(utf16.size() * 2);
  std::string ours_out;
  vaulder_bench::compare_with_peer(
      state, static_cast<int64_t>(names.size()),
      [&] {
        ours_out = vaulder::lower_case(names);
        benchmark::DoNotOptimize(ours_out.data());
      },
      [&] {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t n = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()),
                                       utf16.data(), utf16_length, "", &error);
        benchmark::DoNotOptimize(n);
      },
      "vs_icu");
}
BENCHMARK(BM_LowerCase_Table)->Unit(benchmark::kMicrosecond);

}  // namespace
