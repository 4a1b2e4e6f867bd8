// A journal of committed frames from arbitrary bytes beside a valid main file: open applies the
// whole frames whose checksum holds and whose entries fit the main file, drops an unfinished
// one, and reports the store damaged for a whole frame that does not fit; never a crash, never
// a write far past the file.
#include <zlib.h>

#include <cstdint>

#include "fuzz/store_fuzz_support.h"
#include "fuzz_target.h"

namespace {

// The input as one frame: its size field set to the input's size and its checksum set right
// (over the starting size, the cycle of a version 4 frame, the entries, then the size), so that
// the entries' checks and the application run on what the fuzzer writes.
std::vector<uint8_t> as_one_frame(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(data, data + size);
  if (size < 24) return out;
  const bool with_cycle = size >= 32 && out[0] == 4 && out[1] == 0 && out[2] == 0 && out[3] == 0;
  const size_t header = with_cycle ? 32 : 24;
  for (int i = 0; i < 8; ++i) out[16 + i] = static_cast<uint8_t>(uint64_t{size} >> (8 * i));
  uLong sum = adler32(1, out.data() + 8, 8);
  if (with_cycle) sum = adler32(sum, out.data() + 24, 8);
  sum = adler32(sum, out.data() + header, static_cast<uInt>(size - header));
  sum = adler32(sum, out.data() + 16, 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(sum >> (8 * i));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace store_fuzz;
  const char* journal = "/db/vaulder.dat.dat_journal";
  open_and_check({{kMain, base_main_file()}, {journal, std::vector<uint8_t>(data, data + size)}},
                 false);
  open_and_check({{kMain, base_main_file()}, {journal, as_one_frame(data, size)}}, false);
  return 0;
}
