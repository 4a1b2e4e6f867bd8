/*
 * Builds and opens OAEP encodings with SHA-1. Encoding lays out the data block in place, masks it
 * with the seed, then masks the seed with the masked block. Decoding undoes the two XOR steps in
 * reverse order and checks the label hash and separator before it releases the message.
 */
#include "hybrid/oaep.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "core/constant_time.h"
#include "hash/sha1.h"
#include "quillon.h"

namespace quillon::hybrid {
namespace {

constexpr std::size_t kHashSize = hash::Sha1::kDigestSize;

void sha1(std::span<const std::uint8_t> data, std::uint8_t digest[kHashSize]) {
  hash::Sha1 h;
  h.init();
  h.update(data.data(), data.size());
  h.finish(digest);
}

// The mask is computed in full before target changes, and is wiped because it would uncover the
// masked bytes.
void xor_mask(std::span<std::uint8_t> target, std::span<const std::uint8_t> seed) {
  std::vector<std::uint8_t> mask(target.size());
  oaep_mgf(seed, mask);
  for (std::size_t i = 0; i < target.size(); ++i) target[i] ^= mask[i];
  explicit_bzero(mask.data(), mask.size());
}

}  // namespace

void oaep_mgf(std::span<const std::uint8_t> seed, std::span<std::uint8_t> mask) {
  std::uint8_t digest[kHashSize];
  std::size_t done = 0;
  for (std::uint32_t c = 0; done < mask.size(); ++c) {
    const std::uint8_t field[4] = {static_cast<std::uint8_t>(c >> 24), 0, 0, 0};
    hash::Sha1 h;
    h.init();
    h.update(seed.data(), seed.size());
    h.update(field, sizeof field);
    h.finish(digest);
    // The last digest is cut to fit: a 107-byte mask takes five full digests and 7 bytes of a
    // sixth.
    const std::size_t take = std::min(mask.size() - done, kHashSize);
    std::copy_n(digest, take, mask.data() + done);
    done += take;
  }
  explicit_bzero(digest, sizeof digest);
}

std::int32_t oaep_encode(std::span<const std::uint8_t> message, std::span<const std::uint8_t> label,
                         const std::uint8_t seed[kOaepSeedSize], std::span<std::uint8_t> em) {
  // The first test keeps the subtraction from wrapping below zero.
  if (em.size() < kOaepOverhead || message.size() > em.size() - kOaepOverhead) {
    return QN_BAD_ARGUMENT;
  }
  const std::span<std::uint8_t> masked_seed = em.first(kOaepSeedSize);
  const std::span<std::uint8_t> db = em.subspan(kOaepSeedSize);
  std::fill(db.begin(), db.end(), 0);
  sha1(label, db.data());
  // With a 127-byte em and a 3-byte message, db has 107 bytes, the separator lands at index 103
  // and the message fills 104 to 106. The longest message, 86 bytes, puts it at index 20, right
  // after the label hash.
  db[db.size() - message.size() - 1] = 0x01;
  std::copy(message.begin(), message.end(), db.end() - static_cast<std::ptrdiff_t>(message.size()));
  std::copy_n(seed, kOaepSeedSize, masked_seed.data());
  // The block must be masked while the seed is still clear, since the next step overwrites the
  // seed.
  xor_mask(db, masked_seed);
  xor_mask(masked_seed, db);
  return QN_OK;
}

std::int32_t oaep_decode(std::span<const std::uint8_t> m, std::size_t em_length,
                         std::span<const std::uint8_t> label, std::uint8_t* out,
                         std::size_t* out_length) {
  if (em_length < kOaepOverhead) return QN_BAD_ARGUMENT;
  if (m.size() > em_length) return QN_OAEP_DECODING_ERROR;
  std::vector<std::uint8_t> em(em_length, 0);
  std::copy(m.begin(), m.end(), em.end() - static_cast<std::ptrdiff_t>(m.size()));
  const std::span<std::uint8_t> seed = std::span(em).first(kOaepSeedSize);
  const std::span<std::uint8_t> db = std::span(em).subspan(kOaepSeedSize);
  // The seed comes first here, as its mask depends only on the still masked block.
  xor_mask(seed, db);
  xor_mask(db, seed);

  std::uint8_t label_hash[kHashSize];
  sha1(label, label_hash);
  bool good = core::equal_in_constant_time(db.data(), label_hash, kHashSize);
  std::size_t separator = kHashSize;
  while (separator < db.size() && db[separator] == 0) ++separator;
  // If only zero bytes follow the hash, separator equals db.size() and the bound check stops the
  // read past the end.
  good = good && separator < db.size() && db[separator] == 0x01;
  std::int32_t status = QN_OAEP_DECODING_ERROR;
  if (good) {
    // Zero when the separator is the last byte, which is a valid empty message.
    const std::size_t length = db.size() - separator - 1;
    std::copy_n(db.data() + separator + 1, length, out);
    *out_length = length;
    status = QN_OK;
  }
  explicit_bzero(em.data(), em.size());
  return status;
}

}  // namespace quillon::hybrid
