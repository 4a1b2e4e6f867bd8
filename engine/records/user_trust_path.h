// The trust level of a user and the signature path that leads to it. Filled by the local
// database's trust calculation and copied into each user record; never serialized.
#ifndef ENGINE_RECORDS_USER_TRUST_PATH_H
#define ENGINE_RECORDS_USER_TRUST_PATH_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One key-set signature on the path.
struct vaulder_user_trust_path_entry {
  std::string user_name;   // the signer
  uint8_t flag = 0;        // 1: the signature allows transitive trust (kind 2); 0: kind 1
  int32_t key_index = -1;  // the signer's key index in the signature
  int64_t time = 0;        // the signature's time
};

class vaulder_user_trust_path {
 public:
  static constexpr int32_t kUntrusted = 1;
  static constexpr int32_t kIndirectlyTrusted = 2;
  static constexpr int32_t kFullyTrusted = 3;

  vaulder_user_trust_path() = default;
  vaulder_user_trust_path(const vaulder_user_trust_path& other) { copy(other); }
  vaulder_user_trust_path& operator=(const vaulder_user_trust_path& other) {
    if (this != &other) copy(other);
    return *this;
  }

  // Appends an entry at the end of the path.
  void add_entry(const std::string& user_name, uint8_t flag, int32_t key_index, int64_t time);
  // Takes the other path's level and a copy of each of its entries in order, dropping this
  // path's own entries. Copying a fresh path resets to "Untrusted" with no entries.
  void copy(const vaulder_user_trust_path& other);

  int32_t level = kUntrusted;
  std::vector<std::unique_ptr<vaulder_user_trust_path_entry>> entries;
};

namespace vaulder {

// "Untrusted", "Indirectly trusted", "Fully trusted" for levels 1 to 3, else "Unknown".
std::string get_trust_level_text(int32_t level);

}  // namespace vaulder

#endif  // ENGINE_RECORDS_USER_TRUST_PATH_H
