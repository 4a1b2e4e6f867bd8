// The tests' fault switches: linked only into the object set the tests link, in place of
// fault_switches_release.cpp.
#include <cstddef>

#include "core/callbacks.h"
#include "core/fault_switches.h"
#include "core/module.h"

namespace quillon::core {
namespace {

constexpr std::size_t kSwitches = 3;
std::int32_t g_faults[kSwitches] = {};
bool g_has_replacement = false;
QN_Callback_Table g_replacement{};

}  // namespace

std::int32_t fault(FaultSwitch which) { return g_faults[static_cast<std::size_t>(which)]; }

const QN_Callback_Table* replacement_callbacks() {
  return g_has_replacement ? &g_replacement : nullptr;
}

void set_fault_for_testing(FaultSwitch which, std::int32_t value) {
  g_faults[static_cast<std::size_t>(which)] = value;
}

void install_callbacks_for_testing(const QN_Callback_Table* replacement) {
  g_has_replacement = replacement != nullptr;
  if (replacement != nullptr) g_replacement = *replacement;
  if (!module_exists()) reset_callbacks();
}

}  // namespace quillon::core
