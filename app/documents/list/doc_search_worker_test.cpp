// The document search: the worker over a source of hand-made summaries (content, sizes, the
// dialog's showing and stopping), and as one table over the documents office on the
// in-process test server, against an oracle of the office's own facts; there too a check-in
// that starts while the search reads a document's content.
#include "app/documents/list/doc_search_worker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/documents_members.h"
#include "app/testing/logged_in_engine.h"
#include "engine/base/test_time_zone.h"
#include "engine/messages/chunk_messages.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/share_list.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "gui_components/popups/popup_registry.h"
#include "testing/server/client_records.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using Ids = std::set<uint64_t>;
using Info = vaulder_object_info;

// ---- A source of hand-made summaries ------------------------------------------------------

struct FakeDocument {
  std::string name;
  // In bytes, while the criteria's size bounds are in kilobytes.
  uint64_t size = 0;
  std::string content;
  bool content_missing = false;
  // Reaches the matcher as the summary's synchronizing flag; `find_in_content` itself does not
  // look at it.
  bool downloading = false;
};

// The worker calls these methods on its own thread, so a test fills `documents` before `start()`
// and leaves the map alone until the thread has ended.
class FakeSource final : public DocSearchSource {
 public:
  std::map<uint64_t, FakeDocument> documents;
  // Atomic because the worker's thread counts while the test's thread resets and reads it.
  std::atomic<int> content_reads{0};

  bool fetch_document_ids(std::vector<uint64_t>& out) override {
    // The map hands the ids over in ascending order, so the newest-first order the tests expect
    // comes from the worker's walk and not from this source.
    for (const auto& [id, document] : documents) out.push_back(id);
    return true;
  }
  bool get_object_info(uint64_t id, uint32_t mask, Info& out) override {
    // `at` throws for an unknown id, which cannot happen while the worker asks just for the ids
    // handed out by `fetch_document_ids`.
    const FakeDocument& d = documents.at(id);
    out.begin(mask, 1, id, 1);
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(d.name);
    header->SetPathFolders({"Office"});
    out.get_header_object() = std::move(header);
    // Metadata and private data are filled in just when the mask asks for them, so what the
    // matcher finds here follows from its own `InfoMask()`.
    if ((mask & Info::kMetadata) != 0) {
      out.get_metadata_object() = std::make_unique<VaulderDocumentMetadata>();
      out.get_header_metadata_size() = 0;
    }
    if ((mask & Info::kPrivateData) != 0) {
      out.get_private_data_object() = std::make_unique<VaulderDocumentPrivateData>();
    }
    out.get_create_time() = 1700000000;
    out.get_modify_time() = 1700000000;
    out.get_versions_size() = d.size;
    out.get_last_complete_version_id() = 1;
    out.get_is_uploading() = false;
    out.get_is_synchronizing() = d.downloading;
    return true;
  }
  bool find_in_content(uint64_t id, uint32_t, const std::vector<std::string>& terms, bool,
                       const volatile uint8_t*, const std::function<void(int32_t)>& progress,
                       std::vector<bool>& found, bool& content_missing) override {
    // Counted before the test for missing content, so a document whose content is not held counts
    // as a read too. The search for "fox" below relies on this: documents 1, 2 and 3 make three
    // reads although 3 delivers nothing.
    ++content_reads;
    const FakeDocument& d = documents.at(id);
    // Set on both paths: with a false return it tells the worker that the content is absent, as
    // opposed to a rebuild that failed for another reason.
    content_missing = d.content_missing;
    if (d.content_missing) return false;
    // Half way, in thousandths. The check is needed because calling an empty `std::function`
    // throws.
    if (progress) progress(500);
    // One entry per term, in the order of `terms`, so the caller can combine a term found here
    // with another found in the name. The case flag is ignored and the comparison is exact, which
    // is enough for the lower-case texts and contents used with this source.
    found.clear();
    for (const std::string& term : terms)
      found.push_back(d.content.find(term) != std::string::npos);
    return true;
  }
};

