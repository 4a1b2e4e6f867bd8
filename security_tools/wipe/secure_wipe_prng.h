// SecureWipePRNG: the process-wide generator of the secure wipe's random passes and names.
#ifndef SECURITY_TOOLS_WIPE_SECURE_WIPE_PRNG_H
#define SECURITY_TOOLS_WIPE_SECURE_WIPE_PRNG_H

#include <cstddef>
#include <cstdint>
#include <mutex>

// Bob Jenkins' ISAAC-32 with RANDSIZL 8 (http://burtleburtle.net/bob/rand/isaacafa.html):
// seeded once with 1024 bytes, then every word comes from the standard rand step. Any thread
// may call; every operation holds the generator's lock. Drawing from an unseeded generator is
// a broken invariant (the fatal stop).
class SecureWipePRNG {
 public:
  static constexpr size_t kSeedSize = 1024;

  SecureWipePRNG() = default;
  virtual ~SecureWipePRNG();
  SecureWipePRNG(const SecureWipePRNG&) = delete;
  SecureWipePRNG& operator=(const SecureWipePRNG&) = delete;

  // a, b, c := 0; the seed becomes the result array and randinit runs with its flag set,
  // leaving the result count at 256. The caller wipes its copy of the seed.
  void Seed(const uint8_t (&seed)[kSeedSize]);
  bool IsSeeded() const;
  // The next word of the standard rand step: a new generation when the count is used up,
  // then result[--count].
  uint32_t PseudoRandomWord();
  // length / 4 little-endian words, then the low bytes of one more word for the rest.
  void FillBuffer(void* buffer, size_t length);

 private:
  static constexpr int kSize = 256;
  void Generate();
  void Init();
  uint32_t NextWordLocked();

  mutable std::mutex lock_;
  bool seeded_ = false;  // guarded by lock_, as is everything below
  int32_t count_ = 0;
  uint32_t result_[kSize] = {};
  uint32_t memory_[kSize] = {};
  uint32_t a_ = 0;
  uint32_t b_ = 0;
  uint32_t c_ = 0;
};

#endif  // SECURITY_TOOLS_WIPE_SECURE_WIPE_PRNG_H
