// Reads arbitrary bytes as a users file and as a share-groups file, which a Security Officer
// brings from elsewhere: as given (so the envelope checks run) and with the checksum set right
// (so the collections are read). A load either fails or gives a collection its readers can
// use: no empty element, every share list in ascending order of unique names without editing
// marks, and after the member filter only enabled users of the office with a usable key and
// the rights of a named level. That collection stores, loads back and stores the same bytes.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/records/export_files.h"
#include "engine/records/testing/user_test_support.h"
#include "engine/records/user_info.h"
#include "fuzz_target.h"
#include "platform/testing/fake_file_system.h"

namespace {

constexpr char kFile[] = "/export/file.dat";
constexpr char kAgain[] = "/export/again.dat";

// The office: "ann" with a key that never expires here (no month limit), "bob" without keys.
const vaulder_user_info& Office() {
  static const vaulder_user_info* office = [] {
    auto* users = new vaulder_user_info;
    users->add(vaulder::user_test::user_with_key_sets("ann", 1000, {{"ann", 1, 0, {1}, {2}}}));
    users->add(vaulder::user_test::user_with_key_sets("bob", 1000, {}));
    return users;
  }();
  return *office;
}

void check_groups(const VaulderExportShareGroups& groups) {
  for (int32_t i = 0; i < groups.GetCount(); ++i) {
    const std::string* previous = nullptr;
    for (const auto& entry : groups.Get(i).share_list.get_entries()) {
      const uint32_t word = entry->get_permissions();
      if ((word & vaulder_object_share_list::kEditingMarks) != 0) std::abort();
      if (previous != nullptr && !(*previous < entry->get_user_name())) std::abort();
      previous = &entry->get_user_name();
      if ((word & vaulder_object_share_list::kRemovedMark) != 0) continue;
      if (entry->get_user_name() != "ann") std::abort();
      if (word != vaulder_object_share_list::kReader &&
          word != vaulder_object_share_list::kAuthor &&
          word != vaulder_object_share_list::kManager) {
        std::abort();
      }
    }
  }
}

// Stores `loaded`, loads it back with `load_again` and stores that: the same bytes twice.
template <class T, class Load>
void check_round_trip(T& loaded, platform::testing::FakeFileSystem& files, Load load_again) {
  if (!loaded.StoreToFile(kAgain, files)) std::abort();
  const std::vector<uint8_t> stored = files.Contents(kAgain);
  std::unique_ptr<T> again;
  if (!load_again(again) || again == nullptr) std::abort();
  if (!again->StoreToFile(kAgain, files) || files.Contents(kAgain) != stored) std::abort();
}

void load(const uint8_t* data, size_t size) {
  platform::testing::FakeFileSystem files;
  if (!files.CreateDirectory("/export")) std::abort();
  files.SetContents(kFile, std::vector<uint8_t>(data, data + size));

  std::unique_ptr<VaulderExportUsers> users;
  if (VaulderExportUsers::LoadFromFile(kFile, users, files)) {
    if (users == nullptr) std::abort();
    for (int32_t i = 0; i < users->GetCount(); ++i) static_cast<void>(users->Get(i).user_name);
    check_round_trip(*users, files, [&](std::unique_ptr<VaulderExportUsers>& again) {
      return VaulderExportUsers::LoadFromFile(kAgain, again, files);
    });
  } else if (users != nullptr) {
    std::abort();
  }

  std::unique_ptr<VaulderExportShareGroups> groups;
  if (VaulderExportShareGroups::LoadFromFile(Office(), -1, kFile, groups, files)) {
    if (groups == nullptr) std::abort();
    check_groups(*groups);
    check_round_trip(*groups, files, [&](std::unique_ptr<VaulderExportShareGroups>& again) {
      return VaulderExportShareGroups::LoadFromFile(Office(), -1, kAgain, again, files);
    });
  } else if (groups != nullptr) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  load(data, size);
  if (size < 5) return 0;
  std::vector<uint8_t> fixed(data, data + size);
  fixed[0] = 1;
  const uLong sum = adler32(1, fixed.data() + 5, static_cast<uInt>(size - 5));
  for (int i = 0; i < 4; ++i) fixed[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
  load(fixed.data(), fixed.size());
  return 0;
}
