// Fault switches: how tests make the self test, the pair-wise consistency test of new key
// pairs and the callback table fail on purpose.
//
// The shared library is linked with fault_switches_release.cpp, where every switch reads as
// off and nothing can turn one on. Only the object set the tests link has
// fault_switches_testing.cpp in its place, with the switches and the setters declared at the end;
// the setters have no definition in the shared library, so no code of the deliverable can call one.
#ifndef QUILLON_CORE_FAULT_SWITCHES_H
#define QUILLON_CORE_FAULT_SWITCHES_H

#include <cstdint>

#include "quillon.h"

namespace quillon::core {

enum class FaultSwitch : std::uint8_t {
  kSelfTestStatus,     // non-zero: the status every self test returns before its first step
  kKnownAnswer,        // non-zero: the self test's known answer of that number taken damaged
  kPairwiseSignature,  // non-zero: the consistency test of new key pairs signs damaged bytes
};

// The switch's value; 0 (off) in the shared library.
[[nodiscard]] std::int32_t fault(FaultSwitch which);

// The table that replaces the default callbacks when the module context is built; null (the
// defaults) in the shared library.
[[nodiscard]] const QN_Callback_Table* replacement_callbacks();

// Test object set only.
void set_fault_for_testing(FaultSwitch which, std::int32_t value);
// From the next module build on, the library's table is a copy of `replacement` (null goes
// back to the defaults); at once when no module context exists.
void install_callbacks_for_testing(const QN_Callback_Table* replacement);

}  // namespace quillon::core

#endif  // QUILLON_CORE_FAULT_SWITCHES_H
