// The documents at the end of a connection and the session's questions: the disconnect's
// first-fill cache, stored and read back, makes the next start read only the changed
// documents; an offline disconnect keeps the cache it read; the documents still locked here;
// a folder's combined share list; a version's position in a summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/testing/documents_area_fixture.h"
#include "engine/records/object_version_info.h"
#include "engine/records/share_list.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

// Runs the documents interface over a fake engine and checks what a disconnect stores and what the
// next start makes of it. Documents are put into the engine first, StartActive then fills filters
// and the folder tree from them, and OnClientDisconnect leaves the state as bytes that
// ReadStoredDocState turns back into a CDocState. Handing that state to a second fixture before
// its StartActive plays the next login. The engine records reads, stores and share list requests,
// so the tests can check which calls were made as well as the results.
DocFacts Placed(uint64_t id, std::vector<std::string> folders) {
  DocFacts facts;
  facts.id = id;
  facts.timestamp = static_cast<int64_t>(id);
  facts.folders = std::move(folders);
  return facts;
}

// Only a mask equal to kPartsFirstFill counts, so reads for other parts do not show up here. The
// set drops repeats and order: it tells which documents were read for the fill, not how often.
std::set<uint64_t> FirstFillReads(const RecordingDocumentsPort& engine) {
  std::set<uint64_t> ids;
  for (const auto& [id, mask] : engine.reads) {
    if (mask == kPartsFirstFill) ids.insert(id);
  }
  return ids;
}

TEST(DocSessionEndTest, TheDisconnectCacheMakesTheNextStartReadOnlyTheChangedDocuments) {
  // Both sessions get their documents and timestamps from this one lambda, so the second differs
  // from the first only in its stored state and its start record.
  const auto put_office = [](RecordingDocumentsPort& engine) {
    engine.Put(Placed(1, {"Office", "Plans"}));
    engine.Put(Placed(2, {"Office", "Plans", "Old"}));
    engine.Put(Placed(3, {"Users", "u's documents"}));
    engine.last_object_timestamp = 70;
    engine.last_private_data_timestamp = 80;
  };
  std::vector<uint8_t> stored;
  // Plain values taken from the first session, kept as sets because the comparison is about
  // membership, not order.
  std::set<int64_t> all_before, plans_before;
  CommandMask mask_before = 0;
  {
    // The inner scope destroys the whole first fixture before the next session starts; only the
    // stored bytes and the values copied out above survive it.
    DocumentsAreaFixture first;
    put_office(first.engine);
    ASSERT_TRUE(first.StartActive());
    // A filter of no area when the connection ends is recorded as Recent.
    first.docs.SetFilter(104, true, 101);
    const std::vector<int64_t> all = first.Members(102);
    all_before.insert(all.begin(), all.end());
    std::vector<int64_t> plans;
    first.tree.GetObjIDsInPath(QStringList{"Office", "Plans"}, plans, false);
    plans_before.insert(plans.begin(), plans.end());
    mask_before = first.docs.GetCommandMask(2);
    // Counted just before the disconnect, so that a store made earlier in the session cannot be
    // mistaken for one of the disconnect's.
    const int stores = first.engine.stores;
    first.docs.OnClientDisconnect(false);
    EXPECT_EQ(first.engine.stores, stores + 1) << "one store for the whole disconnect";
    stored = first.engine.stored_bytes;
  }
  ASSERT_FALSE(stored.empty());
  std::unique_ptr<CDocState> state = ReadStoredDocState(stored);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetCurrentFilter(), 104);
  ASSERT_TRUE(state->HasReadCachedPart());
  // The two engine timestamps, 70 and 80, become the identity of the cache, in this order.
  EXPECT_EQ(state->GetCachedFilters().session_identity[0], 70u);
  EXPECT_EQ(state->GetCachedFilters().session_identity[1], 80u);
  for (const CDocState::CachedFilterInfo& filter : state->GetCachedFilters().filters) {
    EXPECT_NE(filter.filter_id, 103u) << "search results are never cached";
    EXPECT_NE(filter.filter_id, 110u) << "transfers are never cached";
  }
  // Deeper folders before their parents, every folder of the tree.
  const auto& paths = state->GetCachedFilters().folder_paths;
  EXPECT_NE(
      std::find(paths.begin(), paths.end(), std::vector<std::string>{"Office", "Plans", "Old"}),
      paths.end());
  // No document lies directly in Users, only in the folder below it, so a parent that merely leads
  // to other folders must be recorded too.
  EXPECT_NE(std::find(paths.begin(), paths.end(), std::vector<std::string>{"Users"}), paths.end());

  // The next session: nothing changed but document 3 since the cache was made.
  DocumentsAreaFixture next;
  put_office(next.engine);
  // The fixture takes ownership here, so every check on the state has to come before this line,
  // and the move itself before StartActive.
  next.central.stored_state = std::move(state);
  DocStartRecord start;
  // Equal to the 70 and 80 recorded in the cache. With document 3 as the one changed id, documents
  // 1 and 2 have to come from the cache and a single first-fill read remains.
  start.last_object_timestamp = 70;
  start.last_private_data_timestamp = 80;
  start.changed_ids = {3};
  ASSERT_TRUE(next.StartActive(start));
  EXPECT_EQ(FirstFillReads(next.engine), (std::set<uint64_t>{3}));
  const std::vector<int64_t> all = next.Members(102);
  EXPECT_EQ(std::set<int64_t>(all.begin(), all.end()), all_before);
  std::vector<int64_t> plans;
  next.tree.GetObjIDsInPath(QStringList{"Office", "Plans"}, plans, false);
  EXPECT_EQ(std::set<int64_t>(plans.begin(), plans.end()), plans_before);
  // Document 2 had no first-fill read in this session, yet its commands must come out as they did
  // when it was read in full.
  EXPECT_EQ(next.docs.GetCommandMask(2), mask_before);
  EXPECT_EQ(next.docs.GetCurrentFilter(), 104u);
}

