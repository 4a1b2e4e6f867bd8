// The record store's index file from arbitrary bytes: open either uses it, because it decodes
// and describes the main file exactly, or logs it and rebuilds by scanning; never a crash.
#include <cstdint>

#include "fuzz/store_fuzz_support.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace store_fuzz;
  const std::vector<uint8_t> as_given(data, data + size);
  open_and_check({{kMain, base_main_file()}, {"/db/vaulder.dat.dat_index", as_given}}, true);
  // With the envelope's checksum set right, so that the members are read.
  open_and_check(
      {{kMain, base_main_file()}, {"/db/vaulder.dat.dat_index", with_adler32(data, size, 1, 5)}},
      true);
  return 0;
}
