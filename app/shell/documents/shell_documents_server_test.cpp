// The documents area over a real engine client logged in to the in-process test server with
// the documents office (one server for the suite): the login's first fill puts every document
// in the filters and folders an oracle written here expects, switching filters refills the
// host's documents list, a document a second member creates appears, and an offline session
// converts the command masks. The rows run in order: the last one ends the online session.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/documents/command_mask.h"
#include "app/documents/doc_interface.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/shell/documents/documents_area.h"
#include "app/shell/host/host_document_list.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/documents_area_fixture.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/logged_in_engine.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/list/cipher_list_view.h"
#include "platform/profile_settings.h"
#include "testing/server/client_records.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::client_testing::eventually;
using vaulder::client_testing::loopback_settings;
using vaulder::client_testing::member;
using vaulder::test_peer::office;
using vaulder::test_server::client_document_office_facts;

// The ids run from 1 to this number. The office is created with as many objects, the oracle walks
// the same range, and the last test expects one saved mask for each, so all of them must change
// together.
constexpr uint64_t kDocuments = 10;
// Kept below the number of documents so that the cap on Recent can take effect: with 8 displayable
// documents the filter must hold 4, with only 3 it would hold 3.
constexpr int32_t kRecent = 4;
const char kUser[] = "user01";

using Ids = std::set<int64_t>;

// What the filters must hold, from the office's own facts and the server's locks.
struct Oracle {
  // Signed ids, as the list's row user data and the filter tree hand them out; the engine and the
  // mask functions take the same ids unsigned, hence the casts in the tests.
  Ids all, deleted, flagged, locked_by_me;
  std::map<std::vector<std::string>, Ids> folders;
};

// Works from the office's facts and the server's lock records alone, never through the documents
// area, so that a mistake there cannot show up on both sides of a comparison. Locks are read at
// the time of the call.
Oracle MakeOracle(office& o) {
  Oracle oracle;
  for (uint64_t id = 1; id <= kDocuments; ++id) {
    const auto facts = client_document_office_facts(id);
    const auto k = static_cast<int64_t>(id);
    // A document under the user's own backups folder still counts for its folder and for the
    // flagged filter, but is kept out of `all` and `locked_by_me`. The path must have at least one
    // folder, as front() has no meaning on an empty one.
    const bool backups = facts.folders.front() == std::string(kUser) + "'s backups";
    // A hidden document is expected in the deleted filter and in no folder, nor among all or
    // flagged. The lock check further down still applies to it.
    if (facts.hidden) {
      oracle.deleted.insert(k);
    } else {
      // Keyed by the whole path, so a document in Office, Shared, Plans is not expected among the
      // members of Office, Shared.
      oracle.folders[facts.folders].insert(k);
      if (!backups) oracle.all.insert(k);
      if (facts.flag != 0) oracle.flagged.insert(k);
    }
    std::string holder;
    int64_t time = 0;
    uint64_t token = 0;
    // The lock call comes first because it fills `holder`. Only the holder's name decides: a lock
    // the user took on another computer counts too, which is how document 4 gets in.
    if (o.object_copy(id)->get_lock_info(&holder, &time, &token) && holder == kUser && !backups) {
      oracle.locked_by_me.insert(k);
    }
  }
  return oracle;
}

