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
            std::move(held));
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
        std::move(held));
    for (int i = 0; i < 10; ++i) stream.add(signature_check(), 1);
    stream.abandon();
    EXPECT_TRUE(hold_seen.expired());
  }
  EXPECT_EQ(made.load(), 0);
}

}  // namespace
}  // namespace vaulder
