// The document search's content test.
//
// BM_DocSearch_Content: the search worker over 10,000 documents of 4 KiB, one term looked for
// in the content of each (present in one document in a hundred), against `grep -r -l` over
// the same plain texts as files. The documents' summaries and plain contents come from memory
// here: the figure is the walk, the matcher and the one-pass scan, without the engine's
// rebuild of each version from the local store. Counter vs_grep: grep's time divided by ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/documents/list/doc_search_worker.h"
#include "app/records/document.h"
#include "app/records/document_private_data.h"
#include "engine/records/object_info.h"
#include "engine/streams/search_output_stream.h"
#include "platform/testing/temp_dir.h"

namespace {

constexpr int kDocuments = 10000;
constexpr size_t kSize = 4096;

double Seconds(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The text depends only on i, so a document has the same bytes in each run. The words are made of
// "word", digits and spaces, so the search term cannot turn up by chance; it is present just where
// i is a multiple of 100, which gives 100 documents out of 10,000.
std::string Content(int i) {
  std::string text;
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 1;
  while (text.size() < kSize) {
    x = x * 1103515245u + 12345u;
    text += "word" + std::to_string(x % 5000) + ' ';
  }
  // The last word may run past kSize, so the text is cut to exactly 4096 bytes. The replacement at
  // offset 2048 swaps 9 characters for 9 and keeps that size.
  text.resize(kSize);
  if (i % 100 == 0) text.replace(kSize / 2, 9, "zanzibar!");
  return text;
}

// A document's id is its index in contents plus one: contents[0] is document 1. Fill contents
// before a search starts, since ids and texts are both read from it.
class MemorySource final : public vaulder_app::DocSearchSource {
 public:
  std::vector<std::string> contents;

  bool fetch_document_ids(std::vector<uint64_t>& out) override {
    for (size_t i = 0; i < contents.size(); ++i) out.push_back(i + 1);
    return true;
  }
  bool get_object_info(uint64_t id, uint32_t mask, vaulder_object_info& out) override {
    out.begin(mask, 1, id, 1);
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName("document " + std::to_string(id) + ".txt");
    out.get_header_object() = std::move(header);
    if ((mask & vaulder_object_info::kPrivateData) != 0) {
      out.get_private_data_object() = std::make_unique<VaulderDocumentPrivateData>();
    }
    out.get_last_complete_version_id() = 1;
    out.get_is_uploading() = false;
    out.get_is_synchronizing() = false;
    return true;
  }
  // Expects an id handed out by fetch_document_ids, as id - 1 indexes contents unchecked. Each
  // term gets its own sink, and found[i] answers for terms[i].
  bool find_in_content(uint64_t id, uint32_t, const std::vector<std::string>& terms,
                       bool case_sensitive, const volatile uint8_t*,
                       const std::function<void(int32_t)>&, std::vector<bool>& found,
                       bool& content_missing) override {
    content_missing = false;
    const std::string& text = contents[id - 1];
    // A plain bool array, because vector<bool> has no real bool elements to hand to a sink. It
    // starts all false and is declared before the sinks, so it outlives them.
    auto flags = std::make_unique<bool[]>(terms.size());
    std::vector<std::unique_ptr<SearchOutputStream>> sinks;
    for (size_t i = 0; i < terms.size(); ++i) {
      sinks.push_back(std::make_unique<SearchOutputStream>(
          reinterpret_cast<const uint8_t*>(terms[i].data()), static_cast<uint32_t>(terms[i].size()),
          case_sensitive, flags[i]));
    }
    for (auto& sink : sinks) {
      if (!sink->AppendData(reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size()), true)) {
        return false;
      }
    }
    found.assign(flags.get(), flags.get() + terms.size());
    return true;
  }
};

void BM_DocSearch_Content(benchmark::State& state) {
  MemorySource source;
  platform::testing::TempDir dir;
  for (int i = 0; i < kDocuments; ++i) {
    // The same bytes go to memory and to disk. The temporary stream closes at the end of the
    // statement, so each file is complete before grep reads it.
    source.contents.push_back(Content(i));
    std::ofstream(dir / ("d" + std::to_string(i) + ".txt"), std::ios::binary)
        << source.contents.back();
  }
  vaulder_app::DocSearchCriteria criteria;
  criteria.text_on = true;
  criteria.in_content = true;
  criteria.case_sensitive = true;
  criteria.include_deleted = true;
  criteria.text = "zanzibar!";
  // With -l grep prints one line per matching file, so counting lines counts documents; -F takes
  // the term literally.
  const std::string command = "grep -r -l -F 'zanzibar!' '" + dir.path().string() + "'";
  double ours = 0, peer = 0;
  size_t matches = 0, grep_matches = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    vaulder_app::DocSearchWorker worker(source, criteria, "user01", nullptr);
    worker.start();
    // Results are read only after the worker has finished.
    worker.wait();
    ours += Seconds(begin);
    matches = worker.Results().size();
    begin = std::chrono::steady_clock::now();
    FILE* grep = popen(command.c_str(), "r");
    grep_matches = 0;
    if (grep != nullptr) {
      char line[4096];
      while (std::fgets(line, sizeof(line), grep) != nullptr) ++grep_matches;
      // pclose waits for grep to exit, so its time includes starting the shell and the process.
      pclose(grep);
    }
    peer += Seconds(begin);
  }
  // Compares the counts of the last iteration; 100 each is expected. A failed popen leaves grep's
  // count at 0 and ends up here too.
  if (matches != grep_matches) state.SkipWithError("the search and grep disagree");
  state.counters["vs_grep"] = ours > 0 ? peer / ours : 0;
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_DocSearch_Content)->Unit(benchmark::kMillisecond);

}  // namespace
