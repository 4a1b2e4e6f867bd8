// A committed transaction log from arbitrary bytes beside a valid main file: open applies it
// only when it passes every check of the first pass, else reports the store damaged; never a
// crash, never a write far past the file.
#include <cstdint>

#include "fuzz/store_fuzz_support.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace store_fuzz;
  const char* commit = "/db/vaulder.dat.dat_commit_transaction";
  open_and_check({{kMain, base_main_file()}, {commit, std::vector<uint8_t>(data, data + size)}},
                 false);
  // With the checksum set right, so that the second pass runs on what the checks let through.
  open_and_check({{kMain, base_main_file()}, {commit, with_adler32(data, size, 4, 8)}}, false);
  return 0;
}
