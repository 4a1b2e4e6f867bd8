// The spell checker on the program's dictionary: the full load (expand and split), word
// look-ups (items per second) and suggestions for a misspelling.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "security_tools/spell/spell_checker.h"

namespace {

void BM_SpellChecker_Load(benchmark::State& state) {
  for (auto _ : state) {
    SpellChecker checker;
    checker.LoadDictionary();
    benchmark::DoNotOptimize(checker.WordCount());
  }
}
BENCHMARK(BM_SpellChecker_Load)->Unit(benchmark::kMillisecond);

void BM_SpellChecker_IsWord(benchmark::State& state) {
  SpellChecker checker;
  const std::vector<std::string> words = {"receive",   "Recieve", "documents", "o'clock",
                                          "encrypted", "zzyzx",   "Security",  "passphrase"};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(checker.IsWord(words[i++ % words.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpellChecker_IsWord);

void BM_SpellChecker_Suggestions(benchmark::State& state) {
  SpellChecker checker;
  checker.LoadDictionary();
  std::vector<std::string> out;
  for (auto _ : state) {
    // 's' is the most common first letter of the list, so this scans the most candidates.
    checker.GetSuggestions("secuirty", &out, 10);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SpellChecker_Suggestions)->Unit(benchmark::kMillisecond);

}  // namespace
