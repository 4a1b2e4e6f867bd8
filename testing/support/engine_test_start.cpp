// Start-up of every test program that links the engine: calibrated passphrase hashes stop at
// the minimum round count instead of running for the deliverable's minimum time. The tests
// make accounts, change passphrases and log in hundreds of times, and every login replays the
// count its account was calibrated to, so half a second per calibration became most of the
// client tests' run time. What is hashed, and the minimum count, stay as they are. Tests of
// the calibration itself put the deliverable's time back for their duration
// (key_chain_test::minimum_hashing_time_scope). An object library, not a static one: the
// linker keeps this file although nothing refers to it.
#include "engine/crypto/minimum_hashing_time.h"

namespace {

const bool kHashingTimeLowered = [] {
  vaulder::SetMinimumHashingTimeForTesting(0);
  return true;
}();

}  // namespace