// Runs one search to its end without a dialog: the null receiver means nobody is told of progress,
// and the results are read after the wait. Returning a set drops the order of the walk, so a test
// that cares about the order reads `Results()` itself.
Ids RunWorker(DocSearchSource& source, const DocSearchCriteria& criteria,
              DocSearchWorker** out = nullptr) {
  DocSearchWorker worker(source, criteria, "user01", nullptr);
  worker.start();
  EXPECT_TRUE(worker.wait(QDeadlineTimer(30000)));
  if (out != nullptr) *out = nullptr;
  return Ids(worker.Results().begin(), worker.Results().end());
}

// Builds a text search over the name, the content or both. Documents marked for deletion are
// included; the server tests switch that off where their expected set leaves such documents out.
DocSearchCriteria Text(const std::string& text, bool name, bool content) {
  DocSearchCriteria c;
  c.text_on = true;
  c.text = text;
  c.in_name = name;
  c.in_content = content;
  c.include_deleted = true;
  return c;
}

TEST(DocSearchWorkerTest, ContentAndSizesOverHandMadeDocuments) {
  FakeSource source;
  source.documents[1] = {"alpha.txt", 1023, "the quick brown fox"};
  source.documents[2] = {"beta.txt", 1024, "lazy dog"};
  source.documents[3] = {"gamma.txt", 4096, "", true};                  // not held locally
  source.documents[4] = {"delta fox.txt", 2047, "quick", false, true};  // downloading

  // A term in the name and another only in the content.
  EXPECT_EQ(RunWorker(source, Text("alpha quick", true, true)), Ids{1});
  // Only '*', '?' and separators: every document.
  EXPECT_EQ(RunWorker(source, Text("* ?, ;", true, true)), (Ids{1, 2, 3, 4}));
  // The name found it: the content is not read.
  source.content_reads = 0;
  EXPECT_EQ(RunWorker(source, Text("fox", true, true)), (Ids{1, 4}));
  EXPECT_EQ(source.content_reads, 3);  // 1, 2 and 3; 4 matched by its name
  {
    // Uses its own worker because the skip counters are needed as well as the ids. Document 4 does
    // contain "quick", but it is downloading, so it neither matches nor counts as skipped;
    // document 3 makes the count of 1.
    DocSearchWorker worker(source, Text("quick", false, true), "user01", nullptr);
    worker.start();
    ASSERT_TRUE(worker.wait(QDeadlineTimer(30000)));
    EXPECT_EQ(Ids(worker.Results().begin(), worker.Results().end()), Ids{1});
    // The missing content is counted; the downloading document is not.
    EXPECT_EQ(worker.SkippedForContent(), 1);
    EXPECT_EQ(worker.SkippedByStop(), 0);
  }
  // Sizes count in whole kilobytes, rounded down: 1023 bytes is 0 KB, 1024 and 2047 are 1 KB, 4096
  // is 4 KB. So a maximum of 0 still finds document 1, and a maximum of 1 finds the 2047 bytes of
  // document 4 as well.
  const struct {
    bool minimum;
    int64_t kb;
    Ids expected;
  } sizes[] = {{true, 1, {2, 3, 4}}, {false, 0, {1}}, {false, 1, {1, 2, 4}}, {true, 4, {3}}};
  for (const auto& s : sizes) {
    DocSearchCriteria c;
    c.include_deleted = true;
    // The conditional expressions below yield the member itself and not a copy, so each assignment
    // sets either the minimum pair or the maximum pair and leaves the other bound off.
    c.size_on = true;
    (s.minimum ? c.minimum_given : c.maximum_given) = true;
    (s.minimum ? c.minimum : c.maximum) = s.kb;
    EXPECT_EQ(RunWorker(source, c), s.expected) << s.minimum << " " << s.kb;
  }
}

