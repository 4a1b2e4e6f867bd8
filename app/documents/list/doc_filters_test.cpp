// Document filters and the list: every fixed filter's members after a first fill against an
// oracle written here from the documents' facts (the backups folder, deleted marks, unread,
// locks, transfers, Recent with its ties), the Unread filter keeping a document read while it
// is shown, Recent with N = 1, the rows, and the session's start from a stored or a new state
// with its cache used only when nothing changed since it was made, and large fills in slices
// with the event loop running between them (into the program's list view as well).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

#include "app/documents/list/doc_list_view.h"
#include "app/documents/list/doc_summary_reads.h"
#include "app/testing/documents_area_fixture.h"
#include "engine/base/lower_case.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/qt_platform/application_profile.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::test_support::log_capture;

DocFacts Doc(uint64_t id, const std::function<void(DocFacts&)>& change = nullptr) {
  DocFacts facts;
  facts.id = id;
  facts.timestamp = static_cast<int64_t>(id);
  if (change) change(facts);
  return facts;
}

// The rules, written from the filters' table rather than from the code under test.
struct Oracle {
  std::string user = "u";
  bool backups(const DocFacts& f) const {
    return vaulder::lower_case(f.folders.front()) == vaulder::lower_case(user + "'s backups");
  }
  bool unread(const DocFacts& f) const {
    return (f.version_creator != user &&
            static_cast<int32_t>(f.last_complete_version) > f.last_read_version) ||
           (f.share_list_modifier != user && f.share_list_timestamp > 0);
  }
  bool member(uint32_t filter, const DocFacts& f) const {
    switch (filter) {
      case 102:
        return !f.hidden && !backups(f);
      case 104:
        return !f.hidden && f.tasks_status == 2;
      case 105:
        return !backups(f) && f.lock_holder == user;
      case 106:
        return !f.hidden && f.flag != 0;
      case 107:
      case 111:
        return !f.hidden && unread(f);
      case 108:
        return f.hidden;
      case 109:
        return !f.hidden && !backups(f) && f.unsynchronized;
      case 110:
        return !f.hidden && !backups(f) && (f.synchronizing || f.uploading);
      default:
        return false;
    }
  }
  // The n newest candidates, newest first, equal times in the order met (ascending id here).
  std::vector<int64_t> recent(const std::vector<DocFacts>& docs, size_t n) const {
    std::vector<DocFacts> candidates;
    for (const DocFacts& f : docs) {
      if (!f.hidden && !backups(f)) candidates.push_back(f);
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const DocFacts& a, const DocFacts& b) { return a.timestamp > b.timestamp; });
    std::vector<int64_t> ids;
    for (size_t i = 0; i < candidates.size() && i < n; ++i) {
      ids.push_back(static_cast<int64_t>(candidates[i].id));
    }
    return ids;
  }
};

