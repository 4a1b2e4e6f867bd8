// Checks made beside the walk that asks for their verdicts (signature_check_run): each check
// that has no status is made by the thread that takes it, and at most once more by the asking
// thread when a helper is still making it; a verdict asked for is the one its check makes,
// whether a helper made it already, is making it, or has not taken it yet; checks made before the
// run keep their status and are not made again; and a run ends with every check made and no helper
// left inside it. Checks handed in one at a time (signature_check_stream) are each made once.
// (That answers take their verdicts from a run, and that a stream answers verify, is
// CryptoManagerAsymmetricTest's, through the manager.)
#include "engine/crypto/signature_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace vaulder {
namespace {

// `count` checks told apart by their level field; those at multiples of `made_every` carry a
// status already.
std::vector<signature_check> make_checks(size_t count, size_t made_every) {
  std::vector<signature_check> checks(count);
  for (size_t i = 0; i < count; ++i) {
    checks[i].level = static_cast<int32_t>(i);
    if (made_every != 0 && i % made_every == 0) checks[i].status = -1000 - static_cast<int32_t>(i);
  }
  return checks;
}

std::vector<size_t> unmade(const std::vector<signature_check>& checks) {
  std::vector<size_t> pending;
  for (size_t i = 0; i < checks.size(); ++i) {
    if (checks[i].status == signature_check::kUnchecked) pending.push_back(i);
  }
  return pending;
}

// The made status of a check: its index, odd ones refused.
int32_t verdict(const signature_check& check) { return check.level % 2 == 0 ? 0 : -check.level; }

// For streams that are handed no preparation.
void no_preparations(const check_bytes&, int32_t) { ADD_FAILURE() << "a preparation was made"; }

TEST(SignatureCheckRunTest, EveryVerdictIsItsChecksWhoeverMakesItAndWhenever) {
  const struct {
    const char* name;
    size_t helpers;
    size_t made_every;
    bool backwards;  // verdicts asked from the last check to the first
  } cases[] = {{"no helpers", 0, 0, false},       {"no helpers, backwards", 0, 0, true},
               {"three helpers", 3, 0, false},    {"seven helpers, backwards", 7, 0, true},
               {"some made before", 3, 4, false}, {"all made before", 3, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 30; ++round) {
      std::vector<signature_check> checks = make_checks(200, c.made_every);
      const std::vector<signature_check> before = checks;
      auto made = std::make_shared<std::vector<std::atomic<int>>>(checks.size());
      auto held = std::make_shared<int>(0);
      std::weak_ptr<int> hold_seen = held;
      {
        signature_check_run run(
            checks, unmade(checks), c.helpers,
            [made](const signature_check& check) {
              (*made)[static_cast<size_t>(check.level)].fetch_add(1);
              return verdict(check);
            },
            std::move(held));
        for (size_t k = 0; k < checks.size(); ++k) {
          const size_t i = c.backwards ? checks.size() - 1 - k : k;
          const int32_t expected = before[i].status != signature_check::kUnchecked
                                       ? before[i].status
                                       : verdict(before[i]);
          ASSERT_EQ(run.status(i), expected) << i;
        }
        EXPECT_FALSE(hold_seen.expired());  // held until the run is joined
      }
      EXPECT_TRUE(hold_seen.expired());
      for (size_t i = 0; i < checks.size(); ++i) {
        const bool was_made = before[i].status != signature_check::kUnchecked;
        if (was_made || c.helpers == 0) {
          EXPECT_EQ((*made)[i].load(), was_made ? 0 : 1) << i;
        } else {
          EXPECT_GE((*made)[i].load(), 1) << i;
          EXPECT_LE((*made)[i].load(), 2) << i;
        }
        EXPECT_EQ(checks[i].status, was_made ? before[i].status : verdict(before[i])) << i;
      }
    }
  }
}

// A stream's checks are each made exactly once, whoever makes them (helpers, the thread that
// drains or finishes), and come back in the order handed in with their verdicts; finishing
// tells whether every one is valid; an abandoned stream makes none that no thread has taken;
// every stream lets its hold go at the end.
TEST(SignatureCheckStreamTest, EveryCheckIsMadeOnceAndComesBackInOrder) {
  const struct {
    const char* name;
    size_t helpers;
    size_t drain_at;  // checks handed in before a drain (none when 0)
    bool all_valid;
  } cases[] = {{"no helpers", 0, 0, false},
               {"no helpers, drained", 0, 50, true},
               {"three helpers", 3, 0, true},
               {"seven helpers, drained", 7, 120, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 20; ++round) {
      constexpr size_t kCount = 200;
      auto made = std::make_shared<std::vector<std::atomic<int>>>(kCount);
      auto held = std::make_shared<int>(0);
      std::weak_ptr<int> hold_seen = held;
      std::vector<signature_check> back;
      bool valid = false;
      {
        signature_check_stream stream(
            nullptr, c.helpers,
            [made, &c](const signature_check& check, int32_t session) {
              EXPECT_EQ(session, check.level + 1);
              (*made)[static_cast<size_t>(check.level)].fetch_add(1);
              return c.all_valid ? 0 : verdict(check);
            },
            no_preparations, std::move(held));
        for (size_t i = 0; i < kCount; ++i) {
          signature_check check;
          check.level = static_cast<int32_t>(i);
          stream.add(std::move(check), static_cast<int32_t>(i) + 1);
          if (i + 1 == c.drain_at) {
            stream.drain();
            for (size_t k = 0; k <= i; ++k) ASSERT_EQ((*made)[k].load(), 1) << k;
          }
        }
        valid = stream.finish(0, back);
        EXPECT_TRUE(hold_seen.expired());
      }
      EXPECT_EQ(valid, c.all_valid);
      ASSERT_EQ(back.size(), kCount);
      for (size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ((*made)[i].load(), 1) << i;
        EXPECT_EQ(back[i].level, static_cast<int32_t>(i));
        EXPECT_EQ(back[i].status, c.all_valid ? 0 : verdict(back[i])) << i;
      }
    }
  }
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> hold_seen = held;
  std::atomic<int> made{0};
  {
    signature_check_stream stream(
        nullptr, 0,
        [&made](const signature_check&, int32_t) {
          made.fetch_add(1);
          return 0;
        },
        no_preparations, std::move(held));
    for (int i = 0; i < 10; ++i) stream.add(signature_check(), 1);
    stream.abandon();
    EXPECT_TRUE(hold_seen.expired());
  }
  EXPECT_EQ(made.load(), 0);
}

// Agreements handed in ahead of the walk: a helper makes each at most once, before the checks
// handed in with them; the walk's settle() returns only once a preparation is made or will never
// be (never one half made: the engine would then lack the product the walk is about to take),
// also when many objects carry one key; and nothing handed in before a drain is made after it
// (what follows may change the sessions a preparation reads). Without helpers nothing is
// prepared.
TEST(SignatureCheckStreamTest, PreparationsAreMadeAtMostOnceAndNeverAfterTheWalkNeedsThem) {
  constexpr size_t kCount = 120;
  for (const bool one_key : {false, true}) {
    for (const size_t helpers : {size_t{0}, size_t{3}, size_t{7}}) {
      SCOPED_TRACE(testing::Message() << helpers << " helpers, one key " << one_key);
      for (int round = 0; round < 20; ++round) {
        // Per preparation (by its session, distinct keys) or for all (one key): 0 untaken,
        // 1 being made, 2 made.
        auto state = std::make_shared<std::vector<std::atomic<int>>>(kCount);
        auto made_count = std::make_shared<std::atomic<size_t>>(0);
        auto closed = std::make_shared<std::atomic<bool>>(false);
        std::atomic<int> checks_made{0};
        std::atomic<int> made_after_checks{0};
        const auto key_of = [one_key](size_t i) {
          return std::vector<uint8_t>{static_cast<uint8_t>(one_key ? 0 : i), 0x5a};
        };
        {
          signature_check_stream stream(
              nullptr, helpers,
              [&checks_made](const signature_check&, int32_t) {
                checks_made.fetch_add(1);
                return 0;
              },
              [=, &checks_made, &made_after_checks](const check_bytes& key, int32_t session) {
                EXPECT_FALSE(closed->load());
                made_count->fetch_add(1);
                if (checks_made.load() > 0) made_after_checks.fetch_add(1);
                if (one_key) return;
                const size_t i = key.GetData()[0];
                EXPECT_EQ(session, static_cast<int32_t>(i) + 1);
                EXPECT_EQ((*state)[i].exchange(1), 0) << i;
                (*state)[i].store(2);
              },
              nullptr);
          for (size_t i = 0; i < kCount; ++i) {
            const std::vector<uint8_t> key = key_of(i);
            stream.prepare(key.data(), 2, one_key ? 1 : static_cast<int32_t>(i) + 1);
          }
          // The walk: a check per object, then the object's agreement.
          for (size_t i = 0; i < kCount / 2; ++i) {
            stream.add(signature_check(), 1);
            const std::vector<uint8_t> key = key_of(i);
            stream.settle(key.data(), 2, one_key ? 1 : static_cast<int32_t>(i) + 1);
            if (!one_key) ASSERT_NE((*state)[i].load(), 1) << i;
          }
          stream.drain();
          closed->store(true);
          std::vector<signature_check> made;
          EXPECT_TRUE(stream.finish(0, made));
          EXPECT_EQ(made.size(), kCount / 2);
        }
        EXPECT_LE(made_count->load(), kCount);
        if (helpers == 0) EXPECT_EQ(made_count->load(), 0u);
        // Helpers take every preparation before a check: at most one per helper can still have
        // been under way when the first check was made.
        EXPECT_LE(made_after_checks.load(), static_cast<int>(helpers));
      }
    }
  }
}

}  // namespace
}  // namespace vaulder