// One login serves the whole suite, while each test gets its own tree, list and document interface
// over that engine. SetUp stops short of Start, which each test calls itself, because the offline
// test must first change the session state.
class DocumentsServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::LoggedInEngineOptions options;
    // The second user is the member who creates a document in a later test.
    options.office.user_count = 2;
    options.office.object_count = static_cast<int32_t>(kDocuments);
    vaulder::test_server::use_client_document_office(options.office.makers, 0);
    options.user = kUser;
    options.folder = "vaulder_documents_server_test";
    // user01 holds the lock of document 4 with a version not uploaded yet (from another
    // computer: not locked here).
    options.prepare = [](office& o) {
      uint32_t version = 0;
      o.create_version(4, kUser, 0, &version);
    };
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    // The options are moved into the login, so every setting has to be made before this line.
    login_ = new testing::LoggedInEngine(std::move(options));
    ASSERT_EQ(login_->failure(), "");
  }
  static void TearDownTestSuite() {
    delete login_;
    login_ = nullptr;
  }

 protected:
  void SetUp() override {
    central_.user = kUser;
    central_.office = login_->office().name();
    central_.root = (login_->directory() / "session").string() + "/";
    central_.options.RecentDocumentCount = kRecent;
    // A pointer to the same options object, not a copy: the recent count set above is what the
    // tree reads as well.
    tree_central_.options = &central_.options;
    tree_.resize(300, 600);
    tree_.SetCentral(&tree_central_);
    tree_.Initialize(&settings_);
    tree_.StartSession();
    docs_.SetActive(true);
  }
  // Ends the interface's work while the list, tree and engine it refers to still exist; the engine
  // lives on for the next test.
  void TearDown() override { docs_.Stop(); }

  // Returned as a set, so order and repeated ids play no part in the comparisons.
  Ids Members(uint32_t filter_id) {
    std::vector<int64_t> ids;
    tree_.GetObjIDsInFilter(filter_id, ids, false);
    return Ids(ids.begin(), ids.end());
  }
  // Identifies the rows by the document id each carries as user data. Being a set, it says nothing
  // about sort order, and a document shown twice would count once.
  Ids Rows() {
    Ids ids;
    for (int32_t row = 0; row < list_.RowCount(); ++row) {
      ids.insert(list_.List().Cells().GetRowUserData(row));
    }
    return ids;
  }
  // The tests take 0 to mean that the tree has no such folder.
  uint32_t Folder(const std::vector<std::string>& path) { return filters_.GetPathID(path); }

  static testing::LoggedInEngine* login_;
  // Static because the test framework builds a new fixture object for each test: the first test
  // stores the online masks here and the last compares the offline ones with them.
  static std::map<uint64_t, CommandMask> online_masks_;

  // Bound when the fixture object is built, so the suite's login must already exist. The members
  // below are declared in order of dependence: `docs_` refers to those before it, comes last and
  // is therefore destroyed first.
  EnginePort& engine_{login_->engine()};
  testing::RecordingDocumentsCentral central_;
  platform::InMemoryProfileSettings settings_;
  testing::DocumentsTreeCentral tree_central_;
  CHostTreeView tree_;
  HostTreeDocumentFilters filters_{tree_};
  vaulder_gui::CCipherListView view_;
  HostDocumentList list_{view_};
  // The one engine port fills three of the interface's parameters.
  CDocInterface docs_{central_, filters_, list_, engine_, engine_, engine_};
};

testing::LoggedInEngine* DocumentsServerTest::login_ = nullptr;
std::map<uint64_t, CommandMask> DocumentsServerTest::online_masks_;

TEST_F(DocumentsServerTest, TheLoginFillsEveryFilterAndFolderAsTheOracleSays) {
  const Oracle oracle = MakeOracle(login_->office());
  // The office gives every filter checked here members.
  ASSERT_FALSE(oracle.all.empty() || oracle.deleted.empty() || oracle.flagged.empty() ||
               oracle.locked_by_me.empty());
  // The filters are compared directly after this call, so the test also requires the first fill to
  // be complete when Start returns.
  ASSERT_TRUE(docs_.Start(DocStartRecord()));
  EXPECT_EQ(Members(102), oracle.all);
  EXPECT_EQ(Members(105), oracle.locked_by_me);
  EXPECT_EQ(Members(106), oracle.flagged);
  EXPECT_EQ(Members(108), oracle.deleted);
  for (const auto& [path, ids] : oracle.folders) {
    SCOPED_TRACE(path.back());
    const uint32_t folder = Folder(path);
    ASSERT_NE(folder, 0u);
    EXPECT_EQ(Members(folder), ids);
  }
  // Recent: the newest displayable documents, at most the option's count; the list shows it.
  const Ids recent = Members(101);
  EXPECT_EQ(recent.size(), std::min<size_t>(kRecent, oracle.all.size()));
  // std::includes needs both ranges sorted, which sets guarantee. This proves that Recent holds
  // displayable documents only, not that they are the newest ones.
  EXPECT_TRUE(std::includes(oracle.all.begin(), oracle.all.end(), recent.begin(), recent.end()));
  EXPECT_EQ(docs_.GetCurrentFilter(), 101u);
  EXPECT_EQ(Rows(), recent);
  for (int64_t id = 1; id <= static_cast<int64_t>(kDocuments); ++id) {
    ASSERT_TRUE(docs_.HasCommandMask(static_cast<uint64_t>(id))) << id;
    // Saved for the offline test, for hidden and backup documents as well.
    online_masks_[static_cast<uint64_t>(id)] = docs_.GetCommandMask(static_cast<uint64_t>(id));
  }
  // Every document is known to the engine with this header: the rows name them.
  const int32_t row = list_.List().Cells().FindRowByUserData(*recent.begin());
  ASSERT_GE(row, 0);
  EXPECT_EQ(list_.List().Cells().GetItemText(row, HostDocumentList::kName),
            client_document_office_facts(static_cast<uint64_t>(*recent.begin())).name);
  EXPECT_EQ(list_.List().Cells().GetItemText(row, HostDocumentList::kType), "TXT File");
}

