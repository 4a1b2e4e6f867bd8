/*
 * Maps class tags to the engine's serializable classes. A fixed table, built at compile time,
 * gives each assigned tag its name and version range, and a parallel table holds the factories.
 * The first call that needs a factory runs the registration pass, which fills that second table
 * through register_factory. After that, object_builder creates objects by tag, while find_class
 * reads only the fixed table and needs no registration.
 */
#include "engine/serialization/engine_object_builder.h"

#include <array>
#include <mutex>

#include "engine/base/fatal_error.h"
#include "engine/serialization/serialization_exception.h"

namespace {

// Highest tag in use. The tables have one row more, so that a tag is its own index; a new class
// above 98 needs this raised.
constexpr uint32_t kLastEngineTag = 98;

using entry = vaulder_engine_serializer::class_entry;

// Tags 27 to 69, 72 to 82, 84 to 88 and 91 to 96 are wire messages, all at version 2.
constexpr entry kMessage = {0, "wire message", 2, 2};

// Starts from zeroed rows, where tag 0 marks a row as unassigned. As it is evaluated at compile
// time, a named tag beyond the table would stop the build.
constexpr std::array<entry, kLastEngineTag + 1> make_registry() {
  std::array<entry, kLastEngineTag + 1> rows{};
  const entry named[] = {
      {1, "vaulder_global_values", 5, 5},
      {2, "vaulder_user", 2, 2},
      {3, "vaulder_user_key_signature", 2, 2},
      {4, "vaulder_user_activity", 4, 4},
      {5, "vaulder_object_share_list_entry", 1, 2},
      {6, "vaulder_object_share_list", 1, 2},
      {7, "vaulder_object_share_list_change", 2, 2},
      {8, "vaulder_share_group", 2, 2},
      {9, "vaulder_share_groups", 2, 2},
      {10, "vaulder_object_audit", 2, 2},
      {11, "vaulder_object_key", 2, 2},
      {12, "vaulder_object_unique_id", 2, 2},
      {13, "vaulder_object_version", 2, 2},
      {14, "vaulder_cached_reconstructed_version", 2, 2},
      {15, "vaulder_object", 2, 2},
      {16, "vaulder_deleted_object", 2, 2},
      {17, "vaulder_object_private_data", 2, 2},
      {18, "vaulder_persistent_state", 3, 3},
      {19, "ObfuscatedString", 2, 2},
      {20, "vaulder_hashed_passphrase", 2, 2},
      {21, "vaulder_passphrase_key", 2, 2},
      {22, "vaulder_master_keys", 2, 2},
      {23, "vaulder_master_keys::distributed_other_half", 2, 2},
      {24, "vaulder_master_keys::split", 2, 2},
      {25, "vaulder_key_set", 2, 2},
      {26, "vaulder_digital_signature", 2, 2},
      {71, "vaulder_chat_session", 2, 2},
      {83, "vaulder_office_data", 2, 2},
      {89, "ClearBuffer", 2, 2},
      {90, "vaulder_crypto_manager::shared_key", 2, 2},
      {97, "vaulder_datastore::index", 2, 2},
      {98, "vaulder_database::index", 2, 2},
  };
  for (const entry& row : named) rows[row.tag] = row;
  // Both ends are included. The ranges must stay clear of the named tags, because this loop runs
  // later and would overwrite their rows.
  const uint32_t message_ranges[][2] = {{27, 69}, {72, 82}, {84, 88}, {91, 96}};
  for (const auto& range : message_ranges) {
    for (uint32_t tag = range[0]; tag <= range[1]; ++tag) {
      rows[tag] = kMessage;
      // kMessage carries tag 0, so without this line find_class would take the row for an
      // unassigned one.
      rows[tag].tag = tag;
    }
  }
  return rows;  // row 70 stays unassigned (tag 0)
}

constexpr std::array<entry, kLastEngineTag + 1> kRegistry = make_registry();

// Written only inside the one registration pass, read after it.
std::array<vaulder_engine_serializer::factory, kLastEngineTag + 1> g_factories{};
std::once_flag g_registration_once;
// Per thread, so only the thread running the registration pass may register, even while others
// wait in call_once.
thread_local bool t_registering = false;

void ensure_registered() {
  std::call_once(g_registration_once, [] {
    t_registering = true;
    vaulder::register_engine_classes();
    t_registering = false;
  });
}

}  // namespace

const vaulder_engine_serializer::class_entry* vaulder_engine_serializer::find_class(
    uint32_t class_tag) {
  // The range check comes first because it guards the index. Tags 0 and 70 give null, as does
  // anything above 98.
  if (class_tag > kLastEngineTag || kRegistry[class_tag].tag == 0) return nullptr;
  return &kRegistry[class_tag];
}

void vaulder_engine_serializer::register_factory(uint32_t tag, factory make, uint32_t minimum,
                                                 uint32_t current) {
  const class_entry* row = find_class(tag);
  // The null row test precedes the g_factories index, so a tag out of range never reaches it. A
  // second factory for one tag is refused, and so are versions that differ from the table: tag 5
  // must register with minimum 1 and current 2.
  if (!t_registering || row == nullptr || g_factories[tag] != nullptr ||
      row->minimum_version != minimum || row->current_version != current) {
    VAULDER_FATAL("vaulder_engine_serializer::register_class");
  }
  g_factories[tag] = make;
}

std::unique_ptr<vaulder_serialized_object> vaulder_engine_serializer::object_builder(
    uint32_t class_tag) {
  ensure_registered();
  // A tag may have a row in kRegistry and still no factory; it is refused like an unknown one.
  // This throws instead of stopping the process, so a reader of outside bytes can catch it.
  if (class_tag > kLastEngineTag || g_factories[class_tag] == nullptr) {
    vaulder::throw_serialization_failure(
        "vaulder_engine_serializer::object_builder: unknown class tag");
  }
  return g_factories[class_tag]();
}

std::vector<uint32_t> vaulder_engine_serializer::registered_tags() {
  ensure_registered();
  std::vector<uint32_t> tags;
  // Starts at 1 because tag 0 is never assigned; the result is in ascending order.
  for (uint32_t tag = 1; tag <= kLastEngineTag; ++tag) {
    if (g_factories[tag] != nullptr) tags.push_back(tag);
  }
  return tags;
}