// The cache names document 9, which the engine does not have. A cache rebuilt from the engine
// could not contain it, so finding {1, 9} again shows that the ids read at the start were carried
// through unchanged. The identity works the same way: it stays 5 although the engine reports 99 by
// the time of the disconnect.
TEST(DocSessionEndTest, AnOfflineDisconnectKeepsTheCacheItRead) {
  DocumentsAreaFixture area;
  area.engine.Put(Placed(1, {"Office"}));
  // Engine and central interface must agree on being offline before StartActive runs.
  area.engine.online = false;
  area.engine.offline = true;
  area.central.state = kDocOffline;
  auto state = std::make_unique<CDocState>();
  auto cache = std::make_unique<CDocState::CachedFilters>();
  cache->session_identity[0] = 5;
  cache->filters.push_back({102, {1, 9}});
  state->SetCachedFilters(std::move(cache));
  area.central.stored_state = std::move(state);
  ASSERT_TRUE(area.StartActive());
  area.engine.last_object_timestamp = 99;  // an online disconnect would record this
  area.docs.OnClientDisconnect(true);
  std::unique_ptr<CDocState> back = ReadStoredDocState(area.engine.stored_bytes);
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->HasReadCachedPart());
  EXPECT_EQ(back->GetCachedFilters().session_identity[0], 5u);
  ASSERT_EQ(back->GetCachedFilters().filters.size(), 1u);
  EXPECT_EQ(back->GetCachedFilters().filters[0].ids, (std::vector<uint64_t>{1, 9}));
}

// StartActive is left out on purpose: the disconnect has to return without a store when there is
// no session behind it.
TEST(DocSessionEndTest, WithoutAStartedSessionTheDisconnectStoresNothing) {
  DocumentsAreaFixture area;
  area.docs.OnClientDisconnect(false);
  EXPECT_EQ(area.engine.stores, 0);
}

