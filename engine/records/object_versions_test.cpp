// The version chain: the download plan, reconstruction chains and the size bookkeeping, as the
// table of cases and as properties over random version lists.
#include <gtest/gtest.h>

#include <random>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/object.h"
#include "engine/records/testing/fixture_objects.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

using records_testing::object_access;

// Checks version planning on small records built from plain rows of numbers, without keys, except
// for one test that uses a shared world with real members. Fixed tables pin exact plans, chains
// and sizes, and death tests pin the fatal cases. A property test then builds random rows with the
// same helper and compares the results with what the rows themselves imply. Rows must be listed in
// ascending id order, since the helper appends them as they come and lookup relies on that order.
struct version_row {
  uint32_t id;
  // 0 marks a full version; any other value is the id of the version this delta builds on.
  uint32_t parent;
  int64_t size;
  // Bytes already held, counted from the start of the version.
  int64_t synchronized;
  bool complete = true;
  int64_t offset = 0;
};

// A record holding exactly these versions (no keys, no audits): the planning reads sizes only.
std::unique_ptr<vaulder_object> with_versions(const std::vector<version_row>& rows) {
  auto object = std::make_unique<vaulder_object>();
  for (const version_row& row : rows) {
    auto version = std::make_unique<vaulder_object_version>();
    version->set_version_id(row.id);
    version->set_delta_parent_version_id(row.parent);
    version->set_size(row.size);
    version->set_synchronized_datastream_size(row.synchronized);
    version->set_complete(row.complete);
    version->set_offset(row.offset);
    object_access::versions(*object).push_back(std::move(version));
  }
  // Keeps the next id above every id in use, given ascending rows; an empty record starts at 1.
  object_access::next_version_id(*object) = rows.empty() ? 1 : rows.back().id + 1;
  return object;
}

TEST(ObjectVersionsTest, DownloadPlanTable) {
  const struct {
    const char* name;
    std::vector<version_row> versions;
    int32_t budget;
    std::vector<uint32_t> ids;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> amounts;
    bool all_synchronized;
    // Three parallel lists: version ids, start offsets and lengths. In the last row, the piece for
    // version 1 starts at 30 while 40 bytes are held, so it is ignored. The one for version 2
    // starts at 0 and moves its resume point to 10. Version 1 then takes 60 of the budget of 100,
    // leaving 40 of the 70 bytes version 2 lacks.
    vaulder_version_pieces fetched = {};  // answered, not yet stored
  } rows[] = {
      {"two versions missing 60 and 80, budget 100",
       {{1, 0, 100, 40}, {2, 1, 80, 0}},
       100,
       {1, 2},
       {40, 0},
       {60, 40},
       false},
      {"budget 0: one entry of 0 bytes", {{1, 0, 10, 0}, {2, 0, 10, 0}}, 0, {1}, {0}, {0}, false},
      {"held versions are passed over",
       {{1, 0, 10, 10}, {2, 0, 30, 5}, {3, 2, 5, 5}},
       1000,
       {2},
       {5},
       {25},
       false},
      {"everything held", {{1, 0, 10, 10}, {2, 0, 0, 0}}, 50, {}, {}, {}, true},
      {"no versions", {}, 50, {}, {}, {}, true},
      {"the budget ends exactly at a version's end",
       {{1, 0, 30, 0}, {2, 0, 30, 0}},
       30,
       {1},
       {0},
       {30},
       false},
      {"a fetched piece at the held size counts as held",
       {{1, 0, 100, 40}, {2, 1, 80, 0}},
       100,
       {1, 2},
       {90, 0},
       {10, 80},
       false,
       {{1}, {40}, {50}}},
      {"fetched pieces that end both versions leave nothing",
       {{1, 0, 100, 40}, {2, 1, 80, 0}},
       100,
       {},
       {},
       {},
       true,
       {{1, 2}, {40, 0}, {60, 80}}},
      {"only a fetched piece that starts at its version's held size counts",
       {{1, 0, 100, 40}, {2, 1, 80, 0}},
       100,
       {1, 2},
       {40, 10},
       {60, 40},
       false,
       {{1, 2}, {30, 0}, {70, 10}}},
  };
  for (const auto& row : rows) {
    auto object = with_versions(row.versions);
    std::vector<uint32_t> ids;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> amounts;
    bool all = false;
    // Rows without pieces pass an empty set here; the property test below leaves the argument out
    // and so covers the null case.
    object->get_unsynchronized_versions(row.budget, ids, offsets, amounts, &all, &row.fetched);
    EXPECT_EQ(ids, row.ids) << row.name;
    EXPECT_EQ(offsets, row.offsets) << row.name;
    EXPECT_EQ(amounts, row.amounts) << row.name;
    EXPECT_EQ(all, row.all_synchronized) << row.name;
  }
}

