// The host view's two panes that grow with the office:
// - BM_FilterTree_Fill: 10,000 documents in 1,000 folders (10 top-level folders with 99
//   subfolders each) put into the filter tree through AddPath, then shown. The peer is a plain
//   QTreeWidget given the same folder items, each found through a hash of its path, with the
//   document ids kept per item, sorted and shown (counter vs_qtreewidget = its time / ours).
// - BM_LogPane_Append: 10,000 log lines posted to the log pane and delivered (the pane keeps
//   its last 1,100 rows), against QListWidget::addItem of the same lines (vs_qlistwidget).
//
//   build/bench/bench/vaulder_app_bench --benchmark_filter='FilterTree|LogPane'
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QListWidget>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "app/shell/host/host_view.h"
#include "app/shell/trees/host_tree_view.h"
#include "compare_with_openssl.h"

namespace {

constexpr int kDocuments = 10000;
constexpr int kFolders = 1000;
constexpr int kTopFolders = 10;

// Folder `index`: the top-level folders first, then their subfolders.
QStringList FolderPath(int index) {
  const QString top = QStringLiteral("Folder %1").arg(index % kTopFolders);
  if (index < kTopFolders) return {top};
  return {top, QStringLiteral("Subfolder %1").arg(index / kTopFolders)};
}

void FillFilterTree(const std::vector<QStringList>& paths) {
  vaulder_app::CHostTreeView view;
  view.Initialize(nullptr);
  view.StartSession();
  for (int id = 0; id < kDocuments; ++id) {
    view.AddPath(paths[static_cast<size_t>(id % kFolders)], id, false);
  }
  view.resize(300, 800);
  view.show();
  QApplication::processEvents();
}

void FillQTreeWidget(const std::vector<QStringList>& paths) {
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  QHash<QString, QTreeWidgetItem*> items;
  QHash<QTreeWidgetItem*, std::vector<int64_t>> ids;
  auto* documents = new QTreeWidgetItem(&tree, QStringList{"Documents"});
  for (int id = 0; id < kDocuments; ++id) {
    const QStringList& path = paths[static_cast<size_t>(id % kFolders)];
    QTreeWidgetItem* parent = documents;
    QString key;
    for (const QString& name : path) {
      key += '\\' + name.toLower();
      QTreeWidgetItem*& item = items[key];
      if (item == nullptr) item = new QTreeWidgetItem(parent, QStringList{name});
      parent = item;
    }
    ids[parent].push_back(id);
  }
  tree.sortItems(0, Qt::AscendingOrder);
  tree.expandItem(documents);
  tree.resize(300, 800);
  tree.show();
  QApplication::processEvents();
}

void BM_FilterTree_Fill(benchmark::State& state) {
  std::vector<QStringList> paths;
  for (int index = 0; index < kFolders; ++index) paths.push_back(FolderPath(index));
  vaulder_bench::compare_with_peer(
      state, 0, [&] { FillFilterTree(paths); }, [&] { FillQTreeWidget(paths); }, "vs_qtreewidget");
}
BENCHMARK(BM_FilterTree_Fill)->Unit(benchmark::kMillisecond);

std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < kDocuments; ++i) {
    lines.push_back("Downloaded version " + std::to_string(i % 7 + 1) + " of Quarterly report " +
                    std::to_string(i) + ".docx");
  }
  return lines;
}

void AppendToLogPane(const std::vector<std::string>& lines) {
  vaulder_app::CHostLogView pane(nullptr);
  pane.resize(800, 200);
  pane.show();
  for (const std::string& line : lines) pane.AddMessage(line.c_str());
  QCoreApplication::sendPostedEvents(&pane, 0);
  QApplication::processEvents();
}

void AppendToQListWidget(const std::vector<std::string>& lines) {
  QListWidget list;
  list.resize(800, 200);
  list.show();
  for (const std::string& line : lines) list.addItem(QString::fromStdString(line));
  list.scrollToBottom();
  QApplication::processEvents();
}

void BM_LogPane_Append(benchmark::State& state) {
  const std::vector<std::string> lines = LogLines();
  vaulder_bench::compare_with_peer(
      state, 0, [&] { AppendToLogPane(lines); }, [&] { AppendToQListWidget(lines); },
      "vs_qlistwidget");
}
BENCHMARK(BM_LogPane_Append)->Unit(benchmark::kMillisecond);

}  // namespace
