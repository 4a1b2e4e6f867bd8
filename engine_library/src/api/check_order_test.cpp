// Argument-check order of the session exports: for every combination of failures an export
// can meet, the status is the one of the first failure in that export's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/hash_families_test.h"
#include "core/session_testing.h"
#include "quillon.h"

namespace {
namespace VAULDER_UNITY_ID {

namespace support = quillon::core::testing;

enum Failure {
  kNoModule,     // no module context exists (-6)
  kSession,      // session index not in use (33)
  kHandle,       // handle not in use (33)
  kInactive,     // session not active (-20)
  kRole,         // role other than 'U' (-10)
  kNullData,     // data pointer null (4097)
  kNullLength,   // length pointer null (4097)
  kShortLength,  // buffer one byte short (-21)
  kNullOut,      // output pointer null (4097)
  kFailureCount
};

constexpr std::int32_t kStatusOf[kFailureCount] = {
    QN_NO_RESOURCE,  QN_NOT_IN_USE,   QN_NOT_IN_USE,       QN_SESSION_NOT_ACTIVE, QN_WRONG_ROLE,
    QN_NULL_POINTER, QN_NULL_POINTER, QN_BUFFER_TOO_SMALL, QN_NULL_POINTER};

struct Call {
  std::int32_t session;
  std::int32_t handle;
  bool null_data;
  bool null_length;
  bool short_length;
  bool null_out;
};

using quillon::testing::HashFamily;

struct ExportCase {
  std::string name;
  std::vector<Failure> order;  // the failures this export checks, in its order
  const HashFamily* family;    // family whose handle the export takes, if any
  bool needs_handle;
  std::int32_t (*call)(const HashFamily*, const Call&);
};

std::int32_t call_finalize_session(const HashFamily*, const Call& c) {
  return QN_Finalize(c.session);
}
std::int32_t call_init(const HashFamily* f, const Call& c) {
  std::uint32_t handle = 0;
  return f->init(c.session, c.null_out ? nullptr : &handle);
}
std::int32_t call_update(const HashFamily* f, const Call& c) {
  const std::uint8_t data[1] = {0};
  return f->update(c.session, c.handle, c.null_data ? nullptr : data, 0);
}
std::int32_t call_hash_finalize(const HashFamily* f, const Call& c) {
  std::uint8_t digest[64];
  std::uint32_t length = c.short_length ? f->digest_length - 1 : f->digest_length;
  const std::int32_t s = f->finalize(c.session, c.handle, c.null_out ? nullptr : digest,
                                     c.null_length ? nullptr : &length);
  if (s == QN_BUFFER_TOO_SMALL) {
    EXPECT_EQ(length, f->digest_length);
  }
  return s;
}

std::vector<ExportCase> all_exports() {
  std::vector<ExportCase> cases;
  cases.push_back(
      {"QN_Finalize", {kNoModule, kSession, kInactive}, nullptr, false, call_finalize_session});
  for (const HashFamily& f : quillon::testing::kHashFamilies) {
    const std::string prefix = std::string("QN_Hash_") + f.name;
    cases.push_back({prefix + "_Init",
                     {kNoModule, kSession, kInactive, kRole, kNullOut},
                     &f,
                     false,
                     call_init});
    cases.push_back({prefix + "_Update",
                     {kNoModule, kSession, kHandle, kInactive, kRole, kNullData},
                     &f,
                     true,
                     call_update});
    cases.push_back(
        {prefix + "_Finalize",
         {kNoModule, kSession, kHandle, kInactive, kRole, kNullLength, kShortLength, kNullOut},
         &f,
         true,
         call_hash_finalize});
  }
  return cases;
}

// The first failure of a combination in the export's order: -6 whenever no module exists.
Failure first_failure(const ExportCase& e, const std::vector<bool>& has) {
  for (const Failure f : e.order) {
    if (has[f]) return f;
  }
  return kFailureCount;
}

// Every combination of failures refuses the call before anything changes, so one module, one
// session and one handle per export serve all of its combinations.
class CheckOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { static_cast<void>(QN_Zeroize()); }
  void TearDown() override { static_cast<void>(QN_Zeroize()); }

  // Runs every combination of failures of `e` with kNoModule as `no_module` says.
  void run_combinations(const ExportCase& e, bool no_module, std::int32_t session,
                        std::int32_t handle) {
    const std::size_t n = e.order.size();
    for (std::uint32_t mask = 1; mask < (1u << n); ++mask) {
      std::vector<bool> has(kFailureCount, false);
      for (std::size_t i = 0; i < n; ++i) has[e.order[i]] = ((mask >> i) & 1) != 0;
      if (has[kNoModule] != no_module) continue;
      if (has[kNullLength] && has[kShortLength]) continue;  // one length argument
      Call call{};
      if (!no_module) {
        ASSERT_TRUE(support::set_active(session, !has[kInactive]));
        ASSERT_TRUE(support::set_role(session, has[kRole] ? QN_ROLE_NONE : QN_ROLE_USER));
      }
      // Indexes that are never in use: negative, or equal to the capacity.
      call.session = has[kSession] ? ((mask & 1) ? -1 : 100) : session;
      call.handle = has[kHandle] ? ((mask & 2) ? 10 : -7) : handle;
      call.null_data = has[kNullData];
      call.null_length = has[kNullLength];
      call.short_length = has[kShortLength];
      call.null_out = has[kNullOut];
      EXPECT_EQ(e.call(e.family, call), kStatusOf[first_failure(e, has)])
          << e.name << " failure mask " << mask;
    }
  }
};

TEST_F(CheckOrderTest, FirstFailureInOrderDecides) {
  const std::vector<ExportCase> exports = all_exports();
  for (const ExportCase& e : exports) run_combinations(e, true, 0, 0);

  std::uint32_t index = 0;
  ASSERT_EQ(support::open_user_session(&index), QN_OK);
  const auto session = static_cast<std::int32_t>(index);
  for (const ExportCase& e : exports) {
    std::uint32_t handle = 0;
    if (e.needs_handle) ASSERT_EQ(e.family->init(session, &handle), QN_OK);
    run_combinations(e, false, session, static_cast<std::int32_t>(handle));
    ASSERT_TRUE(support::set_active(session, true));
    ASSERT_TRUE(support::set_role(session, QN_ROLE_USER));
    if (e.needs_handle) {
      std::uint8_t digest[64];
      std::uint32_t length = sizeof digest;
      ASSERT_EQ(e.family->finalize(session, static_cast<std::int32_t>(handle), digest, &length),
                QN_OK);
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
