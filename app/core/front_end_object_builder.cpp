/*
 * Turns a class tag into a new object, asking the engine's classes first and a locked map of
 * registered factories second. Registration refuses tags the engine knows, so the two sources
 * cannot overlap. A bad registration is fatal, whereas a failed lookup or allocation here is
 * logged and gives null.
 */
#include "app/core/front_end_object_builder.h"

#include <map>
#include <mutex>
#include <new>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serialized_object.h"

namespace vaulder_app {
namespace {

struct ClassTable {
  std::mutex mutex;
  std::map<uint32_t, FrontEndFactory> factories;  // guarded by mutex
};

ClassTable& Table() {
  // Built on first use, so a registration made during another file's static initialisation already
  // finds a working table.
  static ClassTable table;
  return table;
}

bool IsEngineTag(uint32_t class_tag) {
  return vaulder_engine_serializer::find_class(class_tag) != nullptr;
}

}  // namespace

void RegisterFrontEndClass(uint32_t class_tag, FrontEndFactory factory) {
  if (class_tag == 0 || factory == nullptr || IsEngineTag(class_tag)) {
    VAULDER_FATAL("RegisterFrontEndClass");
  }
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto [entry, added] = table.factories.emplace(class_tag, factory);
  if (!added && entry->second != factory) VAULDER_FATAL("RegisterFrontEndClass");
}

std::unique_ptr<vaulder_serialized_object> VaulderFrontEndObjectBuilder(uint32_t class_tag) {
  if (IsEngineTag(class_tag)) return vaulder_engine_serializer::object_builder(class_tag);
  // The pointer is copied out under the lock and called after its release, so a factory may itself
  // use the table without deadlock.
  FrontEndFactory factory = nullptr;
  {
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.factories.find(class_tag);
    if (found != table.factories.end()) factory = found->second;
  }
  if (factory == nullptr) {
    vaulder::WriteLogLine("VaulderFrontEndObjectBuilder: unknown class tag " +
                          std::to_string(class_tag));
    return nullptr;
  }
  try {
    return factory();
  } catch (const std::bad_alloc&) {
    vaulder::WriteLogLine("VaulderFrontEndObjectBuilder: out of memory for class tag " +
                          std::to_string(class_tag));
    return nullptr;
  }
}

}  // namespace vaulder_app
