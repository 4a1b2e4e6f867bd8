/*
 * Fills and deep-copies a user's trust path and turns a trust level into display text. The path
 * owns its entries through unique pointers, so copying has to build new ones.
 */
#include "engine/records/user_trust_path.h"

void vaulder_user_trust_path::add_entry(const std::string& user_name, uint8_t flag,
                                        int32_t key_index, int64_t time) {
  entries.push_back(std::make_unique<vaulder_user_trust_path_entry>(
      vaulder_user_trust_path_entry{user_name, flag, key_index, time}));
}

void vaulder_user_trust_path::copy(const vaulder_user_trust_path& other) {
  // Without this check, clearing the entries below would destroy the very ones to be copied.
  if (this == &other) return;
  level = other.level;
  entries.clear();
  for (const auto& entry : other.entries) {
    entries.push_back(std::make_unique<vaulder_user_trust_path_entry>(*entry));
  }
}

namespace vaulder {

std::string get_trust_level_text(int32_t level) {
  switch (level) {
    case vaulder_user_trust_path::kUntrusted:
      return "Untrusted";
    case vaulder_user_trust_path::kIndirectlyTrusted:
      return "Indirectly trusted";
    case vaulder_user_trust_path::kFullyTrusted:
      return "Fully trusted";
    default:
      return "Unknown";
  }
}

}  // namespace vaulder
