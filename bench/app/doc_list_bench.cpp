// The documents area's state and first fill at office size.
//
// BM_DocState_Store: storing the document list state with 1,000 work entries and a file
// iterator over 100,000 files (its compressed list made once, as after the iterator's first
// store), against zlib's compress of the same serialized bytes. Counter vs_zlib: zlib's time
// divided by ours.
//
// BM_DocList_FirstFill/full and /cached: the first fill of 10,000 documents into the filters
// (the real filter tree) and the list, from every document or from the last session's cache
// with 100 changed documents, against reading the summaries the full path reads through
// get_object_info alone (the fake engine that both use). Counter vs_engine_read: the reads'
// time divided by ours.
//
// BM_DocList_SwitchAll: switching from Recent to All over 10,000 documents, which reads every
// row's summary and fills and sorts the host's documents list, against the same reads filling
// a plain QStandardItemModel with the same cells under a QSortFilterProxyModel sorted by name
// in a QTableView. Counter vs_qtableview: the peer's time divided by ours.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/shell/host/host_document_list.h"
#include "app/testing/documents_area_fixture.h"
#include "engine/records/object_info.h"
#include "engine/serialization/serializer.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/list/cipher_list_view.h"
#include "listed_documents_area.h"

namespace {

using vaulder_app::testing::DocFacts;
using vaulder_app::testing::DocumentsAreaFixture;

std::vector<uint8_t> Serialize(CDocState& state) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(state);
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.used_size());
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_DocState_Store(benchmark::State& state) {
  CDocState doc_state;
  for (uint64_t id = 1; id <= 1000; ++id) {
    doc_state.SetWorkInfo(id, 3, id % 2 == 0,
                          "/home/user/Vaulder Data/user - office/work/Users/user's documents/"
                          "Project " +
                              std::to_string(id % 40) + "/Document " + std::to_string(id) + ".doc",
                          std::vector<uint32_t>{0, static_cast<uint32_t>(id), 0x12345678});
  }
  auto iterator = std::make_unique<VaulderFileIterator>();
  iterator->kind = kFileIteratorFolderTree;
  iterator->root_directory = "/srv/share/projects";
  iterator->target_path = "Users\\user's documents\\Imports";
  for (int i = 0; i < 100000; ++i) {
    iterator->files.push_back("/srv/share/projects/area " + std::to_string(i / 1000) + "/folder " +
                              std::to_string(i / 50) + "/file " + std::to_string(i) + ".txt");
    iterator->file_sizes.push_back(1000 + i);
  }
  doc_state.AddFileIteratorInfo(std::move(iterator), nullptr);
  const std::vector<uint8_t> bytes = Serialize(doc_state);  // makes the compressed list
  std::vector<uint8_t> compressed(compressBound(static_cast<uLong>(bytes.size())));
  double ours = 0, zlib = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Serialize(doc_state));
    ours += Seconds(start);
    start = std::chrono::steady_clock::now();
    uLongf size = static_cast<uLongf>(compressed.size());
    if (compress(compressed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())) !=
        Z_OK) {
      state.SkipWithError("compress failed");
    }
    benchmark::DoNotOptimize(compressed.data());
    zlib += Seconds(start);
  }
  state.counters["vs_zlib"] = ours > 0 ? zlib / ours : 0;
  state.counters["stored_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DocState_Store)->Unit(benchmark::kMillisecond);

constexpr uint64_t kDocuments = 10000;

void FillOffice(DocumentsAreaFixture& area) {
  for (uint64_t id = 1; id <= kDocuments; ++id) {
    DocFacts facts;
    facts.id = id;
    facts.timestamp = static_cast<int64_t>(id * 7919 % 100000);
    facts.name = "Document " + std::to_string(id) + ".doc";
    facts.folders = {"Users", "u's documents", "Project " + std::to_string(id % 50)};
    facts.flag = id % 11 == 0 ? 2 : 0;
    facts.unsynchronized = id % 13 == 0;
    if (id % 17 == 0) {
      facts.version_creator = "other";
      facts.last_complete_version = 2;
    }
    area.engine.Put(facts);
  }
  area.central.options.RecentDocumentCount = 100;
}

void BM_DocList_FirstFill(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  // The cache of a session that ends after a full fill.
  CDocState::CachedFilters cache;
  CDocState::CommandMasks masks;
  {
    DocumentsAreaFixture source;
    FillOffice(source);
    source.docs.SetActive(true);
    if (!source.docs.Start(vaulder_app::DocStartRecord())) state.SkipWithError("start failed");
    std::vector<uint32_t> filters = {101, 102, 104, 105, 106, 107, 108, 109, 111};
    for (uint64_t project = 0; project < 50; ++project) {
      std::vector<std::string> path = {"Users", "u's documents",
                                       "Project " + std::to_string(project)};
      cache.folder_paths.push_back(path);
      cache.folder_path_ids.push_back(source.filters.GetPathID(path));
      filters.push_back(cache.folder_path_ids.back());
    }
    for (const uint32_t filter : filters) {
      std::vector<int64_t> ids;
      source.tree.GetObjIDsInFilter(filter, ids, false);
      cache.filters.push_back({filter, std::vector<uint64_t>(ids.begin(), ids.end())});
    }
    for (const auto& [id, mask] : source.docs.CommandMasks()) {
      masks.ids.push_back(id);
      masks.masks.push_back(mask);
    }
  }
  vaulder_app::DocStartRecord start;
  start.last_object_timestamp = 1;
  for (uint64_t id = 1; id <= 100; ++id) start.changed_ids.push_back(id * 97);
  double ours = 0, reads = 0;
  int64_t read_count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto area = std::make_unique<DocumentsAreaFixture>();
    FillOffice(*area);
    area->docs.SetActive(true);
    state.ResumeTiming();
    auto begin = std::chrono::steady_clock::now();
    if (cached) {
      area->docs.DoInitialFilterAndDisplaySequence(&cache, &masks, &start);
    } else {
      area->docs.DoInitialFilterAndDisplaySequence(nullptr, nullptr, nullptr);
    }
    ours += Seconds(begin);
    state.PauseTiming();
    read_count = static_cast<int64_t>(area->engine.reads.size());
    begin = std::chrono::steady_clock::now();
    for (uint64_t id = 1; id <= kDocuments; ++id) {
      vaulder_object_info info;
      benchmark::DoNotOptimize(
          area->engine.get_object_info(id, vaulder_app::kPartsFirstFill, info));
    }
    reads += Seconds(begin);
    area.reset();
    state.ResumeTiming();
  }
  state.counters["vs_engine_read"] = ours > 0 ? reads / ours : 0;
  state.counters["engine_reads"] = static_cast<double>(read_count);
}
BENCHMARK(BM_DocList_FirstFill)->Arg(0)->Arg(1)->ArgName("cached")->Unit(benchmark::kMillisecond);

