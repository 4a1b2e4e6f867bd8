// Stores an input supplies, fed to the local database's index build: the input is a list of
// records, each `size:u16 LE, payload`, and a payload that starts like a serialization envelope
// gets its Adler-32 set right so that its members are read. The records become a record store
// on the in-memory file system, and the database opens over it, building its index from them.
// Opening either succeeds, with an index that describes the store and users that read back, or
// refuses the files with a reason; never a crash or a fatal stop. An opened database must open
// again from the index file its close writes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/database/database.h"
#include "engine/database/database_index.h"
#include "fuzz/store_fuzz_support.h"
#include "fuzz_target.h"
#include "platform/testing/fake_file_system.h"

namespace {

constexpr char kFile[] = "/db/alice/Office/vaulder.dat";

std::vector<std::vector<uint8_t>> records_of(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> records;
  size_t at = 0;
  while (size - at >= 2) {
    const size_t length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    std::vector<uint8_t> record = store_fuzz::with_adler32(data + at, take, 1, 5);
    if (!record.empty() && record[0] != 1) record.assign(data + at, data + at + take);
    records.push_back(std::move(record));
    at += take;
  }
  return records;
}

// Checks an opened database against its store; answers the user names.
std::vector<std::string> check_open(vaulder_database& database) {
  std::string why;
  if (!database.get_index()->check_against_store(*database.get_store().get_index(), &why)) {
    std::abort();
  }
  std::vector<std::string> names;
  database.fetch_usernames(names);
  for (const std::string& name : names) {
    if (database.fetch_user_cached(name) == nullptr) std::abort();
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::testing::FakeFileSystem fs;
  if (!fs.CreateDirectory("/db") || !fs.CreateDirectory("/db/alice") ||
      !fs.CreateDirectory("/db/alice/Office")) {
    std::abort();
  }
  {
    vaulder_datastore store(fs);
    if (store.create(kFile) != vaulder_datastore::open_result::kOpened) std::abort();
    store.begin_transaction();
    for (const std::vector<uint8_t>& record : records_of(data, size)) {
      uint32_t number = vaulder_datastore::kNoRecord;
      store.write_record(&number, static_cast<uint32_t>(record.size()), record.data());
    }
    bool compacted = false;
    store.commit_transaction(&compacted);
    store.close_handles();
  }
  std::vector<std::string> names;
  {
    vaulder_database database(fs);
    if (database.open_database("/db", 1, "Office", "alice", false) !=
        vaulder_database::open_result::kOpened) {
      return 0;
    }
    names = check_open(database);
  }
  vaulder_database again(fs);
  if (again.open_database("/db", 1, "Office", "alice", false) !=
          vaulder_database::open_result::kOpened ||
      check_open(again) != names) {
    std::abort();
  }
  return 0;
}