class DocFiltersTest : public ::testing::Test, public DocumentsAreaFixture {
 protected:
  std::vector<int64_t> Sorted(std::vector<int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

// Every combination of the facts the rules read, some in the backups folder.
std::vector<DocFacts> Office() {
  std::vector<DocFacts> docs;
  for (uint64_t bits = 0; bits < 512; ++bits) {
    docs.push_back(Doc(bits + 1, [bits](DocFacts& f) {
      f.timestamp = static_cast<int64_t>(bits % 37);  // many ties
      if (bits & 1) f.folders = {"U's Backups", "job"};
      f.hidden = (bits & 2) != 0;
      f.tasks_status = (bits & 4) ? 2 : 1;
      if (bits & 8) {
        f.locked = true;
        f.lock_holder = (bits & 16) ? "u" : "other";
        f.locked_locally = (bits & 16) != 0;
        f.locked_remotely = (bits & 16) == 0;
      }
      f.flag = (bits & 32) ? 4 : 0;
      if (bits & 64) {
        f.version_creator = "other";
        f.last_complete_version = 2;
      }
      f.unsynchronized = (bits & 128) != 0;
      f.uploading = (bits & 256) != 0 && (bits & 128) == 0;
      f.synchronizing = (bits & 256) != 0 && (bits & 128) != 0;
    }));
  }
  return docs;
}

TEST_F(DocFiltersTest, FirstFillPutsEveryDocumentWhereTheOracleSays) {
  const std::vector<DocFacts> office = Office();
  for (const DocFacts& f : office) engine.Put(f);
  central.options.RecentDocumentCount = 25;
  ASSERT_TRUE(StartActive());
  const Oracle oracle;
  for (const uint32_t filter : {102u, 104u, 105u, 106u, 107u, 108u, 109u, 110u, 111u}) {
    std::vector<int64_t> expected;
    for (const DocFacts& f : office) {
      if (oracle.member(filter, f)) expected.push_back(static_cast<int64_t>(f.id));
    }
    EXPECT_EQ(Sorted(Members(filter)), expected) << filter;
  }
  const std::vector<int64_t> recent = oracle.recent(office, 25);
  EXPECT_EQ(Sorted(Members(101)), Sorted(recent));
  EXPECT_EQ(docs.GetRecentThreshold(), office[static_cast<size_t>(recent.back() - 1)].timestamp);
  EXPECT_TRUE(Members(103).empty());
  // Folders: a document in the backups folder still appears in its folder.
  std::vector<int64_t> job;
  tree.GetObjIDsInPath(QStringList{"U's Backups", "job"}, job, false);
  std::vector<int64_t> expected_job;
  for (const DocFacts& f : office) {
    if (oracle.backups(f) && !f.hidden) expected_job.push_back(static_cast<int64_t>(f.id));
  }
  EXPECT_EQ(Sorted(job), expected_job);
  // The list shows Recent.
  EXPECT_EQ(Sorted(list.Ids()), Sorted(oracle.recent(office, 25)));
}

TEST_F(DocFiltersTest, RecentTiesKeepTheFirstMetAndNOfOneKeepsTheNewest) {
  for (uint64_t id = 1; id <= 3; ++id) engine.Put(Doc(id, [](DocFacts& f) { f.timestamp = 5; }));
  central.options.RecentDocumentCount = 2;
  ASSERT_TRUE(StartActive());
  EXPECT_EQ(Sorted(Members(101)), (std::vector<int64_t>{1, 2}));
  docs.Stop();

  DocumentsAreaFixture fresh;
  for (uint64_t id = 1; id <= 3; ++id) fresh.engine.Put(Doc(id));
  fresh.central.options.RecentDocumentCount = 1;
  ASSERT_TRUE(fresh.StartActive());
  EXPECT_EQ(fresh.Members(101), (std::vector<int64_t>{3}));
  EXPECT_EQ(fresh.docs.GetRecentThreshold(), 3);
  fresh.docs.RefreshDocument(2, false);
  EXPECT_EQ(fresh.Members(101), (std::vector<int64_t>{3}));
  fresh.engine.Put(Doc(4));
  fresh.docs.RefreshDocument(4, false);
  EXPECT_EQ(Sorted(fresh.Members(101)), (std::vector<int64_t>{3, 4}));
}

TEST_F(DocFiltersTest, UnreadKeepsADocumentReadWhileShown) {
  engine.Put(Doc(1, [](DocFacts& f) {
    f.version_creator = "other";
    f.last_complete_version = 2;
  }));
  ASSERT_TRUE(StartActive());
  docs.SetFilter(107, true, 101);
  EXPECT_EQ(list.Ids(), (std::vector<int64_t>{1}));
  engine.objects[1].last_read_version = 2;  // read now
  docs.RefreshDocument(1, false);
  EXPECT_EQ(Members(107), (std::vector<int64_t>{1}));
  EXPECT_TRUE(Members(111).empty());
  EXPECT_EQ(list.Ids(), (std::vector<int64_t>{1}));
  docs.SetFilter(102, true, 107);
  EXPECT_TRUE(Members(107).empty());
}

TEST_F(DocFiltersTest, HiddenFilterShowsRecentAndRefills) {
  engine.Put(Doc(1));
  ASSERT_TRUE(StartActive());
  central.options.HiddenFilters = {104};
  list.Clear();
  docs.SetFilter(104, false, 101);
  EXPECT_EQ(docs.GetCurrentFilter(), 101u);
  EXPECT_EQ(list.Ids(), (std::vector<int64_t>{1}));
}

TEST_F(DocFiltersTest, RowsCarryTheDocumentsValues) {
  engine.Put(Doc(1, [](DocFacts& f) {
    f.permissions = 0x1F3;
    f.uploading = true;
    f.upload_value = 0.5;
  }));
  engine.Put(Doc(2, [](DocFacts& f) { f.permissions = 0x1F7; }));  // not a named level
  log_capture log;
  ASSERT_TRUE(StartActive());
  const DocumentRow* author = list.Find(1);
  ASSERT_NE(author, nullptr);
  EXPECT_EQ(author->access, "Author");
  EXPECT_EQ(author->name, "a.doc");
  EXPECT_EQ(author->upload_progress[0], -1.0);
  EXPECT_EQ(author->upload_progress[1], 0.5);
  ASSERT_NE(list.Find(2), nullptr);
  EXPECT_EQ(list.Find(2)->access, "Author");
  EXPECT_TRUE(log_capture::wait_for("returned illegal permission value 503"));
  const double progress = 0.25;
  docs.RefreshDocument(1, false, &progress);
  EXPECT_EQ(list.Find(1)->upload_progress[0], 0.25);
  EXPECT_EQ(list.Find(1)->upload_progress[1], 0.5);
  EXPECT_EQ(CDocInterface::AccessText(3), "Reader");
  EXPECT_EQ(CDocInterface::AccessText(0xFFF), "Manager");
  EXPECT_EQ(CDocInterface::AccessText(0), "");
}

// A fill longer than a slice lets the event loop run between its slices: an engine event
// refreshing a row already shown is handled at once, and the fill keeps that row as refreshed;
// the session's end between two slices stops the fill and leaves the list empty.
TEST_F(DocFiltersTest, LargeFillKeepsTheWindowAnsweringAndTakesRowsRefreshedMeanwhile) {
  const uint64_t count = 300;
  for (uint64_t id = 1; id <= count; ++id) engine.Put(Doc(id));
  ASSERT_TRUE(StartActive());
  const int64_t first = Members(102).front();
  uint64_t reads = 0;
  // Each read takes a little time, so that the fill spans several slices.
  engine.on_read = [&](uint64_t) {
    ++reads;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  };
  uint64_t reads_at_refresh = 0;
  QTimer::singleShot(0, [&] {
    reads_at_refresh = reads;
    engine.objects[static_cast<uint64_t>(first)].name = "renamed.doc";
    docs.RefreshDocument(static_cast<uint64_t>(first), false);
  });
  docs.SetFilter(102, true, 101);
  EXPECT_GT(reads_at_refresh, 0u);
  EXPECT_LT(reads_at_refresh, count);
  EXPECT_EQ(list.RowCount(), static_cast<int>(count));
  ASSERT_NE(list.Find(first), nullptr);
  EXPECT_EQ(list.Find(first)->name, "renamed.doc");

  QTimer::singleShot(0, [&] { docs.Stop(); });
  docs.SetActive(true);
  docs.DisplayCurrentFilter();
  engine.on_read = nullptr;
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_FALSE(docs.IsStarted());
}

// The program's list view filled in slices, as a person sees it once the fill is done.
// The application profile the list view reads when it is made.
struct InstalledProfile {
  InstalledProfile() { vaulder_gui::SetApplicationProfile(&settings); }
  ~InstalledProfile() { vaulder_gui::SetApplicationProfile(nullptr); }
  platform::InMemoryProfileSettings settings;
};

class DocListFillTest : public ::testing::Test {
 protected:
  DocListFillTest() {
    tree_central_.options = &central_.options;
    tree_.SetCentral(&tree_central_);
    tree_.Initialize(&settings_);
    tree_.StartSession();
    view_.Initialize(DocListActions());
    view_.resize(900, 400);
    view_.show();
  }
  // The list's ids from top to bottom.
  std::vector<int64_t> Shown() {
    std::vector<int64_t> ids;
    const vaulder_gui::CipherListModel& cells = view_.List()->Cells();
    for (int32_t row = 0; row < cells.RowCount(); ++row) ids.push_back(cells.GetRowUserData(row));
    return ids;
  }
  // The ids of `wanted` documents in name order, the list's order here.
  std::vector<int64_t> ByName(const std::function<bool(const DocFacts&)>& wanted) {
    std::vector<const DocFacts*> docs;
    for (const auto& [id, facts] : engine_.objects) {
      if (wanted(facts)) docs.push_back(&facts);
    }
    std::sort(docs.begin(), docs.end(),
              [](const DocFacts* a, const DocFacts* b) { return a->name < b->name; });
    std::vector<int64_t> ids;
    for (const DocFacts* facts : docs) ids.push_back(static_cast<int64_t>(facts->id));
    return ids;
  }

  InstalledProfile profile_;
  RecordingDocumentsPort engine_;
  RecordingDocumentsCentral central_;
  platform::InMemoryProfileSettings settings_;
  DocumentsTreeCentral tree_central_;
  CHostTreeView tree_;
  HostTreeDocumentFilters filters_{tree_};
  CDocListView view_;
  CDocInterface docs_{central_, filters_, view_, engine_, engine_, engine_};
};

TEST_F(DocListFillTest, AFillInSlicesShowsEveryRowOnceInOrderAndASwitchMeanwhileWins) {
  // Names in another order than the ids; every seventh document flagged.
  constexpr uint64_t kCount = 400;
  for (uint64_t id = 1; id <= kCount; ++id) {
    DocFacts facts = Doc(id);
    char name[32];
    std::snprintf(name, sizeof name, "doc %04u.txt", static_cast<unsigned>((id * 37) % kCount));
    facts.name = name;
    facts.flag = id % 7 == 0 ? 2 : 0;
    engine_.Put(facts);
  }
  docs_.SetActive(true);
  ASSERT_TRUE(docs_.Start(DocStartRecord()));
  engine_.on_read = [](uint64_t) { std::this_thread::sleep_for(std::chrono::microseconds(400)); };
  int turns = 0;
  QTimer ticks;
  ticks.setInterval(0);
  QObject::connect(&ticks, &QTimer::timeout, [&] { ++turns; });
  ticks.start();
  docs_.SetFilter(kFilterAllDocuments, true, kFilterRecentDocuments);
  ticks.stop();
  EXPECT_GE(turns, 3);  // the window's event loop ran while the list filled
  EXPECT_EQ(Shown(), ByName([](const DocFacts&) { return true; }));

  // Flagged chosen while All Documents is still filling: the list ends with Flagged alone.
  bool switched = false;
  QTimer::singleShot(0, [&] {
    switched = true;
    docs_.SetFilter(kFilterFlaggedDocuments, true, kFilterAllDocuments);
  });
  docs_.SetFilter(kFilterAllDocuments, true, kFilterFlaggedDocuments);
  EXPECT_TRUE(switched);
  EXPECT_EQ(docs_.GetCurrentFilter(), static_cast<uint32_t>(kFilterFlaggedDocuments));
  const std::vector<int64_t> flagged = ByName([](const DocFacts& f) { return f.flag != 0; });
  EXPECT_EQ(Shown(), flagged);
  EXPECT_EQ(view_.RowCount(), static_cast<int>(flagged.size()));
  engine_.on_read = nullptr;
}

TEST_F(DocFiltersTest, DeletedDocumentLeavesEveryFilterAndItsRow) {
  engine.Put(Doc(1));
  engine.Put(Doc(2));
  ASSERT_TRUE(StartActive());
  engine.Remove(2);
  docs.RefreshDocument(2, false);
  EXPECT_EQ(Members(102), (std::vector<int64_t>{1}));
  EXPECT_EQ(list.Find(2), nullptr);
}

TEST_F(DocFiltersTest, StartTakesTheStoredFilterAndNullKeyStartsEmpty) {
  const std::pair<int32_t, uint32_t> filters[] = {{105, 105}, {112, 101}, {1099, 101}, {101, 101}};
  for (const auto& [stored, current] : filters) {
    DocumentsAreaFixture f;
    f.central.stored_state = std::make_unique<CDocState>();
    f.central.stored_state->SetCurrentFilter(stored);
    ASSERT_TRUE(f.docs.Start(DocStartRecord()));
    EXPECT_EQ(f.docs.GetCurrentFilter(), current) << stored;
    EXPECT_EQ(f.central.retrievals, 1);
    EXPECT_EQ(f.engine.stores, 1);  // the read state stored at once
  }
  DocumentsAreaFixture null_key;
  null_key.engine.null_key = true;
  ASSERT_TRUE(null_key.docs.Start(DocStartRecord()));
  EXPECT_EQ(null_key.central.retrievals, 0);
  EXPECT_EQ(null_key.engine.stores, 0);

  DocumentsAreaFixture killed;
  killed.central.retrieval = StateRetrieval::kKilled;
  EXPECT_FALSE(killed.docs.Start(DocStartRecord()));
  EXPECT_FALSE(killed.docs.HasStateObject());
}

TEST_F(DocFiltersTest, StopWipesQueuedFilesAndForgetsTheSession) {
  engine.Put(Doc(1));
  ASSERT_TRUE(StartActive());
  docs.AddFileToSecureDelete("/data/u - o/work/a.doc");
  docs.Stop();
  EXPECT_EQ(central.deleted, (std::vector<std::string>{"/data/u - o/work/a.doc"}));
  EXPECT_FALSE(docs.HasStateObject());
  EXPECT_FALSE(docs.IsStarted());
  EXPECT_FALSE(docs.IsActive());
  EXPECT_TRUE(docs.CommandMasks().empty());
  EXPECT_TRUE(list.rows.empty());
}

// The cache of the last session: used only when the two timestamps match, and then only the
// documents the synchronisation changed are read.
TEST_F(DocFiltersTest, CachedFiltersServeTheNextStartWhenNothingChanged) {
  auto state = std::make_unique<CDocState>();
  auto cache = std::make_unique<CDocState::CachedFilters>();
  cache->session_identity[0] = 70;
  cache->session_identity[1] = 80;
  cache->folder_paths = {{"Users", "u's documents"}, {"Gone"}};
  cache->folder_path_ids = {1234, 999999};
  cache->filters = {{101, {1, 2}}, {102, {1, 2}}, {999999, {2}}, {999998, {1}}};
  state->SetCachedFilters(std::move(cache));
  state->GetCachedCommandMasks().ids = {1, 2};
  state->GetCachedCommandMasks().masks = {0xFF, 0xF0};
  state->SetCachedFiltersValid(true);
  const std::vector<uint8_t> stored = StoredDocStateBytes(*state);
  const auto read_back = [&stored] { return ReadStoredDocState(stored); };

  for (uint64_t id = 1; id <= 3; ++id) engine.Put(Doc(id));
  DocStartRecord start;
  start.last_object_timestamp = 70;
  start.last_private_data_timestamp = 80;
  start.changed_ids = {3};
  central.stored_state = read_back();
  log_capture log;
  ASSERT_TRUE(StartActive(start));
  std::set<uint64_t> read_ids;
  for (const auto& [id, mask] : engine.reads) {
    if (mask == kPartsFirstFill) read_ids.insert(id);
  }
  EXPECT_EQ(read_ids, (std::set<uint64_t>{3}));
  EXPECT_EQ(Sorted(Members(102)), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(docs.GetCommandMask(2), 0xF0u);
  EXPECT_TRUE(log_capture::wait_for(
      "CDocInterface::DoInitialFilterAndDisplaySequence - filter does not exist: 999998"));
  // The folder made again under another id receives its cached ids there.
  std::vector<int64_t> gone;
  tree.GetObjIDsInPath(QStringList{"Gone"}, gone, false);
  EXPECT_EQ(gone, (std::vector<int64_t>{2}));

  // Another timestamp: every document is read again.
  DocumentsAreaFixture changed;
  for (uint64_t id = 1; id <= 3; ++id) changed.engine.Put(Doc(id));
  changed.central.stored_state = read_back();
  start.last_private_data_timestamp = 81;
  ASSERT_TRUE(changed.StartActive(start));
  read_ids.clear();
  for (const auto& [id, mask] : changed.engine.reads) {
    if (mask == kPartsFirstFill) read_ids.insert(id);
  }
  EXPECT_EQ(read_ids, (std::set<uint64_t>{1, 2, 3}));
  EXPECT_NE(changed.docs.GetCommandMask(2), 0xF0u);
}

TEST_F(DocFiltersTest, DefaultCommandFollowsTheDoubleClickOption) {
  engine.Put(Doc(1));
  engine.Put(Doc(2, [](DocFacts& f) { f.author_bits = false; }));
  ASSERT_TRUE(StartActive());
  const struct {
    int32_t option;
    int64_t selected;
    int32_t answer;
    int32_t expected;
  } cases[] = {
      {0, 1, -1, 23}, {0, 2, -1, 30}, {1, 1, -1, 30}, {2, 1, 0, 23},
      {2, 1, 1, 30},  {2, 1, -1, -1}, {7, 1, 0, 23},  // an unknown option asks
  };
  for (const auto& c : cases) {
    central.options.DocumentDoubleClickAction = c.option;
    central.double_click_answer = c.answer;
    list.selected = {c.selected};
    EXPECT_EQ(docs.GetDefaultCommand(true), c.expected) << c.option << " " << c.selected;
  }
  central.options.DocumentDoubleClickAction = 2;
  const int asked = central.double_click_questions;
  EXPECT_EQ(docs.GetDefaultCommand(false), -1);
  EXPECT_EQ(central.double_click_questions, asked);
  central.remember_answer = true;
  central.double_click_answer = 1;
  EXPECT_EQ(docs.GetDefaultCommand(true), 30);
  EXPECT_EQ(central.options.DocumentDoubleClickAction, 1);
  list.selected.clear();
  EXPECT_EQ(docs.GetDefaultCommand(true), -1);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