TEST(ObjectVersionsTest, ChainsSizesAndTheLastChunk) {
  // Two separate chains in one record: 2 builds on 1, and 4 on 3. Asking for 4 must not pull in 1
  // or 2.
  auto object = with_versions({{1, 0, 10, 10}, {2, 1, 20, 20}, {3, 0, 30, 30}, {4, 3, 40, 40}});
  const struct {
    uint32_t id;
    std::vector<uint32_t> chain;
  } chains[] = {{4, {3, 4}}, {2, {1, 2}}, {3, {3}}, {1, {1}}};
  for (const auto& row : chains) {
    std::vector<uint32_t> ids;
    // Both outputs start with values the call must replace, so a result left unwritten fails the
    // checks.
    bool not_all_local = true;
    uint32_t base = 99;
    object->get_version_reconstruction_chain(ids, row.id, &not_all_local, &base);
    EXPECT_EQ(ids, row.chain) << row.id;
    EXPECT_FALSE(not_all_local) << row.id;
    EXPECT_EQ(base, 0u) << row.id;
  }
  EXPECT_EQ(object->get_versions_size(), 100u);
  EXPECT_EQ(object->get_unsynchronized_versions_size(), 0u);
  EXPECT_EQ(object->get_synchronize_progress(), 1.0);
  // Ids in this record start at 1, so 0 is absent, and with missing ids allowed the answer is null
  // instead of a fatal error.
  EXPECT_EQ(object->fetch_version(0, nullptr, true), nullptr);
  EXPECT_EQ(object->get_test_delta_parent_version_id(), 4u);

  // An incomplete version at offset 1000 with 50 bytes: a chunk size of 10 puts the last chunk at
  // 1000 + 50 - 10 = 1040.
  auto last = with_versions({{1, 0, 50, 50, false, 1000}});
  uint32_t id = 0;
  double value = -1;
  bool complete = true;
  EXPECT_EQ(last->get_last_version_info(&id, 10, &value, &complete), 1040u);
  EXPECT_EQ(id, 1u);
  EXPECT_FALSE(complete);
  // A total size of 0 must give 0.0 rather than a division by zero, both for an empty version and
  // for no versions.
  EXPECT_EQ(with_versions({{1, 0, 0, 0}})->get_synchronize_progress(), 0.0);
  EXPECT_EQ(with_versions({})->get_synchronize_progress(), 0.0);

  auto partly = with_versions({{1, 0, 40, 10}, {2, 1, 60, 60}});
  // 30 of the 100 bytes are missing, so progress is 70 / 100.
  EXPECT_DOUBLE_EQ(partly->get_synchronize_progress(), 0.7);
  partly->desynchronize_versions();
  // After the reset, the fully held version counts as missing too: 40 + 60.
  EXPECT_EQ(partly->get_unsynchronized_versions_size(), 100u);
}

TEST(ObjectVersionsDeathTest, ABrokenChainIsABrokenInvariant) {
  // Version 1 names the newer version 2 as its parent. The backward walk has already passed 2 when
  // it reaches 1, so the parent is never found.
  auto newer_parent = with_versions({{1, 2, 10, 10}, {2, 0, 10, 10}});
  std::vector<uint32_t> ids;
  bool not_all_local = false;
  uint32_t base = 0;
  // The middle of the pattern also matches line breaks, so the function name and the message may
  // stand on different lines of the output.
  EXPECT_VAULDER_FATAL(
      newer_parent->get_version_reconstruction_chain(ids, 1, &not_all_local, &base),
      "Function: vaulder_object::get_version_reconstruction_chain\n(.|\n)*invalid version id");
  EXPECT_VAULDER_FATAL(newer_parent->fetch_version(0, nullptr, false), "invalid version id");
}

// The uploader's datastream key and another member's, each opened through its own local copy
// of the object key, are one key: what one seals the other opens.
TEST(ObjectVersionsTest, EveryMemberOpensTheSameDatastreamKey) {
  records_testing::shared_objects world;
  vaulder_crypto_manager& m = world.manager();
  world.create("alice", records_testing::share_list_of({{"alice", 0xFFF}, {"bob", 0x1}}), "first",
               true);
  const vaulder_object& alice = world.stored("alice");
  uint32_t parent = 99;
  vaulder_user::symmetric_reference upload_key;
  ClearBuffer upload_iv;
  int64_t size = -1;
  // This succeeds only while version 1 is the newest and still incomplete, which is the state the
  // creation above leaves it in.
  ASSERT_TRUE(alice.get_version_upload_info(m, world.user("alice"), 1, &parent, upload_key,
                                            upload_iv, &size));
  EXPECT_EQ(parent, 0u);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(upload_iv.GetSize(), 16u);

  ClearBuffer metadata;
  vaulder_user::symmetric_reference read_key;
  ClearBuffer read_iv;
  // The reader's query takes the same version id but has no condition on completeness, so it works
  // before the upload has finished.
  ASSERT_TRUE(world.stored("bob").get_version_datastream_key(m, world.user("bob"), 1, metadata,
                                                             read_key, read_iv));
  EXPECT_EQ(read_iv, upload_iv);
  const ClearBuffer content("the version's content");
  ClearBuffer package;
  // The keys are compared by use: content sealed with the uploader's key must open with the
  // reader's.
  m.encrypt_buffer_with_symmetric_key(upload_key, content, package);
  ClearBuffer opened;
  m.decrypt_buffer_with_symmetric_key(read_key, package, opened);
  EXPECT_EQ(opened, content);
}