TEST(DocSearchWorkerTest, StoppingAfterKOfNKeepsTheMatchesSoFar) {
  FakeSource source;
  for (uint64_t id = 1; id <= 10; ++id) source.documents[id] = {"d" + std::to_string(id), 10, ""};
  DocSearchCriteria all;
  all.include_deleted = true;
  // The first, a middle and the last position. With k = 3 the ids 10, 9 and 8 are tested and
  // found, and the other seven count as skipped, including the document at which the stop came.
  for (const int64_t k : {0, 3, 9}) {
    DocSearchWorker worker(source, all, "user01", nullptr);
    // Set before `start()`, since the hook is called on the worker's thread. `Stop()` is therefore
    // called from inside the walk, which makes the position of the stop exact instead of a matter
    // of timing.
    worker.before_document = [&worker, k](int64_t index) {
      if (index == k) worker.Stop();
    };
    worker.start();
    ASSERT_TRUE(worker.wait(QDeadlineTimer(30000)));
    EXPECT_EQ(worker.SkippedByStop(), 10 - k);
    // The walk runs from the newest id down.
    Ids expected;
    // Position i of the walk holds id 10 - i; with k = 0 the expected set stays empty.
    for (int64_t i = 0; i < k; ++i) expected.insert(static_cast<uint64_t>(10 - i));
    EXPECT_EQ(Ids(worker.Results().begin(), worker.Results().end()), expected);
  }
}

// The dialog is a popup of the main window's registry, which a test installs.
class DocSearchDialogTest : public ::testing::Test {
 protected:
  // The registry must be current before a test creates its dialog, because the dialog counts as
  // one of its popups from its construction on.
  DocSearchDialogTest() { vaulder_gui::PopupRegistry::SetCurrent(&registry_); }
  // The pointer is cleared while `registry_` still exists, as members are destroyed after the
  // destructor's body has run.
  ~DocSearchDialogTest() override { vaulder_gui::PopupRegistry::SetCurrent(nullptr); }
  vaulder_gui::PopupRegistry registry_;
};

TEST_F(DocSearchDialogTest, AShortSearchShowsNoDialog) {
  FakeSource source;
  for (uint64_t id = 1; id <= 5; ++id) source.documents[id] = {"d" + std::to_string(id), 10, ""};
  DocSearchCriteria all;
  all.include_deleted = true;
  // Declared before the dialog, so it is destroyed after it: the dialog keeps a plain pointer to
  // the timer it is given.
  QTimer never;  // the second never passes
  CDocSearchDialog dialog(source, all, "user01", nullptr, &never);
  EXPECT_EQ(dialog.Run(), QDialog::Accepted);
  EXPECT_FALSE(dialog.WasShown());
  EXPECT_EQ(dialog.Worker().Results().size(), 5u);
  // The entry point builds a dialog of its own with the usual delay. The ids are compared as a
  // vector here, so this also checks that the newest comes first.
  const DocSearchOutcome outcome = RunDocSearchDialog(all, "user01", nullptr, source);
  EXPECT_TRUE(outcome.completed);
  EXPECT_EQ(outcome.ids, (std::vector<uint64_t>{5, 4, 3, 2, 1}));
}

TEST_F(DocSearchDialogTest, ALongSearchShowsItsProgressAfterTheTimerAndStops) {
  FakeSource source;
  for (uint64_t id = 1; id <= 4; ++id) source.documents[id] = {"d" + std::to_string(id), 10, ""};
  DocSearchCriteria all;
  all.include_deleted = true;
  QTimer timer;
  CDocSearchDialog dialog(source, all, "user01", nullptr, &timer);
  DocSearchWorker& worker = dialog.Worker();
  // The worker waits at the third document until it is stopped.
  worker.before_document = [&worker](int64_t index) {
    // Positions count from 0, so 2 is the third document, id 2. The wait is bounded at 20000
    // sleeps of a millisecond, so a stop that does not arrive fails the test instead of hanging
    // it.
    if (index != 2) return;
    for (int i = 0; i < 20000 && !worker.StopRequested(); ++i) QThread::msleep(1);
  };
  bool checked = false;
  // Runs once the loop inside `Run()` turns. The waits in it process events themselves, so the
  // worker's progress still reaches the dialog meanwhile.
  QTimer::singleShot(0, &dialog, [&] {
    // The figures tested are those sent for the second document: "2 of 4" with the one match made
    // before it. Document 3 has matched too by the time the hook blocks, as the two results at the
    // end show, but the blocked worker sends nothing newer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.MatchText()->text() == "1 match."; }, 10000));
    EXPECT_FALSE(dialog.isVisible());
    // An interval of 0 fires at the next turn of the loop, so the dialog appears without the test
    // waiting for a real second.
    timer.setInterval(0);
    timer.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }, 10000));
    EXPECT_TRUE(dialog.WasShown());
    EXPECT_EQ(dialog.windowTitle(), "Vaulder - Searching Documents");
    EXPECT_EQ(dialog.DocumentText()->text(), "Searching document 2 of 4:");
    // `isVisibleTo` asks about the bar's own state relative to the dialog. No content is searched
    // here, so the bar for the content rebuild stays hidden.
    EXPECT_FALSE(dialog.ContentBar()->isVisibleTo(&dialog));
    checked = true;
    QTest::mouseClick(dialog.StopButton(), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.Run(), QDialog::Rejected);
  // Without this the test could pass although the lambda had not run to its end.
  EXPECT_TRUE(checked);
  // The third document, where the worker was waiting, and the fourth: ids 2 and 1.
  EXPECT_EQ(worker.SkippedByStop(), 2);
  EXPECT_EQ(worker.Results(), (std::vector<uint64_t>{4, 3}));
}

