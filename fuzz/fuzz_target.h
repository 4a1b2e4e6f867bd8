// The entry point every fuzz target defines: libFuzzer calls it with each input, and the
// replay program (replay_main.cpp) with each file of the target's corpus.
#ifndef FUZZ_FUZZ_TARGET_H
#define FUZZ_FUZZ_TARGET_H

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#endif  // FUZZ_FUZZ_TARGET_H
