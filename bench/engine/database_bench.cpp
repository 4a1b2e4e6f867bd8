// The local database on real files in $TMPDIR:
//   BM_Database_OpenFromIndex/<n>  opening a database of n object records from the index file
//                                  its last close stored;
//   BM_Database_OpenByRebuild/<n>  opening it with the index built from every record;
//   BM_Database_Trust/verify:0     the trust calculation over 1,000 users without keys whose
//                                  signature graph reaches every level (no verification);
//   BM_Database_Trust/verify:1     the login's update_trust_cache over 1,000 users with keys,
//                                  each signed by the logged-in user, verifications cached.
// The objects are one that alice created at level 0 and shared with bob and carol, as the server
// keeps it, repeated under n ids, each with a unique id of its own (so the index's unique-id map
// holds n approximations, as a real office's would).
// The counter "peak_bytes" is the most heap one open held at once beyond what was in use
// before it; "records" the records of the store; "store_bytes" the size of the record file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "engine/database/database.h"
#include "engine/records/object.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/memory_database.h"
#include "engine/records/testing/office_object.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/byte_order.h"
#include "engine/serialization/engine_object_builder.h"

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

// The server's copy of alice's shared object (level 0, no versions): what every record of the
// opened databases repeats.
const vaulder_object& office_object() {
  static const vaulder_object* made = [] {
    vaulder::records_testing::fixture_office& office =
        vaulder::records_testing::fixture_office::at_level(0);
    vaulder::records_testing::memory_database records;
    vaulder::records_testing::store_office_users(records, office);
    const std::unique_ptr<vaulder_user> alice = office.clone_user("alice");
    const std::unique_ptr<vaulder_object> change = vaulder::records_testing::office_object_creation(
        office.manager(), *alice, records, nullptr);
    auto* server = new vaulder_object();
    bool rolled_back = false;
    if (!server->merge_change(office.manager(), records, nullptr, *change, false, true,
                              &rolled_back)) {
      std::abort();
    }
    return server;
  }();
  return *made;
}

// A copy of `object` whose unique id is `unique_id` (as long as the object's own). The record
// has no setter for it, so its bytes are replaced in the serialized form and the envelope's
// checksum (Adler-32 of every byte after it) is made again; signatures are not checked by an
// open.
std::unique_ptr<vaulder_object> with_unique_id(const vaulder_object& object,
                                               const vaulder_object_unique_id& unique_id) {
  std::unique_ptr<vaulder_object> copy = object.clone();
  ClearBuffer bytes;
  vaulder::serialize_object_to_array(*copy, bytes);
  const ClearBuffer& old_id = object.get_unique_id().get_id();
  const ClearBuffer& new_id = unique_id.get_id();
  uint8_t* begin = bytes.GetData();
  uint8_t* end = begin + bytes.GetSize();
  uint8_t* at = std::search(begin, end, old_id.GetData(), old_id.GetData() + old_id.GetSize());
  if (at == end || new_id.GetSize() != old_id.GetSize() ||
      std::search(at + 1, end, old_id.GetData(), old_id.GetData() + old_id.GetSize()) != end) {
    std::abort();
  }
  std::copy(new_id.GetData(), new_id.GetData() + new_id.GetSize(), at);
  constexpr uint32_t kEnvelopeHeader = 5;  // tag byte, checksum
  vaulder::byte_order::store_le32(
      begin + 1, static_cast<uint32_t>(
                     adler32(1, begin + kEnvelopeHeader, bytes.GetSize() - kEnvelopeHeader)));
  std::unique_ptr<vaulder_serialized_object> read;
  vaulder::serialize_object_from_array(bytes, &vaulder_engine_serializer::object_builder,
                                       vaulder_object::kClassTag, read);
  return std::unique_ptr<vaulder_object>(static_cast<vaulder_object*>(read.release()));
}

// The path of the record file of the database of `count` objects.
std::string record_file_of(const std::string& root, int count) {
  return root + "/" + kUser + "/" + kOffice + std::to_string(count) + "/" +
         vaulder_database::kRecordFileName;
}

// A closed database of `count` objects with its index file, made once per count.
const std::string& database_of(int count) {
  static scratch_folder folder;
  static std::vector<int> made;
  const std::string& root = folder.path();
  const std::string office = std::string(kOffice) + std::to_string(count);
  for (const int m : made) {
    if (m == count) return root;
  }
  vaulder_crypto_manager& manager = vaulder::records_testing::fixture_office::at_level(0).manager();
  vaulder_database database;
  if (database.create_database(root, 1, office, kUser) != vaulder_database::open_result::kOpened) {
    std::abort();
  }
  database.begin_transaction();
  for (int i = 0; i < count; ++i) {
    vaulder_object_unique_id unique_id;
    unique_id.make(manager, 0, {"document " + std::to_string(i)});
    std::unique_ptr<vaulder_object> object = with_unique_id(office_object(), unique_id);
    object->set_object_id(static_cast<uint64_t>(i) + 1);
    database.write_object(*object);
  }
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
  std::error_code ignored;
  state.counters["store_bytes"] =
      static_cast<double>(std::filesystem::file_size(record_file_of(root, count), ignored));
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