// The end of the session closes every popup: a search under way, hidden or shown, stops its
// worker between two documents and ends as stopped, with the matches so far; one closed before
// it ran starts no worker. Only while the dialog exists does the registry count it.
TEST_F(DocSearchDialogTest, TheRegistrysCloseStopsTheWorkerAsStopDoes) {
  FakeSource source;
  for (uint64_t id = 1; id <= 4; ++id) source.documents[id] = {"d" + std::to_string(id), 10, ""};
  DocSearchCriteria all;
  all.include_deleted = true;
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    QTimer timer;
    {
      // The inner scope destroys the dialog before the registry is counted again. The timer lives
      // outside it because the dialog points to it.
      CDocSearchDialog dialog(source, all, "user01", nullptr, &timer);
      EXPECT_EQ(registry_.Count(), 1u);
      DocSearchWorker& worker = dialog.Worker();
      // Both values are written on the worker's thread and read on the GUI thread, hence atomic. A
      // `last` of -1 means that no document was begun.
      std::atomic<bool> waiting{false};
      std::atomic<int64_t> last{-1};
      worker.before_document = [&](int64_t index) {
        last = index;
        if (index != 2) return;
        // Set after the position check and before the wait, so the close below comes when the
        // worker is held at the third document, with exactly two tested.
        waiting = true;
        for (int i = 0; i < 20000 && !worker.StopRequested(); ++i) QThread::msleep(1);
      };
      QTimer::singleShot(0, &dialog, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.load(); }, 10000));
        if (shown) {
          timer.setInterval(0);
          timer.start();
          ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }, 10000));
        }
        registry_.KillAllPopups();
      });
      EXPECT_EQ(dialog.Run(), QDialog::Rejected);
      // `Finished()` is true after a stop as well: it tells that the thread came to its end, not
      // that every document was tested. `SkippedByStop()` shows the difference.
      EXPECT_TRUE(worker.Finished());
      EXPECT_TRUE(worker.StopRequested());
      EXPECT_EQ(last.load(), 2) << "no document after the close";
      EXPECT_EQ(worker.SkippedByStop(), 2);
      EXPECT_EQ(worker.Results(), (std::vector<uint64_t>{4, 3}));
      EXPECT_FALSE(dialog.isVisible());
      // Neither the worker's late end nor the timer brings it back.
      QCoreApplication::sendPostedEvents(&dialog);
      // The timer fires once more after the run has ended. Waiting until it is inactive makes sure
      // the firing has been handled before the dialog is checked for staying hidden.
      timer.start(0);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, 10000));
      EXPECT_FALSE(dialog.isVisible());
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(registry_.Count(), 0u);
  }

  // Closed before `Run()`, when there is no loop to leave and no worker to wait for. The run must
  // notice this by itself and return at once; otherwise it would start a search for a session that
  // has ended.
  CDocSearchDialog killed(source, all, "user01", nullptr);
  registry_.KillAllPopups();
  EXPECT_EQ(killed.Run(), QDialog::Rejected);
  QCoreApplication::sendPostedEvents(&killed);
  EXPECT_FALSE(killed.Worker().isRunning());
  EXPECT_FALSE(killed.Worker().Finished()) << "the worker never started";
  EXPECT_FALSE(killed.isVisible());
}

// ---- The documents office on the test server -----------------------------------------------

constexpr uint64_t kDocuments = 12;
const char kUser[] = "user01";

