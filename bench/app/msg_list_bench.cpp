// The message list and the message search.
//
// BM_MsgList_Fill: the message area's refresh of a filter of 10,000 messages into the list,
// shown and painted: sorted by "Date Sent" (arg 0) the list gets each row's date and fills
// the rows it shows on demand; sorted by "Subject" (arg 1) every row is filled, then sorted.
// The peer reads the same summaries into a plain QStandardItemModel behind a QTableView and
// sorts it by the same column. Counter vs_qtableview: the peer's time divided by ours.
//
// BM_MsgSearch_Body: the message search worker over 10,000 messages of about 2 KiB, one word
// looked for in the bodies (present in one message in a hundred), against `grep -r -l` over
// the bodies as plain files. The summaries come from memory. Counter vs_grep: grep's time
// divided by ours.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/messages/msg_interface.h"
#include "app/messages/msg_list_view.h"
#include "app/messages/msg_search.h"
#include "app/testing/recording_msg_seams.h"
#include "engine/records/object_info.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/popups/popup_registry.h"
#include "platform/testing/temp_dir.h"

namespace {

constexpr int kMessages = 10000;

double Seconds(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

std::string Body(int i) {
  std::string text;
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 7;
  while (text.size() < 2000) {
    x = x * 1103515245u + 12345u;
    text += "word" + std::to_string(x % 5000) + (x % 13 == 0 ? "\n" : " ");
  }
  if (i % 100 == 0) text.replace(1000, 8, "zanzibar");
  return text;
}

void FillOffice(vaulder_app::testing::FakeMsgEngine& engine,
                vaulder_app::testing::MemoryMsgFilters& filters, bool bodies) {
  const char* senders[] = {"alice", "bob", "dave", "erin"};
  for (int i = 1; i <= kMessages; ++i) {
    auto& message = engine.Add(static_cast<uint64_t>(i), senders[i % 4], {"carol"},
                               "Subject " + std::to_string(i * 7919 % kMessages));
    message.created = 1700000000 + static_cast<int64_t>(i * 7919 % kMessages) * 60;
    if (bodies) message.metadata.Body = Body(i);
    filters.AddObjIDToFilter(vaulder_app::kFilterMessageInbox, static_cast<uint64_t>(i));
  }
}

void BM_MsgList_Fill(benchmark::State& state) {
  const bool by_subject = state.range(0) == 1;
  vaulder_app::testing::FakeMsgEngine engine;
  vaulder_app::testing::MemoryMsgFilters filters;
  vaulder_app::testing::RecordingMsgCentral central;
  vaulder_app::testing::RecordingMsgDialogs dialogs;
  FillOffice(engine, filters, false);
  vaulder_app::CMsgInterface msg(central, engine, engine, engine, filters, dialogs);
  vaulder_app::CMsgListView view;
  msg.SetListView(&view);
  view.Initialize(&msg);
  view.resize(900, 600);
  view.show();
  if (!msg.Start(vaulder_app::MsgSessionStart{})) state.SkipWithError("start failed");
  const int column =
      by_subject ? vaulder_app::CMsgListView::kSubject : vaulder_app::CMsgListView::kDateSent;
  // Subjects ascending; dates newest first, as the list starts.
  view.List()->SortAndDisplay(column, by_subject);
  QTableView table;
  table.resize(900, 600);
  table.show();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    msg.SetFilter(vaulder_app::kFilterMessageInbox, true);
    view.List()->viewport()->repaint();
    ours += Seconds(begin);

    begin = std::chrono::steady_clock::now();
    auto* model = new QStandardItemModel(kMessages, 6, &table);
    for (int r = 0; r < kMessages; ++r) {
      vaulder_object_info info;
      const uint64_t id = static_cast<uint64_t>(r + 1);
      // The same parts the list's rows read: the size cell needs the version summary.
      if (!engine.get_object_info(id,
                                  vaulder_object_info::kHeader | vaulder_object_info::kCreation |
                                      vaulder_object_info::kVersionSummary,
                                  info)) {
        continue;
      }
      const auto* header = dynamic_cast<const VaulderMessage*>(info.get_header_object().get());
      model->setData(model->index(r, 0), QString::fromStdString(header->Subject));
      model->setData(model->index(r, 2), QString::fromStdString(header->Sender));
      model->setData(model->index(r, 3), QString::fromStdString(header->GetRecipientsText()));
      model->setData(model->index(r, 4), static_cast<qlonglong>(info.get_create_time()));
      model->setData(model->index(r, 5), static_cast<qlonglong>(info.get_versions_size()));
    }
    QAbstractItemModel* old = table.model();
    table.setModel(model);
    delete old;
    table.setSortingEnabled(true);
    table.sortByColumn(by_subject ? 0 : 4, by_subject ? Qt::AscendingOrder : Qt::DescendingOrder);
    table.viewport()->repaint();
    peer += Seconds(begin);
  }
  if (view.RowCount() != kMessages) state.SkipWithError("the list lost rows");
  state.counters["vs_qtableview"] = ours > 0 ? peer / ours : 0;
  msg.Stop();
  msg.SetListView(nullptr);
}
BENCHMARK(BM_MsgList_Fill)->Arg(0)->Arg(1)->ArgName("by_subject")->Unit(benchmark::kMillisecond);

void BM_MsgSearch_Body(benchmark::State& state) {
  vaulder_app::testing::FakeMsgEngine engine;
  vaulder_app::testing::MemoryMsgFilters filters;
  FillOffice(engine, filters, true);
  platform::testing::TempDir dir;
  for (int i = 1; i <= kMessages; ++i) {
    std::ofstream(dir / ("m" + std::to_string(i) + ".txt"), std::ios::binary)
        << engine.objects[static_cast<uint64_t>(i)].metadata.Body;
  }
  vaulder_app::MsgSearchCriteria criteria;
  criteria.text_set = true;
  criteria.search_body = true;
  criteria.case_sensitive = true;
  criteria.text = "zanzibar";
  criteria.user = "carol";
  criteria.include_received = true;
  criteria.include_sent = true;
  criteria.include_marked_for_delete = true;
  const std::string command = "grep -r -l -F 'zanzibar' '" + dir.path().string() + "'";
  // The search dialog registers as a popup, as under the program's frame.
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::PopupRegistry::SetCurrent(&registry);
  double ours = 0, peer = 0;
  size_t matches = 0, grep_matches = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    uint64_t skipped = 0;
    std::vector<uint64_t> ids;
    static_cast<void>(vaulder_app::RunMsgSearchDialog(criteria, engine, skipped, nullptr, ids));
    ours += Seconds(begin);
    matches = ids.size();
    begin = std::chrono::steady_clock::now();
    FILE* grep = popen(command.c_str(), "r");
    grep_matches = 0;
    if (grep != nullptr) {
      char line[4096];
      while (std::fgets(line, sizeof(line), grep) != nullptr) ++grep_matches;
      pclose(grep);
    }
    peer += Seconds(begin);
  }
  vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  if (matches != grep_matches || matches == 0) state.SkipWithError("the search and grep disagree");
  state.counters["vs_grep"] = ours > 0 ? peer / ours : 0;
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_MsgSearch_Body)->Unit(benchmark::kMillisecond);

}  // namespace
