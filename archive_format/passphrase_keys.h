// The secret phrase of an archive and the keys derived from it: SHA-1 over the phrase's
// bytes and a 20-byte random salt, re-hashed a counted number of times; the key is the first
// 16 bytes of the last digest.
#ifndef ARCHIVE_FORMAT_PASSPHRASE_KEYS_H
#define ARCHIVE_FORMAT_PASSPHRASE_KEYS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vaulder::archive {

inline constexpr std::size_t kArchiveKeySize = 16;
inline constexpr std::size_t kSaltSize = 20;
// The writer re-hashes at least this often and for at least kRoundMilliseconds, and never
// more than kMaximumRounds, the most the reader accepts.
inline constexpr uint32_t kMinimumRounds = 10000;
inline constexpr uint32_t kMaximumRounds = 1000000;
inline constexpr uint64_t kRoundMilliseconds = 1000;

// A secret phrase handed out one byte at a time, so that its owner (a masked string) never
// has to hold it in clear as a whole.
class phrase_source {
 public:
  virtual ~phrase_source() = default;
  virtual std::size_t size() const = 0;
  virtual uint8_t byte_at(std::size_t index) const = 0;
};

// A phrase the caller holds in clear (tests, and the empty phrase).
class plain_phrase final : public phrase_source {
 public:
  explicit plain_phrase(std::string_view text) : text_(text) {}
  std::size_t size() const override { return text_.size(); }
  uint8_t byte_at(std::size_t index) const override { return static_cast<uint8_t>(text_[index]); }

 private:
  std::string_view text_;
};

// Fills `data` with `size` random bytes; false when it could not.
using random_bytes_callback = std::function<bool(uint8_t* data, std::size_t size)>;
// A millisecond tick that never goes back.
using tick_callback = std::function<uint64_t()>;

// The monotonic clock in milliseconds: the tick when none is injected.
uint64_t steady_milliseconds();

struct passphrase_key {
  uint8_t key[kArchiveKeySize];
  uint8_t salt[kSaltSize];
  uint32_t rounds;
};

// Writing side. Draws the salt; with an empty phrase the count is 0 (the key is the first 16
// bytes of SHA-1 of the salt alone). Otherwise reads the tick once, then re-hashes until
// kMaximumRounds rounds are done, or until at least kMinimumRounds are done and the tick has
// advanced by kRoundMilliseconds; the tick is read after every round from the
// kMinimumRounds-th on. False (and *out zeroed) when the random bytes fail.
[[nodiscard]] bool derive_passphrase_key_for_writing(const phrase_source& phrase,
                                                     const random_bytes_callback& random,
                                                     const tick_callback& tick,
                                                     passphrase_key* out);

// Reading side: exactly `rounds` re-hashings of SHA-1(phrase || salt).
void derive_passphrase_key_for_reading(const phrase_source& phrase, const uint8_t salt[kSaltSize],
                                       uint32_t rounds, uint8_t key[kArchiveKeySize]);

}  // namespace vaulder::archive

#endif  // ARCHIVE_FORMAT_PASSPHRASE_KEYS_H