// One server and one logged-in engine serve the whole suite, so a change made by one test stays
// for the next. The expected sets are therefore computed from the office's records when a test
// runs, not written down as fixed ids.
class DocSearchServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::LoggedInEngineOptions options;
    options.office.user_count = 2;
    options.office.object_count = static_cast<int32_t>(kDocuments);
    vaulder::test_server::use_client_document_office(options.office.makers, 0);
    options.user = kUser;
    options.folder = "vaulder_doc_search_server_test";
    // user01 holds the lock of document 4, user02 that of document 7.
    options.prepare = [](vaulder::test_peer::office& o) {
      uint32_t version = 0;
      o.create_version(4, kUser, 0, &version);
      o.create_version(7, "user02", 0, &version);
    };
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    login_ = new testing::LoggedInEngine(std::move(options));
    // `failure()` gives the reason as text; an empty one means the log-in succeeded.
    ASSERT_EQ(login_->failure(), "");
  }
  static void TearDownTestSuite() {
    delete login_;
    login_ = nullptr;
  }

 protected:
  // The office's facts of document k, read from the office's own records.
  struct Facts {
    std::string name, holder;
    std::vector<std::string> folders;
    bool flagged = false, hidden = false;
    std::vector<std::pair<std::string, uint32_t>> members;
  };
  // The name, folders, flag and deletion mark come from the office's table of facts, but the lock
  // holder and the members from the stored record, so these two reflect locks and shares as they
  // are now.
  static Facts FactsOf(uint64_t k) {
    Facts f;
    const auto office_facts = vaulder::test_server::client_document_office_facts(k);
    f.name = office_facts.name;
    f.folders = office_facts.folders;
    f.flagged = office_facts.flag != 0;
    f.hidden = office_facts.hidden;
    const std::unique_ptr<vaulder_object> stored = login_->office().object_copy(k);
    int64_t time = 0;
    uint64_t token = 0;
    // An empty holder stands for "not locked" throughout the expected sets.
    if (!stored->get_lock_info(&f.holder, &time, &token)) f.holder.clear();
    const vaulder_object_share_list& list = stored->get_share_list();
    // `get_next_share` moves `at` on; a negative position ends the list, and an empty list starts
    // with one.
    for (int32_t at = list.get_first_share_position(); at >= 0;) {
      std::string name;
      uint32_t permissions = 0;
      list.get_next_share(&at, &name, &permissions);
      f.members.emplace_back(name, permissions);
    }
    return f;
  }
  // The expected ids for a condition. Documents marked for deletion are left out, so it suits
  // criteria without `include_deleted`; the case that includes them builds its own set of 1 to 12.
  static Ids Where(const std::function<bool(const Facts&)>& test) {
    Ids ids;
    for (uint64_t k = 1; k <= kDocuments; ++k) {
      const Facts f = FactsOf(k);
      if (!f.hidden && test(f)) ids.insert(k);
    }
    return ids;
  }
  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  static testing::LoggedInEngine* login_;
  EnginePortDocSearchSource source_{login_->engine()};
};

testing::LoggedInEngine* DocSearchServerTest::login_ = nullptr;

// The member pointer picks the single relation to test. The user may be a name in any case or one
// of four signs: "|" no user, "*" any user, "/" only the current user, "?" any other user.
DocSearchCriteria User(bool DocSearchCriteria::*relation, const std::string& user) {
  DocSearchCriteria c;
  c.user_on = true;
  c.*relation = true;
  c.user = user;
  return c;
}