TEST(DocSessionEndTest, LockedDocumentsAreThoseTheEngineStillReportsLockedHere) {
  DocumentsAreaFixture area;
  // Both kinds are locked by the same holder; only locked_locally tells a lock taken here from one
  // taken on another computer.
  const auto locked = [](uint64_t id, bool here) {
    DocFacts facts = Placed(id, {"Office"});
    facts.locked = true;
    facts.locked_locally = here;
    facts.lock_holder = "u";
    return facts;
  };
  for (uint64_t id : {4, 2, 7}) area.engine.Put(locked(id, true));
  area.engine.Put(locked(5, false));  // this user's lock from another computer
  ASSERT_TRUE(area.StartActive());
  // The filter holds all four locked documents, 5 included, so its members alone are not the
  // answer; each one's lock must be checked for being local.
  ASSERT_EQ(area.Members(105).size(), 4u);
  // Since the fill: one lock gone with its document.
  area.engine.Remove(7);
  std::vector<uint64_t> ids;
  area.docs.GetLockedDocumentIDs(ids);
  // Read after the call, because the list must no longer contain 7 by then. Skipping 5 as well
  // leaves documents 2 and 4 in whatever order the filter keeps them.
  std::vector<int64_t> members = area.Members(105);
  std::vector<uint64_t> expected;
  for (const int64_t id : members) {
    if (id != 5) expected.push_back(static_cast<uint64_t>(id));
  }
  EXPECT_EQ(ids, expected) << "filter order, the vanished document left out";
  EXPECT_EQ(area.Members(102).size(), 3u) << "the vanished document left every filter";
}

TEST(DocSessionEndTest, AFoldersShareListUnitesTheDocumentsDirectlyInIt) {
  DocumentsAreaFixture area;
  // Documents 1 and 2 share the folder asked for, 3 lies one level below it and 4 one level above,
  // so a search that is too wide in either direction changes the requested ids.
  area.engine.Put(Placed(1, {"Office", "Plans"}));
  area.engine.Put(Placed(2, {"Office", "Plans"}));
  area.engine.Put(Placed(3, {"Office", "Plans", "Old"}));
  area.engine.Put(Placed(4, {"Office"}));
  ASSERT_TRUE(area.StartActive());
  vaulder_object_share_list list;
  ASSERT_TRUE(area.docs.GetFolderShareList(list, {"Office", "Plans"}));
  ASSERT_TRUE(area.docs.GetFolderShareList(list, {"office", "plans"}));
  ASSERT_TRUE(area.docs.GetFolderShareList(list, {"Office", "Missing"}));
  ASSERT_EQ(area.engine.union_requests.size(), 3u);
  // Sorted copies, since the order of ids within a request does not matter.
  std::vector<uint64_t> first = area.engine.union_requests[0];
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<uint64_t>{1, 2}));
  std::vector<uint64_t> any_case = area.engine.union_requests[1];
  std::sort(any_case.begin(), any_case.end());
  EXPECT_EQ(any_case, (std::vector<uint64_t>{1, 2})) << "folder names compare in any case";
  // A missing folder is no error: the call still succeeds and still asks the engine, with an empty
  // list of ids.
  EXPECT_TRUE(area.engine.union_requests[2].empty());
}

TEST(DocSessionEndTest, AVersionsPositionInTheSummary) {
  vaulder_object_info info;
  info.begin(vaulder_object_info::kVersions, 1, 7, 1);
  // The gap at 2 keeps version numbers and positions apart: version 4 sits at position 2, and
  // version 2 is not found although it lies within the range.
  for (const uint32_t version : {1u, 3u, 4u}) {
    auto* entry = new vaulder_object_version_info();
    entry->version_id = version;
    info.get_versions().Add(entry);
  }
  struct Case {
    uint32_t version;
    bool found;
    int32_t index;
  };
  for (const Case& c :
       {Case{1, true, 0}, Case{4, true, 2}, Case{2, false, -1}, Case{0, false, -1}}) {
    SCOPED_TRACE(c.version);
    // A value no case expects, so a lookup that fails must write -1 itself instead of leaving the
    // argument alone.
    int32_t index = 99;
    EXPECT_EQ(CDocInterface::FindVersionIndex(info, c.version, index), c.found);
    EXPECT_EQ(index, c.index);
  }
}

// The info is begun with the lock part only. Asking for a version index then ends the process in
// get_versions, and does not report the version as not found.
TEST(DocSessionEndDeathTest, AVersionIndexWithoutTheVersionsPartIsABrokenInvariant) {
  vaulder_object_info info;
  info.begin(vaulder_object_info::kLock, 1, 7, 1);
  int32_t index = 0;
  EXPECT_VAULDER_FATAL(static_cast<void>(CDocInterface::FindVersionIndex(info, 1, index)),
                       "vaulder_object_info::get_versions");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
