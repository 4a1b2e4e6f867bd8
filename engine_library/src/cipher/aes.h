// AES block cipher (FIPS 197) with ECB and CBC over whole 16-byte blocks.
//
// A schedule is built for one direction: for encryption the FIPS 197 round keys, for
// decryption the round keys of the equivalent inverse cipher (FIPS 197 section 5.3.5:
// reverse order, InvMixColumns applied to rounds 1..Nr-1). Round keys are kept as bytes in
// the order FIPS 197 writes them, which is also the operand layout of the AES-NI
// instructions, so the portable and the hardware code share one schedule.
//
// The hardware path (AES-NI) is chosen when the schedule is built, if the processor has it
// and set_aes_hardware_allowed() has not switched it off. Aes is trivially destructible and hold no
// pointer, so they can live inside fixed-size context blocks; call wipe() before such a block is
// released.
//
// Every ECB and CBC routine accepts in == out (in place); other overlaps are not allowed.
#ifndef QUILLON_CIPHER_AES_H
#define QUILLON_CIPHER_AES_H

#include <cstddef>
#include <cstdint>

namespace quillon::cipher {

inline constexpr std::size_t kAesBlockSize = 16;
inline constexpr std::size_t kAesMaxRounds = 14;

// Round keys of one direction.
struct AesSchedule {
  alignas(16) std::uint8_t round_keys[(kAesMaxRounds + 1) * kAesBlockSize];
  std::uint8_t rounds;
  bool hardware;

  void wipe();
};

class Aes {
 public:
  // False (and nothing usable) when key_length is not 16, 24 or 32.
  [[nodiscard]] bool init_encrypt(const std::uint8_t* key, std::size_t key_length);
  [[nodiscard]] bool init_decrypt(const std::uint8_t* key, std::size_t key_length);

  // The encrypt routines need an init_encrypt() schedule and the decrypt routines an
  // init_decrypt() one; the other schedule gives meaningless output, never a fault.
  void encrypt_ecb(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
  // chain: the 16-byte chaining value, left at the last ciphertext block.
  void encrypt_cbc(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) const;
  void decrypt_ecb(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
  // chain: the 16-byte chaining value, left at the last ciphertext block read.
  void decrypt_cbc(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) const;

  [[nodiscard]] bool uses_hardware() const { return schedule_.hardware; }
  void wipe() { schedule_.wipe(); }

 private:
  AesSchedule schedule_;
};

// True when the processor offers AES-NI (and SSE4.1).
[[nodiscard]] bool aes_hardware_available();
// Test switch: with false, schedules built from now on use the portable code. Not
// thread-safe; meant for tests that run the same vectors on both paths.
void set_aes_hardware_allowed(bool allowed);

}  // namespace quillon::cipher

#endif  // QUILLON_CIPHER_AES_H