TEST_F(DocumentsServerTest, SwitchingFiltersRefillsTheList) {
  const Oracle oracle = MakeOracle(login_->office());
  ASSERT_TRUE(docs_.Start(DocStartRecord()));
  const std::vector<std::string> plans = {"Office", "Shared", "Plans"};
  struct Row {
    uint32_t filter;
    Ids expected;
  };
  // Built after Start because the folder's id is looked up in the filled tree. A missing Plans
  // folder in the oracle makes at() throw instead of comparing with an empty set.
  const std::vector<Row> rows = {{102, oracle.all},
                                 {106, oracle.flagged},
                                 {108, oracle.deleted},
                                 {Folder(plans), oracle.folders.at(plans)},
                                 {105, oracle.locked_by_me}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.filter);
    docs_.SetFilter(row.filter, true, docs_.GetCurrentFilter());
    EXPECT_EQ(docs_.GetCurrentFilter(), row.filter);
    EXPECT_EQ(Rows(), row.expected);
    const size_t count = row.expected.size();
    // Only a count of one takes the singular: 1 gives "1 document", while 0 and 3 give "0
    // documents" and "3 documents".
    EXPECT_EQ(central_.status_text,
              count == 1 ? "1 document" : std::to_string(count) + " documents");
  }
  // A selection shows its count.
  docs_.SetFilter(102, true, docs_.GetCurrentFilter());
  list_.SelectAllRows();
  docs_.ShowDocumentCount();
  EXPECT_EQ(central_.status_text, std::to_string(oracle.all.size()) + " selected");
  EXPECT_EQ(list_.GetSelectedIds().size(), oracle.all.size());
}

TEST_F(DocumentsServerTest, ADocumentASecondMemberCreatesAppears) {
  ASSERT_TRUE(docs_.Start(DocStartRecord()));
  // All documents rather than Recent, whose cap of 4 could keep the row count from growing by one.
  docs_.SetFilter(102, true, docs_.GetCurrentFilter());
  const size_t shown = Rows().size();

  const std::string other = login_->office().user_name(1);
  // The second client gets a directory of its own, so the two members share no local data.
  member second(login_->directory().string() + "_second");
  vaulder_client_callbacks callbacks = vaulder::client_testing::test_callbacks(&second.recorder);
  vaulder::test_server::use_client_records(callbacks);
  second.client->set_callbacks(callbacks);
  ASSERT_TRUE(second.client->open(
      loopback_settings(login_->server()->port(), second.directory.string(), other,
                        login_->office().name(), login_->office().passphrase(other))));
  ASSERT_TRUE(second.client->start_online());
  ASSERT_TRUE(second.recorder.wait_for(vaulder::kEventSynchronisationSummary));
  second.client->release_blocked_notifications();

  auto entries = std::make_shared<std::vector<vaulder_client_create_object_parameters>>(1);
  auto& entry = entries->front();
  entry.object_type = kDocumentObject;
  std::unique_ptr<vaulder_user_info> users;
  ASSERT_TRUE(second.client->get_user_info(users));
  entry.last_known_user_timestamp = users->get_newest_timestamp();
  auto header = vaulder::test_server::client_records_header("from the second member");
  header->SetPathFolders({"Office", "Shared"});
  // The unique id is computed from the header, so this must follow the setting of its folders and
  // precede the move below, which leaves `header` null.
  callbacks.unique_id(kDocumentObject, *header, entry.unique_id);
  entry.header = std::move(header);
  entry.metadata = vaulder::test_server::client_records_metadata("from the second member");
  entry.share_list.set_permissions(other, vaulder_object_share_list::kManager);
  // Gives the first member a share in the document; the access level column checked at the end
  // must show this permission.
  entry.share_list.set_permissions(kUser, vaulder_object_share_list::kReader);
  // Taken before the request is queued, so that events from earlier tests are skipped and a quick
  // reply is not missed.
  const size_t mark = login_->recorder().events().size();
  int32_t request = 0;
  ASSERT_TRUE(second.client->enqueue_request_create_objects(entries, request));

  // The first member's engine reports the new object; the central interface hands its ids to
  // the area's refresh.
  std::vector<uint64_t> created;
  // Each try scans again from the mark over a fresh copy of the events. An event whose record
  // cannot be popped is passed over, and waiting ends once at least one id has been collected.
  ASSERT_TRUE(eventually([&] {
    const std::vector<vaulder::engine_event> events = login_->recorder().events();
    for (size_t i = mark; i < events.size(); ++i) {
      if (events[i].code != vaulder::kEventObjectsCreated) continue;
      std::unique_ptr<vaulder_client_notification_data> record;
      if (!login_->engine().pop_notification_data(events[i].data_id, record)) continue;
      for (const int64_t id : record->ids) created.push_back(static_cast<uint64_t>(id));
    }
    return !created.empty();
  }));
  docs_.RefreshDocuments(created, false);
  const auto id = static_cast<int64_t>(created.front());
  EXPECT_EQ(Rows().size(), shown + 1);
  EXPECT_TRUE(Members(102).count(id));
  EXPECT_TRUE(Members(Folder({"Office", "Shared"})).count(id));
  const int32_t row = list_.List().Cells().FindRowByUserData(id);
  ASSERT_GE(row, 0);
  EXPECT_EQ(list_.List().Cells().GetItemText(row, HostDocumentList::kName),
            "from the second member.txt");
  EXPECT_EQ(list_.List().Cells().GetItemText(row, HostDocumentList::kAccessLevel), "Reader");
}

