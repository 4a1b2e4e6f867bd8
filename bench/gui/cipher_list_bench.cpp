// The cipher list with 100,000 rows: filling, and sorting by subject and by date. Each must
// stay well under a second in a Release build. The peer is Qt's own QStandardItemModel doing
// the same fill and sort (counter vs_qstandarditemmodel = its time / ours).
#include <benchmark/benchmark.h>

#include <QStandardItemModel>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "gui_components/list/cipher_list_model.h"

namespace {

using vaulder_gui::CipherListModel;
using vaulder_gui::ColumnDescription;
using vaulder_gui::ColumnKind;

// Runs the same fill and sort on our list model and on Qt's, with rows that come from one fixture,
// so both models hold identical data. Our side is timed in the benchmark loop; the peer follows
// with the same number of passes, and the counter divides the two summed times. MakeModel defines
// the columns before Fill sets any cell, while FillPeer sets up its own columns on each call.
constexpr int kRows = 100000;
// Used as column numbers in both models, so the order must match the list passed to InitColumns.
enum Col { kName, kSubject, kDate, kSize };

struct Fixture {
  std::vector<std::string> names, subjects;
  std::vector<int64_t> dates, sizes;
  Fixture() {
    // The fixed seed gives the same rows in each run, which keeps results comparable.
    std::mt19937 random(2026);
    // The empty mark appears twice, so about two in five subjects have no prefix; the others mix
    // the case of their reply marks.
    const char* marks[] = {"", "", "RE: ", "Fwd: ", "re:"};
    const char* words[] = {"Budget", "minutes", "contract", "Design", "review", "plan",
                           "report", "Offer",   "audit",    "draft",  "policy", "summary"};
    for (int r = 0; r < kRows; ++r) {
      std::string subject = marks[random() % 5];
      // Four words and a number below 1000 give subjects such as "RE: Budget plan audit draft
      // 417". Many share their first words, so comparisons have to read past the start.
      for (int w = 0; w < 4; ++w) subject += std::string(words[random() % 12]) + " ";
      subjects.push_back(subject + std::to_string(random() % 1000));
      names.push_back("Document " + std::to_string(random()) + ".odt");
      // Dates fall between 1600000000 and 1799999999 in random order, so a sort by date starts
      // from unsorted rows.
      dates.push_back(1600000000 + static_cast<int64_t>(random() % 200000000));
      sizes.push_back(static_cast<int64_t>(random() % 100000000));
    }
  }
};

// Built on the first call and kept for the rest of the process; callers get a const reference, so
// no benchmark can change another's rows.
const Fixture& Data() {
  static const Fixture fixture;
  return fixture;
}

void Fill(CipherListModel& model) {
  const Fixture& d = Data();
  model.InitRows(kRows);
  for (int32_t r = 0; r < kRows; ++r) {
    // Row ids start at 1, so no row carries 0.
    model.SetRowUserData(r, r + 1);
    model.SetText(r, kName, d.names[r], true);
    model.SetText(r, kSubject, d.subjects[r], true);
    model.SetDate(r, kDate, d.dates[r], true);
    model.SetSize(r, kSize, d.sizes[r], true);
  }
}

std::unique_ptr<CipherListModel> MakeModel() {
  auto model = std::make_unique<CipherListModel>();
  // The entries stand in the order of Col: name, subject, date, size.
  model->InitColumns(kName,
                     {{ColumnKind::kText, "Name", -1, 100, false, false},
                      {ColumnKind::kSubject, "Subject", -1, 100, false, false},
                      {ColumnKind::kDateTime, "Date", -1, 100, false, false},
                      {ColumnKind::kSize, "Size", -1, 100, false, false}},
                     -1, true);
  return model;
}

void FillPeer(QStandardItemModel& model) {
  const Fixture& d = Data();
  // clear() also drops the rows and columns, so both counts are set again before the items go in.
  model.clear();
  model.setColumnCount(4);
  model.setRowCount(kRows);
  for (int r = 0; r < kRows; ++r) {
    // The model takes ownership of the item and deletes it on the next clear() or when it is
    // destroyed.
    model.setItem(r, kName, new QStandardItem(QString::fromStdString(d.names[r])));
    model.setItem(r, kSubject, new QStandardItem(QString::fromStdString(d.subjects[r])));
    auto* date = new QStandardItem;
    // Stored as a number, not as text, so that the peer sorts by value: as text, 9 would come
    // after 10.
    date->setData(static_cast<qlonglong>(d.dates[r]), Qt::DisplayRole);
    model.setItem(r, kDate, date);
    auto* size = new QStandardItem;
    size->setData(static_cast<qlonglong>(d.sizes[r]), Qt::DisplayRole);
    model.setItem(r, kSize, size);
  }
}

// Uses the steady clock, which changes to the system time can't move.
template <class Work>
double Seconds(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CipherList_Fill100k(benchmark::State& state) {
  auto model = MakeModel();
  double ours = 0;
  for (auto _ : state) ours += Seconds([&] { Fill(*model); });
  QStandardItemModel peer;
  double theirs = 0;
  // After the loop, iterations() is the number of passes done, so both sums cover equally many
  // fills.
  for (int64_t i = 0; i < state.iterations(); ++i) theirs += Seconds([&] { FillPeer(peer); });
  state.counters["vs_qstandarditemmodel"] = theirs / ours;
}

void SortBench(benchmark::State& state, int column) {
  auto model = MakeModel();
  double ours = 0;
  for (auto _ : state) {
    // The refill is left out of the reported time, and Seconds wraps just the sort, so it is left
    // out of the counter too.
    state.PauseTiming();
    Fill(*model);  // back to the unsorted fill order
    state.ResumeTiming();
    ours += Seconds([&] { model->Sort(column, true); });
  }
  QStandardItemModel peer;
  double theirs = 0;
  for (int64_t i = 0; i < state.iterations(); ++i) {
    // Puts the peer's rows back into fill order; otherwise later passes would sort a sorted model.
    FillPeer(peer);
    theirs += Seconds([&] { peer.sort(column); });
  }
  state.counters["vs_qstandarditemmodel"] = theirs / ours;
}

void BM_CipherList_SortBySubject100k(benchmark::State& state) { SortBench(state, kSubject); }
void BM_CipherList_SortByDate100k(benchmark::State& state) { SortBench(state, kDate); }

// The count is fixed at 5, which bounds the run: the peer's passes come on top of the measured
// ones.
BENCHMARK(BM_CipherList_Fill100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CipherList_SortBySubject100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CipherList_SortByDate100k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
