// The local database on real files in $TMPDIR:
//   BM_Database_OpenFromIndex/<n>  opening a database of n user records from the index file its
//                                  last close stored;
//   BM_Database_OpenByRebuild/<n>  opening it with the index built from every record;
//   BM_Database_Trust/verify:0     the trust calculation over 1,000 users without keys whose
//                                  signature graph reaches every level (no verification);
//   BM_Database_Trust/verify:1     the login's update_trust_cache over 1,000 users with keys,
//                                  each signed by the logged-in user, verifications cached.
// The counter "peak_bytes" is the most heap one open held at once beyond what was in use
// before it; "records" the records of the store.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "engine/database/database.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/secure/serialization_wrappers.h"

namespace {

constexpr char kOffice[] = "Office";
constexpr char kUser[] = "local";

// A folder under $TMPDIR, removed at exit.
class scratch_folder {
 public:
  scratch_folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/vaulder-database-bench-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::unique_ptr<vaulder_user> record_user(int i) {
  auto user = std::make_unique<vaulder_user>();
  user->set_username("user" + std::to_string(1000000 + i));
  user->set_officename(kOffice);
  user->set_timestamp(1 + i);
  user->set_full_name("Member " + std::to_string(i));
  user->set_email("member" + std::to_string(i) + "@example.invalid");
  return user;
}

// A closed database of `count` users with its index file, made once per count.
const std::string& database_of(int count) {
  static scratch_folder folder;
  static std::vector<int> made;
  const std::string& root = folder.path();
  const std::string office = std::string(kOffice) + std::to_string(count);
  for (const int m : made) {
    if (m == count) return root;
  }
  vaulder_database database;
  if (database.create_database(root, 1, office, kUser) != vaulder_database::open_result::kOpened) {
    std::abort();
  }
  database.begin_transaction();
  for (int i = 0; i < count; ++i) database.write_user(*record_user(i));
  database.commit_transaction();
  made.push_back(count);
  return root;
}

void open_benchmark(benchmark::State& state, bool rebuild) {
  const int count = static_cast<int>(state.range(0));
  const std::string& root = database_of(count);
  const std::string office = std::string(kOffice) + std::to_string(count);
  vaulder_database database;
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t before = vaulder_bench::allocated_bytes();
    vaulder_bench::reset_peak_allocation();
    if (database.open_database(root, 1, office, kUser, rebuild) !=
        vaulder_database::open_result::kOpened) {
      state.SkipWithError("the database did not open");
      break;
    }
    peak = std::max(peak, vaulder_bench::peak_allocated_bytes() - before);
    state.PauseTiming();
    database.close_database();  // stores the index file for the next open
    state.ResumeTiming();
  }
  state.counters["records"] = count + 1;
  state.counters["peak_bytes"] = static_cast<double>(peak);
}

void BM_Database_OpenFromIndex(benchmark::State& state) { open_benchmark(state, false); }
void BM_Database_OpenByRebuild(benchmark::State& state) { open_benchmark(state, true); }
BENCHMARK(BM_Database_OpenFromIndex)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Database_OpenByRebuild)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// ---- Trust ----------------------------------------------------------------------------------

constexpr int kTrustUsers = 1000;
constexpr int kIntroducers = 30;
constexpr int kIntroduced = 40;

// A database of 1,000 users with key sets at level 0, the local user among them: the local
// user signs 30 introducers (kind 2), each introducer signs 40 users at random (kind 2 or 1).
// Users are kept in their stored form without open keys: each open key pair holds one of the
// engine library's sessions, of which a process has a hundred.
struct trust_database {
  trust_database() {
    vaulder::records_testing::fast_hashing fast;
    manager.initialize_session();
    const ObfuscatedString passphrase("shared passphrase");
    vaulder_user without_keys;
    without_keys.set_officename(kOffice);
    without_keys.set_security_level(0);
    without_keys.change_passphrase(manager, -1, 0, passphrase);
    std::vector<std::unique_ptr<vaulder_user>> users;
    for (int i = 0; i < kTrustUsers; ++i) {
      auto made = without_keys.clone();
      made->set_username(i == 0 ? std::string(kUser) : "user" + std::to_string(1000 + i));
      made->make_key_set(manager, -1);
      made->set_timestamp(1 + i);
      users.push_back(closed_copy(*made));
    }
    std::mt19937 random(1000);
    for (int introducer = 0; introducer <= kIntroducers; ++introducer) {
      auto signer = users[static_cast<size_t>(introducer)]->clone();
      signer->open_master_keys(manager, passphrase);
      if (introducer == 0) {
        for (int i = 1; i <= kIntroducers; ++i) {
          signer->sign_user_key_set(*users[static_cast<size_t>(i)], manager, true);
        }
        continue;
      }
      for (int k = 0; k < kIntroduced; ++k) {
        const auto target = 1 + random() % (kTrustUsers - 1);
        if (target != static_cast<size_t>(introducer)) {
          signer->sign_user_key_set(*users[target], manager, random() % 2 == 0);
        }
      }
    }
    if (database.create_database(folder.path(), 1, kOffice, kUser) !=
        vaulder_database::open_result::kOpened) {
      std::abort();
    }
    database.merge_managed_users(users);
    database.set_current_local_user(kUser, manager, passphrase);
  }

  static std::unique_ptr<vaulder_user> closed_copy(vaulder_user& user) {
    ClearBuffer stored;
    vaulder::serialize_object_to_array(user, stored);
    std::unique_ptr<vaulder_user> copy;
    vaulder::serialize_object_from_array(stored, copy);
    return copy;
  }

  scratch_folder folder;
  vaulder_crypto_manager manager{0};
  vaulder_database database;
};

void BM_Database_Trust(benchmark::State& state) {
  static trust_database* made = new trust_database();
  vaulder_database& database = made->database;
  const bool verify = state.range(0) != 0;
  vaulder_user_info users;
  database.get_local_user_info(users, false);
  // Outside the measurement: the first verifying run stores every cached verification.
  database.update_trust_cache(made->manager, -1);
  for (auto _ : state) {
    if (verify) {
      database.update_trust_cache(made->manager, -1);
    } else {
      database.calculate_trust(made->manager, kUser, users, -1, false);
    }
  }
  vaulder_user_info rated;
  database.get_local_user_info(rated, true);
  int levels[4] = {};
  for (const auto& user : rated.get_users()) ++levels[user->get_trust_path().level & 3];
  state.counters["users"] = kTrustUsers;
  state.counters["indirect"] = levels[2];
  state.counters["full"] = levels[3];
}
BENCHMARK(BM_Database_Trust)->ArgName("verify")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