TEST_F(DocSearchServerTest, EachCriterionFindsWhatTheOfficeHolds) {
  using C = DocSearchCriteria;
  // Rights are compared as a whole and not bit by bit: a member with 0xFFF does not count as one
  // with 0x1F3, though it has all of those bits.
  const auto has = [](const Facts& f, const std::string& user, uint32_t rights) {
    return std::any_of(f.members.begin(), f.members.end(),
                       [&](const auto& m) { return m.first == user && m.second == rights; });
  };
  const auto others_with = [](const Facts& f, uint32_t rights) {
    return std::any_of(f.members.begin(), f.members.end(),
                       [&](const auto& m) { return m.first != kUser && m.second == rights; });
  };
  struct Case {
    const char* what;
    DocSearchCriteria criteria;
    Ids expected;
  };
  C include_deleted;
  include_deleted.include_deleted = true;
  // Two terms, not a phrase: "document" and "1" may stand anywhere in the name, but both must
  // occur. The capital D also checks that case is ignored.
  C name_terms = Text("Document 1", true, false);
  name_terms.include_deleted = false;
  C folder = Text("PLANS", false, false);
  folder.include_deleted = false;
  folder.in_folder = true;
  // The same search with case respected finds nothing, since the folder is called "Plans".
  C folder_cased = folder;
  folder_cased.case_sensitive = true;
  C flags = Text("user01", false, false);
  flags.include_deleted = false;
  flags.in_flags = true;
  C stars = Text("*?", true, false);
  stars.include_deleted = false;
  // The expected sets are computed while this table is built, before the first search. The "any
  // other user" and "only me" cases of sharing count members instead of comparing names, which
  // holds as long as user01 is a member of each document searched.
  const std::vector<Case> cases = {
      {"nothing", C{}, Where([](const Facts&) { return true; })},
      {"marked for deletion included", include_deleted,
       [] {
         Ids all;
         for (uint64_t k = 1; k <= kDocuments; ++k) all.insert(k);
         return all;
       }()},
      {"two name terms", name_terms,
       Where([](const Facts& f) { return Contains(f.name, "document") && Contains(f.name, "1"); })},
      {"a folder, any case", folder, Where([](const Facts& f) {
         return std::count(f.folders.begin(), f.folders.end(), "Plans");
       })},
      {"a folder, case sensitive", folder_cased, {}},
      {"flags", flags, Where([](const Facts& f) { return f.flagged; })},
      {"only wildcards", stars, Where([](const Facts&) { return true; })},
      {"locked by (no user)", User(&C::locked_by, "|"),
       Where([](const Facts& f) { return f.holder.empty(); })},
      {"locked by (any user)", User(&C::locked_by, "*"),
       Where([](const Facts& f) { return !f.holder.empty(); })},
      {"locked by (only me)", User(&C::locked_by, "/"),
       Where([](const Facts& f) { return f.holder == kUser; })},
      {"locked by (any other user)", User(&C::locked_by, "?"),
       Where([](const Facts& f) { return !f.holder.empty() && f.holder != kUser; })},
      {"locked by a name in capitals", User(&C::locked_by, "USER02"),
       Where([](const Facts& f) { return f.holder == "user02"; })},
      {"creator (no user)", User(&C::creator, "|"), {}},
      {"creator (any user)", User(&C::creator, "*"), Where([](const Facts&) { return true; })},
      {"shared with (any user)", User(&C::shared_with, "*"),
       Where([](const Facts& f) { return !f.members.empty(); })},
      {"shared with (any other user)", User(&C::shared_with, "?"),
       Where([](const Facts& f) { return f.members.size() > 1; })},
      {"shared with (only me)", User(&C::shared_with, "/"),
       Where([](const Facts& f) { return f.members.size() == 1; })},
      {"shared with (no user)", User(&C::shared_with, "|"), {}},
      {"shared with user02", User(&C::shared_with, "user02"), Where([](const Facts& f) {
         return std::any_of(f.members.begin(), f.members.end(),
                            [](const auto& m) { return m.first == "user02"; });
       })},
      {"is manager (only me)", User(&C::is_manager, "/"),
       Where([&](const Facts& f) { return has(f, kUser, 0xFFF) && !others_with(f, 0xFFF); })},
      {"is manager (any other user)", User(&C::is_manager, "?"),
       Where([&](const Facts& f) { return others_with(f, 0xFFF); })},
      {"is author (no user)", User(&C::is_author, "|"),
       Where([&](const Facts& f) { return !has(f, kUser, 0x1F3) && !others_with(f, 0x1F3); })},
      {"is author user01", User(&C::is_author, "user01"),
       Where([&](const Facts& f) { return has(f, kUser, 0x1F3); })},
      {"is reader (any user)", User(&C::is_reader, "*"),
       Where([&](const Facts& f) { return has(f, kUser, 1) || others_with(f, 1); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunWorker(source_, c.criteria), c.expected);
  }
}

TEST_F(DocSearchServerTest, DayBoundsAreLocalDays) {
  // Local midnight here is 18:30 UTC of the day before, so a search that cut its days at UTC
  // midnight would use other bounds than the calendar days compared below.
  vaulder::ScopedTimeZone zone("Asia/Kolkata");  // UTC+05:30
  // The office's creation times, read once; the oracle compares calendar days.
  std::map<uint64_t, int64_t> created;
  for (uint64_t k = 1; k <= kDocuments; ++k) {
    Info info;
    ASSERT_TRUE(source_.get_object_info(k, Info::kCreation | Info::kModification, info));
    created[k] = info.get_create_time();
  }
  const auto ymd = [](int64_t time) {
    const auto t = static_cast<std::time_t>(time);
    std::tm parts{};
    localtime_r(&t, &parts);
    return std::tuple(parts.tm_year, parts.tm_mon, parts.tm_mday);
  };
  const auto midnight = [](int64_t time) {
    const auto t = static_cast<std::time_t>(time);
    std::tm parts{};
    localtime_r(&t, &parts);
    parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
    // Lets `mktime` work out for itself whether summer time applies.
    parts.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&parts));
  };
  const int64_t day = midnight(created[1]);
  DocSearchCriteria c;
  // The creation times were read for all twelve documents, those marked for deletion included, so
  // the search must include them too.
  c.include_deleted = true;
  c.date_on = true;
  c.from_given = c.to_given = true;
  // Both bounds are the midnight that begins the day, yet the last day counts in full: a document
  // created at 10:00 has a time 36000 seconds past `to` and must still be found.
  c.from = c.to = day;
  Ids same_day;
  for (const auto& [k, time] : created) {
    if (ymd(time) == ymd(created[1])) same_day.insert(k);
  }
  EXPECT_EQ(RunWorker(source_, c), same_day);
  // Adding 86400 seconds reaches the next midnight exactly, as this zone has no change to summer
  // time.
  c.from = c.to = day + 86400;  // the next day: nothing created then
  EXPECT_EQ(RunWorker(source_, c), Ids{});
  c.from_given = false;  // up to the next day: everything
  EXPECT_EQ(RunWorker(source_, c).size(), kDocuments);
}

