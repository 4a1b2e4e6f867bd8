// The document list view at office size.
//
// BM_DocList_Refresh: a refresh of 10,000 documents of which one changed: SetDocumentRow for
// every document (the unchanged ones cost a comparison and no write) and one redisplay,
// against the same cells written with setData into a QStandardItemModel shown in a QTableView
// (which also skips unchanged values). Counter vs_qstandarditemmodel: the peer's time divided
// by ours; counter ms: our milliseconds per refresh (the target is under 50).
//
// BM_DocList_SwitchSteps: a switch to a filter of 20,000 documents as the documents area runs
// it, with the steps that run between two turns of the event loop timed on their own (the
// fill in between yields every 25 ms): clearing the list and setting its rows ("set_rows_ms"),
// the redisplay that sorts the filled rows ("redisplay_ms") and the event loop's turn after it
// that draws the list and fits its columns ("show_ms"). Each must leave room for a 25 ms slice
// within the 100 ms a window may take to answer. Counter vs_sort: the same rows' cells sorted
// by QStandardItemModel (its own sort of the name column) divided by our redisplay.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <chrono>
#include <string>
#include <vector>

#include "app/documents/list/doc_list_view.h"
#include "gui_components/list/cipher_list_ctrl.h"

namespace {

constexpr int kRows = 10000;
constexpr int kSwitchRows = 20000;

double Seconds(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

std::vector<vaulder_app::DocumentRow> Rows(int count = kRows) {
  std::vector<vaulder_app::DocumentRow> rows(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    vaulder_app::DocumentRow& row = rows[static_cast<size_t>(i)];
    row.object_id = static_cast<uint64_t>(i + 1);
    row.name = "Document " + std::to_string(i * 7919 % count) + ".doc";
    row.access = "Author";
    row.status = "Draft";
    row.modifier = "user0" + std::to_string(i % 7);
    row.modify_time = 1700000000 + i;
    row.size = static_cast<uint64_t>(i) * 1000;
    row.folders = {"Users", "u's documents", "Project " + std::to_string(i % 50)};
    row.flag = i % 6;
    row.timestamp = i;
  }
  return rows;
}

// The same cells as texts and numbers in a plain model.
void Write(QStandardItemModel& model, int r, const vaulder_app::DocumentRow& row) {
  const auto set = [&](int column, const QVariant& value) {
    QStandardItem* item = model.item(r, column);
    if (item == nullptr) {
      model.setItem(r, column, new QStandardItem());
      item = model.item(r, column);
    }
    item->setData(value, Qt::DisplayRole);
  };
  set(0, QString::fromStdString(row.name));
  set(1, QStringLiteral("DOC File"));
  set(4, row.flag);
  set(7, QString::fromStdString(row.lock_holder));
  set(8, static_cast<qlonglong>(row.size));
  set(12, QString::fromStdString(row.access));
  set(13, QStringLiteral("Users\\u's documents\\Project"));
  set(14, static_cast<qlonglong>(row.modify_time));
  set(15, QString::fromStdString(row.modifier));
  set(16, QString::fromStdString(row.status));
  set(17, row.email_notify ? QStringLiteral("On") : QStringLiteral("Off"));
}

void BM_DocList_Refresh(benchmark::State& state) {
  std::vector<vaulder_app::DocumentRow> rows = Rows();
  vaulder_app::CDocListView view;
  view.Initialize({});
  view.resize(1000, 600);
  view.show();
  for (const auto& row : rows) view.SetDocumentRow(row);
  view.Redisplay();
  QTableView table;
  QStandardItemModel model(kRows, 18);
  for (int r = 0; r < kRows; ++r) Write(model, r, rows[static_cast<size_t>(r)]);
  table.setModel(&model);
  table.resize(1000, 600);
  table.show();
  double ours = 0, peer = 0;
  int64_t iterations = 0;
  for (auto _ : state) {
    vaulder_app::DocumentRow& changed = rows[static_cast<size_t>(iterations * 37 % kRows)];
    changed.status = changed.status == "Draft" ? "Final" : "Draft";
    auto begin = std::chrono::steady_clock::now();
    for (const auto& row : rows) view.SetDocumentRow(row);
    view.Redisplay();
    ours += Seconds(begin);
    begin = std::chrono::steady_clock::now();
    for (int r = 0; r < kRows; ++r) Write(model, r, rows[static_cast<size_t>(r)]);
    peer += Seconds(begin);
    ++iterations;
  }
  state.counters["vs_qstandarditemmodel"] = ours > 0 ? peer / ours : 0;
  state.counters["ms"] = iterations > 0 ? ours * 1000 / static_cast<double>(iterations) : 0;
  state.counters["rows_written"] = static_cast<double>(view.RowsWritten());
}
BENCHMARK(BM_DocList_Refresh)->Unit(benchmark::kMillisecond);

void BM_DocList_SwitchSteps(benchmark::State& state) {
  const std::vector<vaulder_app::DocumentRow> rows = Rows(kSwitchRows);
  std::vector<int64_t> ids;
  for (const auto& row : rows) ids.push_back(static_cast<int64_t>(row.object_id));
  vaulder_app::CDocListView view;
  view.Initialize({});
  view.resize(1000, 600);
  view.show();
  QApplication::processEvents();
  QStandardItemModel peer_model(kSwitchRows, 1);
  for (int r = 0; r < kSwitchRows; ++r) {
    peer_model.setItem(r, 0, new QStandardItem(QString::fromStdString(rows[r].name)));
  }
  double set_rows = 0, redisplay = 0, show = 0, peer = 0;
  int64_t iterations = 0;
  for (auto _ : state) {
    // The list as the other filter left it.
    view.Clear();
    view.SetRows({1, 2, 3});
    view.Redisplay();
    QApplication::processEvents();
    auto begin = std::chrono::steady_clock::now();
    view.Clear();
    view.SetRows(ids);
    set_rows += Seconds(begin);
    for (const auto& row : rows) view.SetDocumentRow(row);
    begin = std::chrono::steady_clock::now();
    view.Redisplay();
    redisplay += Seconds(begin);
    begin = std::chrono::steady_clock::now();
    QApplication::processEvents();
    show += Seconds(begin);
    begin = std::chrono::steady_clock::now();
    peer_model.sort(0, iterations % 2 == 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    peer += Seconds(begin);
    ++iterations;
  }
  const auto ms = [iterations](double seconds) {
    return iterations > 0 ? seconds * 1000 / static_cast<double>(iterations) : 0;
  };
  state.counters["set_rows_ms"] = ms(set_rows);
  state.counters["redisplay_ms"] = ms(redisplay);
  state.counters["show_ms"] = ms(show);
  state.counters["vs_sort"] = redisplay > 0 ? peer / redisplay : 0;
}
BENCHMARK(BM_DocList_SwitchSteps)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