// Random version lists: each version full or a delta of an older one, partly held.
std::vector<version_row> random_versions(std::mt19937& random) {
  std::vector<version_row> rows;
  const int count = std::uniform_int_distribution<int>(0, 8)(random);
  uint32_t id = 0;
  for (int i = 0; i < count; ++i) {
    // Steps of 1 to 3 keep ids strictly ascending but leave gaps, so code that confuses an id with
    // a position is caught.
    id += std::uniform_int_distribution<uint32_t>(1, 3)(random);
    const int64_t size = std::uniform_int_distribution<int64_t>(0, 200)(random);
    // About a third of the versions are forced to be fully held; the rest hold a random amount
    // from nothing up to the full size.
    const int64_t held = std::uniform_int_distribution<int>(0, 2)(random) == 0
                             ? size
                             : std::uniform_int_distribution<int64_t>(0, size)(random);
    uint32_t parent = 0;
    if (!rows.empty() && std::uniform_int_distribution<int>(0, 1)(random) == 1) {
      // Parents come only from rows already added, so each chain leads to older versions and must
      // end at a full one.
      parent = rows[std::uniform_int_distribution<size_t>(0, rows.size() - 1)(random)].id;
    }
    rows.push_back({id, parent, size, held});
  }
  return rows;
}

TEST(ObjectVersionsTest, PlansStayWithinTheBudgetResumeAtTheHeldSizesAndChainsStartFull) {
  // The fixed seed starts the generator in the same state on each run, so a failing round can be
  // repeated.
  std::mt19937 random(18);
  for (int round = 0; round < 500; ++round) {
    const std::vector<version_row> rows = random_versions(random);
    auto object = with_versions(rows);
    // The range includes 0 and negative budgets, for which the plan may only contain amounts of 0.
    const int32_t budget = std::uniform_int_distribution<int32_t>(-5, 400)(random);
    std::vector<uint32_t> ids;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> amounts;
    bool all = false;
    object->get_unsynchronized_versions(budget, ids, offsets, amounts, &all);

    // Incomplete rows in record order. The plan must be a prefix of this list, which is why both
    // are compared by the same index below.
    std::vector<const version_row*> missing;
    for (const version_row& row : rows) {
      if (row.synchronized != row.size) missing.push_back(&row);
    }
    EXPECT_EQ(all, missing.empty());
    ASSERT_EQ(ids.size(), offsets.size());
    ASSERT_EQ(ids.size(), amounts.size());
    ASSERT_LE(ids.size(), missing.size());
    int64_t total = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(ids[i], missing[i]->id);
      EXPECT_EQ(offsets[i], static_cast<uint64_t>(missing[i]->synchronized));
      EXPECT_LE(int64_t{amounts[i]}, missing[i]->size - missing[i]->synchronized);
      total += amounts[i];
    }
    // A negative budget is treated as 0 here because amounts can't be negative.
    EXPECT_LE(total, std::max(budget, 0));
    // The walk stops early only when the budget is spent.
    if (ids.size() < missing.size()) {
      EXPECT_GE(total, budget);
    } else if (!missing.empty() && total < budget) {
      // When the plan reaches the last incomplete version with budget left over, that version must
      // be requested in full.
      EXPECT_EQ(amounts.back(), missing.back()->size - missing.back()->synchronized);
    }

    for (const version_row& row : rows) {
      std::vector<uint32_t> chain;
      bool not_all_local = false;
      uint32_t base = 99;
      // Every version is tried as a target, not just the newest, so chains ending in the middle of
      // the record are covered.
      object->get_version_reconstruction_chain(chain, row.id, &not_all_local, &base);
      ASSERT_FALSE(chain.empty());
      EXPECT_EQ(chain.back(), row.id);
      // The first entry must be a full version, since rebuilding has to start from one.
      EXPECT_EQ(object->fetch_version(chain.front(), nullptr, false)->get_delta_parent_version_id(),
                0u);
      bool any_missing = false;
      for (size_t i = 0; i < chain.size(); ++i) {
        const vaulder_object_version* v = object->fetch_version(chain[i], nullptr, false);
        // Each later entry must be a delta of the entry just before it, which proves both the
        // order and that no link is skipped.
        if (i > 0) EXPECT_EQ(v->get_delta_parent_version_id(), chain[i - 1]);
        any_missing |= v->get_synchronized_size() != v->get_size();
      }
      // The flag is recomputed from the chain's own members, so an incomplete version elsewhere in
      // the record must not set it.
      EXPECT_EQ(not_all_local, any_missing);
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