// Last: the online session ends here.
TEST_F(DocumentsServerTest, AnOfflineSessionConvertsTheMasks) {
  // Tests run in the order they are declared. Run alone, this one stops here because no online
  // masks were saved.
  ASSERT_EQ(online_masks_.size(), kDocuments) << "the first row fills them";
  EnginePort& engine = login_->engine();
  engine.stop_online();
  // The engine must have reached the closed state before it can be opened again below.
  ASSERT_TRUE(eventually([&] { return engine.get_state() == kEngineClosed; }));
  // The same user's local database, opened again for an offline session.
  const ObfuscatedString passphrase = login_->office().passphrase(kUser);
  EngineConnectionSettings settings;
  settings.server_host = "127.0.0.1";
  settings.server_port = login_->server()->port();
  settings.data_directory = (login_->directory() / "engine").string();
  settings.user_name = kUser;
  settings.office_name = login_->office().name();
  // Only the address is stored, so `passphrase` has to live until open has returned.
  settings.password = &passphrase;
  EngineOpenFailure failure;
  ASSERT_TRUE(engine.open(settings, &failure)) << failure.reason;
  ASSERT_TRUE(engine.start_offline());
  ASSERT_TRUE(engine.is_offline_session());
  // Set before Start, so that the masks are computed for an offline session.
  central_.state = kDocOffline;
  ASSERT_TRUE(docs_.Start(DocStartRecord()));
  // None of the office's locks was taken through this client: every edit bit goes, with the
  // bits of the commands that need the server; the bits computed from "online" (automatic
  // notification on and off, copy) are off, and Flag stays only for a flagged document.
  constexpr uint64_t kOfflineCleared = (1ull << 2) | (1ull << 16) | (1ull << 10) | (1ull << 14) |
                                       (1ull << 21) | (1ull << 22) | (1ull << 23) | (1ull << 24) |
                                       (1ull << 27) | (1ull << 28) | (1ull << 29);
  constexpr uint64_t kOnlineOnly = (1ull << 19) | (1ull << 20) | (1ull << 30);
  constexpr uint64_t kFlag = 1ull << 26;
  for (const auto& [id, online] : online_masks_) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(docs_.HasCommandMask(id));
    const uint64_t offline = docs_.GetCommandMask(id);
    EXPECT_EQ(offline & kOfflineCleared, 0u);
    const uint64_t flagged = client_document_office_facts(id).flag != 0 ? kFlag : 0;
    // An online mask with bits 2, 5, 19 and 26 must become bits 5 and 26 for a flagged document
    // and bit 5 alone for another. Flag is taken from the online mask, so going offline may keep
    // that bit but never add it.
    EXPECT_EQ(offline, (online & ~(kOfflineCleared | kOnlineOnly | kFlag)) | (online & flagged));
  }
  // Offline, Select All still runs and Check Out does not.
  docs_.SetFilter(102, true, docs_.GetCurrentFilter());
  // With rows selected, Check Out cannot be refused merely for want of a selection.
  list_.SelectAllRows();
  EXPECT_TRUE(docs_.IsCommandEnabled(56));
  EXPECT_FALSE(docs_.IsCommandEnabled(45));
  engine.stop_offline();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
