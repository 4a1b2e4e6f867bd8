// Slot scans of arbitrary bytes: as a main file scanned at open, and as a committed compaction
// copied over a valid main file. Either the slots tile the file and the index describes it, or
// open reports the store damaged; never a crash or an allocation beyond the file.
#include <cstdint>

#include "fuzz/store_fuzz_support.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace store_fuzz;
  const std::vector<uint8_t> bytes(data, data + size);
  open_and_check({{kMain, bytes}}, false);
  open_and_check({{kMain, base_main_file()}, {"/db/vaulder.dat.dat_commit_compact", bytes}}, false);
  return 0;
}