// The summary read as the engine port answers, and the check-in of `version` of `document`
// started right after its summary was read: the search's own look at the transfers saw none,
// and the rebuild that follows meets the upload.
class CheckInAfterSummary final : public DocSearchSource {
 public:
  CheckInAfterSummary(DocSearchSource& inner, EnginePort& port, uint64_t document, uint32_t version,
                      const std::vector<uint8_t>& content)
      : inner_(inner), port_(port), document_(document), version_(version), content_(content) {}
  bool fetch_document_ids(std::vector<uint64_t>& out) override {
    return inner_.fetch_document_ids(out);
  }
  bool get_object_info(uint64_t id, uint32_t mask, Info& out) override {
    const bool read = inner_.get_object_info(id, mask, out);
    // `upload_` doubles as the mark that the check-in has started, so another read of the summary
    // does not start a second one. The worker's thread writes it; the test reads it after that
    // thread has ended.
    if (read && id == document_ && upload_ == 0) {
      EXPECT_FALSE(out.get_is_uploading());
      auto source = std::make_unique<MemoryConstructorInputStream>(
          64 * 1024, vaulder::stream_identity{}, nullptr, content_.data(),
          static_cast<uint32_t>(content_.size()));
      EXPECT_TRUE(port_.request_upload_object_version(id, false, version_, false, std::move(source),
                                                      upload_));
    }
    // The summary goes back as it was read, still saying that no upload runs, so the worker goes
    // on to the rebuild.
    return read;
  }
  bool find_in_content(uint64_t id, uint32_t version, const std::vector<std::string>& terms,
                       bool case_sensitive, const volatile uint8_t* cancel,
                       const std::function<void(int32_t)>& progress, std::vector<bool>& found,
                       bool& content_missing) override {
    return inner_.find_in_content(id, version, terms, case_sensitive, cancel, progress, found,
                                  content_missing);
  }
  int32_t Upload() const { return upload_; }

 private:
  DocSearchSource& inner_;
  EnginePort& port_;
  const uint64_t document_;
  const uint32_t version_;
  const std::vector<uint8_t>& content_;
  int32_t upload_ = 0;
};

