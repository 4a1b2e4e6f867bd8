// The shared library's fault switches: all off, with no way to turn them on.
#include "core/fault_switches.h"

namespace quillon::core {

std::int32_t fault(FaultSwitch) { return 0; }

const QN_Callback_Table* replacement_callbacks() { return nullptr; }

}  // namespace quillon::core