// The documents area over the fake office.
using ListedArea =
    bench_documents::ListedDocumentsArea<vaulder_app::testing::RecordingDocumentsPort>;

void FillOffice(ListedArea& area) {
  for (uint64_t id = 1; id <= kDocuments; ++id) {
    DocFacts facts;
    facts.id = id;
    facts.timestamp = static_cast<int64_t>(id * 7919 % 100000);
    facts.name = "Document " + std::to_string(id * 7919 % kDocuments) + ".doc";
    facts.folders = {"Users", "u's documents", "Project " + std::to_string(id % 50)};
    area.engine.Put(facts);
  }
  area.central.options.RecentDocumentCount = 100;
}

// The peer: the same summaries read, the same cells in a plain model, sorted by name.
void FillPlainTable(vaulder_app::testing::RecordingDocumentsPort& engine, QTableView& table) {
  // Filled before the proxy sees it, so that the proxy sorts once, as our list does.
  auto* model = new QStandardItemModel(0, vaulder_app::HostDocumentList::kColumnCount, &table);
  model->setRowCount(static_cast<int>(kDocuments));
  for (uint64_t id = 1; id <= kDocuments; ++id) {
    vaulder_object_info info;
    if (!engine.get_object_info(id, vaulder_app::kPartsRow, info)) continue;
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    const std::string name = header != nullptr ? header->GetLeadingString() : std::string();
    const int row = static_cast<int>(id - 1);
    using L = vaulder_app::HostDocumentList;
    model->setData(model->index(row, L::kName), QString::fromStdString(name));
    model->setData(model->index(row, L::kType),
                   QString::fromStdString(vaulder_app::HostDocumentList::TypeText(name)));
    model->setData(model->index(row, L::kLockedBy),
                   QString::fromStdString(info.get_lock_username()));
    model->setData(model->index(row, L::kTotalSize),
                   static_cast<qlonglong>(info.get_versions_size()));
    model->setData(model->index(row, L::kAccessLevel),
                   QString::fromStdString(vaulder_app::CDocInterface::AccessText(
                       info.get_current_user_permissions())));
    model->setData(model->index(row, L::kLastModified),
                   static_cast<qlonglong>(info.get_modify_time()));
    model->setData(model->index(row, L::kModifiedBy),
                   QString::fromStdString(info.get_modify_username()));
    model->setData(model->index(row, L::kStatus), QString::fromStdString(header->GetStatus()));
  }
  auto* proxy = new QSortFilterProxyModel(&table);
  proxy->setSourceModel(model);
  table.setModel(proxy);
  table.setSortingEnabled(true);
  table.sortByColumn(vaulder_app::HostDocumentList::kName, Qt::AscendingOrder);
}

void BM_DocList_SwitchAll(benchmark::State& state) {
  ListedArea area;
  FillOffice(area);
  area.docs.SetActive(true);
  if (!area.docs.Start(vaulder_app::DocStartRecord())) state.SkipWithError("start failed");
  double ours = 0, peer = 0;
  int rows = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    area.docs.SetFilter(102, true, 101);
    ours += Seconds(begin);
    state.PauseTiming();
    rows = area.list.RowCount();
    area.docs.SetFilter(101, true, 102);
    state.ResumeTiming();
    begin = std::chrono::steady_clock::now();
    {
      QTableView table;
      FillPlainTable(area.engine, table);
      benchmark::DoNotOptimize(table.model()->rowCount());
      peer += Seconds(begin);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["vs_qtableview"] = ours > 0 ? peer / ours : 0;
  state.counters["rows"] = rows;
}
BENCHMARK(BM_DocList_SwitchAll)->Unit(benchmark::kMillisecond);

}  // namespace
