// The document list over the real engine client and a real local database of 10,000 documents.
//
// BM_DocList_AllDocuments: a member of an office of 10,000 documents (the test server's
// documents office, the application's document classes) logs in on the in-process test server
// once per run; the documents area then fills the filters and the list as at login ("login
// fill", counter login_fill_ms, the signature checks of every stored object made for the first
// time in the session) and switches from Recent to "All Documents", the timed step. Its peer is
// reading the same 10,000 row summaries through the engine alone, without a list. Counter
// vs_summaries: the reads' time divided by ours. Counters longest_block_ms and login_block_ms:
// the longest time the GUI thread went without running its event loop during the switches and
// during the login fill.
#include <benchmark/benchmark.h>

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/documents/doc_seams.h"
#include "app/testing/documents_server.h"
#include "app/testing/logged_in_engine.h"
#include "engine/records/object_info.h"
#include "listed_documents_area.h"
#include "testing/server/client_records.h"

namespace {

constexpr int32_t kDocuments = 10000;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// user01 of the documents office, logged in and synchronised; made once per run (building the
// office and its first synchronisation take a minute or two).
vaulder_app::testing::LoggedInEngine* Session() {
  static std::unique_ptr<vaulder_app::testing::LoggedInEngine> session = [] {
    vaulder_app::testing::LoggedInEngineOptions options;
    options.folder = "vaulder_doc_list_engine_bench";
    options.office.user_count = 2;
    options.office.object_count = kDocuments;
    vaulder::test_server::use_client_document_office(options.office.makers, 0);
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    options.server.send_keep_alives = true;
    return std::make_unique<vaulder_app::testing::LoggedInEngine>(options);
  }();
  return session.get();
}

// The documents area over the engine port.
struct EngineListedArea : bench_documents::ListedDocumentsArea<vaulder_app::EnginePort&> {
  explicit EngineListedArea(vaulder_app::EnginePort& port) : ListedDocumentsArea(port) {
    central.user = "user01";
    central.options.RecentDocumentCount = 100;
  }
};

void BM_DocList_AllDocuments(benchmark::State& state) {
  vaulder_app::testing::LoggedInEngine* session = Session();
  if (!session->failure().empty()) {
    state.SkipWithError(session->failure().c_str());
    return;
  }
  // The GUI thread's longest stretch without running its event loop: a zero-interval timer
  // ticks whenever the loop runs.
  double longest_block = 0;
  std::chrono::steady_clock::time_point last_tick;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longest_block = std::max(longest_block, std::chrono::duration<double>(now - last_tick).count());
    last_tick = now;
  });
  const auto watched = [&](const std::function<void()>& step) {
    const auto began = std::chrono::steady_clock::now();
    last_tick = began;
    ticker.start();
    step();
    ticker.stop();
    longest_block = std::max(longest_block, Seconds(last_tick));
    return Seconds(began);
  };
  EngineListedArea area(session->engine());
  area.docs.SetActive(true);
  bool started = false;
  const double login_fill =
      watched([&] { started = area.docs.Start(vaulder_app::DocStartRecord()); });
  if (!started) {
    state.SkipWithError("start failed");
    return;
  }
  const double login_block = longest_block;
  longest_block = 0;
  std::vector<int64_t> all;
  area.tree.GetObjIDsInFilter(102, all, false);
  double ours = 0, reads = 0;
  int rows = 0;
  for (auto _ : state) {
    ours += watched([&] { area.docs.SetFilter(102, true, 101); });
    state.PauseTiming();
    rows = area.list.RowCount();
    area.docs.SetFilter(101, true, 102);
    const auto begin = std::chrono::steady_clock::now();
    for (const int64_t id : all) {
      vaulder_object_info info;
      benchmark::DoNotOptimize(
          area.engine.get_object_info(static_cast<uint64_t>(id), vaulder_app::kPartsRow, info));
    }
    reads += Seconds(begin);
    state.ResumeTiming();
  }
  state.counters["vs_summaries"] = ours > 0 ? reads / ours : 0;
  state.counters["rows"] = rows;
  state.counters["login_fill_ms"] = login_fill * 1000;
  state.counters["login_block_ms"] = login_block * 1000;
  state.counters["longest_block_ms"] = longest_block * 1000;
}
BENCHMARK(BM_DocList_AllDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