// A check-in that starts between the search's reading of a document's summary and the rebuild
// of its content (its chunks held at the server, so that it still runs): the document fails
// the content test without being counted as content missing, and the search ends. Once the
// upload is done the document is found by its content again.
TEST_F(DocSearchServerTest, ACheckInStartedDuringTheContentTestPassesTheDocumentOver) {
  EnginePort& port = login_->engine();
  vaulder::client_testing::event_recorder& recorder = login_->recorder();
  // A document nobody holds that this user may check in.
  uint64_t id = 0;
  // Stops at the first suitable document, as `id` is then no longer 0.
  for (uint64_t k = 1; k <= kDocuments && id == 0; ++k) {
    const Facts f = FactsOf(k);
    const bool writer = std::any_of(f.members.begin(), f.members.end(), [](const auto& m) {
      return m.first == kUser && (m.second == 0xFFF || m.second == 0x1F3);
    });
    if (f.holder.empty() && writer) id = k;
  }
  ASSERT_NE(id, 0u);
  // Kept beyond the test: the engine reads it on its own thread until the upload has ended.
  static const std::vector<uint8_t> content = [] {
    // 60019 bytes with the needle in the middle, so finding it takes the rebuilt content and not
    // just its beginning.
    const std::string text =
        std::string(30000, 'x') + " haystack-needle-7 " + std::string(30000, 'y');
    return std::vector<uint8_t>(text.begin(), text.end());
  }();
  // Neither the name nor the folder is searched, so a match can come from the content alone.
  const DocSearchCriteria criteria = Text("haystack-needle-7", false, true);
  // The versions the office made come first: a new version's content follows theirs.
  ASSERT_TRUE(testing::FetchContent(port, recorder, id));
  ASSERT_TRUE(testing::UploadVersion(port, recorder, id, content));
  // The control run: it shows that the needle is found, and in this document alone, while no
  // upload is under way. Its count of skipped contents is the base for the comparison further
  // down.
  DocSearchWorker before(source_, criteria, kUser, nullptr);
  before.start();
  ASSERT_TRUE(before.wait(QDeadlineTimer(30000)));
  ASSERT_EQ(before.Results(), std::vector<uint64_t>{id});

  int32_t request = 0;
  // The check-in needs the lock first and then a new version, whose number arrives in `next`. Each
  // request is awaited, because the next one builds on its result.
  ASSERT_TRUE(port.request_lock_objects({id}, request));
  ASSERT_EQ(recorder.completion(request), vaulder::kEventRequestSucceeded);
  VaulderDocumentVersionMetadata metadata;
  uint32_t next = 0;
  ASSERT_TRUE(
      port.request_create_object_version(id, true, 3, 0, &metadata, nullptr, request, &next));
  ASSERT_EQ(recorder.completion(request), vaulder::kEventRequestSucceeded);
  // Must precede the search: with its chunks passing freely, the upload could be done before the
  // rebuild begins, and the document would simply be found.
  login_->server()->release_held(msg_cr_upload_object_version_chunk::kType);
  CheckInAfterSummary checking_in(source_, port, id, next, content);
  DocSearchWorker during(checking_in, criteria, kUser, nullptr);
  during.start();
  const bool ended = during.wait(QDeadlineTimer(30000));
  // Comes before the assertion on `ended`, so that a search that timed out does not leave the
  // upload stuck at the server.
  login_->server()->release_held();
  ASSERT_TRUE(ended);
  // Shows that the check-in really started during the search; without it the empty result would
  // prove nothing.
  ASSERT_NE(checking_in.Upload(), 0);
  EXPECT_TRUE(during.Finished());
  EXPECT_EQ(during.Results(), std::vector<uint64_t>{});
  // Contents that are not held locally are counted in both runs, so an equal count means that the
  // document being uploaded added nothing.
  EXPECT_EQ(during.SkippedForContent(), before.SkippedForContent());
  // The last search must not begin until the upload has ended, or it could pass the document over
  // again.
  ASSERT_TRUE(recorder.wait_for_event(vaulder::kEventUploadFinished, checking_in.Upload()));

  EXPECT_EQ(RunWorker(source_, criteria), Ids{id});
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
