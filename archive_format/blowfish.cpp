/*
 * Encrypts and decrypts 8-byte blocks with Blowfish, singly or chained as CBC. blowfish_set_key
 * has to fill the schedule first, running the cipher on the very schedule it is building; the
 * block and CBC functions then just read it. Between CBC calls the chain lives in the caller's
 * vector, and blowfish_wipe clears the key material at the end.
 */
#include "archive_format/blowfish.h"

#include <cstring>

#include "archive_format/archive_bytes.h"
#include "archive_format/blowfish_tables.h"

namespace vaulder::archive {
namespace {

// The rounds are written out: the library is compiled for size, which would keep a round loop
// rolled, and the unrolled form runs at the speed of the peer's C implementation.
#define VAULDER_BF_F(s, x)                                         \
  ((((s).boxes[0][(x) >> 24] + (s).boxes[1][((x) >> 16) & 0xff]) ^ \
    (s).boxes[2][((x) >> 8) & 0xff]) +                             \
   (s).boxes[3][(x)&0xff])
// Does two rounds, with l and r trading roles instead of being swapped. It expands to two
// statements, so it cannot be the unbraced body of an if or a loop.
#define VAULDER_BF_ROUNDS(s, l, r, k0, k1)   \
  r ^= VAULDER_BF_F(s, l) ^ (s).subkeys[k0]; \
  l ^= VAULDER_BF_F(s, r) ^ (s).subkeys[k1]

// Subkey 0 goes in before the rounds, 1 to 16 within them and 17 after them. The halves are stored
// crossed, as the cipher leaves out the swap after its last round.
inline void encrypt_words(const blowfish_schedule& s, uint32_t* left, uint32_t* right) {
  uint32_t l = *left ^ s.subkeys[0];
  uint32_t r = *right;
  VAULDER_BF_ROUNDS(s, l, r, 1, 2);
  VAULDER_BF_ROUNDS(s, l, r, 3, 4);
  VAULDER_BF_ROUNDS(s, l, r, 5, 6);
  VAULDER_BF_ROUNDS(s, l, r, 7, 8);
  VAULDER_BF_ROUNDS(s, l, r, 9, 10);
  VAULDER_BF_ROUNDS(s, l, r, 11, 12);
  VAULDER_BF_ROUNDS(s, l, r, 13, 14);
  VAULDER_BF_ROUNDS(s, l, r, 15, 16);
  *left = r ^ s.subkeys[17];
  *right = l;
}

// The same steps with the subkeys taken from 17 down to 0 undo encrypt_words; the round function
// needs no inverse.
inline void decrypt_words(const blowfish_schedule& s, uint32_t* left, uint32_t* right) {
  uint32_t l = *left ^ s.subkeys[17];
  uint32_t r = *right;
  VAULDER_BF_ROUNDS(s, l, r, 16, 15);
  VAULDER_BF_ROUNDS(s, l, r, 14, 13);
  VAULDER_BF_ROUNDS(s, l, r, 12, 11);
  VAULDER_BF_ROUNDS(s, l, r, 10, 9);
  VAULDER_BF_ROUNDS(s, l, r, 8, 7);
  VAULDER_BF_ROUNDS(s, l, r, 6, 5);
  VAULDER_BF_ROUNDS(s, l, r, 4, 3);
  VAULDER_BF_ROUNDS(s, l, r, 2, 1);
  *left = r ^ s.subkeys[0];
  *right = l;
}

#undef VAULDER_BF_ROUNDS
#undef VAULDER_BF_F

}  // namespace

void blowfish_set_key(blowfish_schedule* schedule, const uint8_t* key, std::size_t size) {
  // The 18 subkeys take 4 key bytes each, 72 in all, so a longer key can add nothing.
  if (size > 72) size = 72;
  std::memcpy(schedule->subkeys, kBlowfishInitialSubkeys, sizeof schedule->subkeys);
  std::memcpy(schedule->boxes, kBlowfishInitialBoxes, sizeof schedule->boxes);
  // j runs on from one subkey to the next: a key of bytes A, B, C gives the words ABCA, BCAB, CABC
  // and so on.
  std::size_t j = 0;
  for (uint32_t& subkey : schedule->subkeys) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      word = word << 8 | key[j];
      j = j + 1 == size ? 0 : j + 1;
    }
    subkey ^= word;
  }
  // Starting from a zero block, each result fills the next two words and is also the next input.
  // The order matters, because later runs use the words already replaced: 9 runs for the subkeys,
  // then 512 for the boxes.
  uint32_t l = 0;
  uint32_t r = 0;
  for (int i = 0; i < 18; i += 2) {
    encrypt_words(*schedule, &l, &r);
    schedule->subkeys[i] = l;
    schedule->subkeys[i + 1] = r;
  }
  for (auto& box : schedule->boxes) {
    for (int i = 0; i < 256; i += 2) {
      encrypt_words(*schedule, &l, &r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

// Both halves are loaded before anything is stored, so in and out may be the same block.
void blowfish_encrypt_block(const blowfish_schedule& schedule, const uint8_t in[8],
                            uint8_t out[8]) {
  uint32_t l = load_be32(in);
  uint32_t r = load_be32(in + 4);
  encrypt_words(schedule, &l, &r);
  store_be32(out, l);
  store_be32(out + 4, r);
}

void blowfish_decrypt_block(const blowfish_schedule& schedule, const uint8_t in[8],
                            uint8_t out[8]) {
  uint32_t l = load_be32(in);
  uint32_t r = load_be32(in + 4);
  decrypt_words(schedule, &l, &r);
  store_be32(out, l);
  store_be32(out + 4, r);
}

void blowfish_cbc_encrypt(const blowfish_schedule& schedule, const uint8_t* in, uint8_t* out,
                          std::size_t size, uint8_t vector[8]) {
  uint32_t l = load_be32(vector);
  uint32_t r = load_be32(vector + 4);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    // l and r still hold the previous cipher block, or the vector at the start, which is what CBC
    // mixes into the plain text.
    l ^= load_be32(in + i);
    r ^= load_be32(in + i + 4);
    encrypt_words(schedule, &l, &r);
    store_be32(out + i, l);
    store_be32(out + i + 4, r);
  }
  store_be32(vector, l);
  store_be32(vector + 4, r);
}

void blowfish_cbc_decrypt(const blowfish_schedule& schedule, const uint8_t* in, uint8_t* out,
                          std::size_t size, uint8_t vector[8]) {
  uint32_t chain_l = load_be32(vector);
  uint32_t chain_r = load_be32(vector + 4);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    // Kept apart because the store below may overwrite it when in equals out, and the next block
    // needs it for its chain.
    const uint32_t cipher_l = load_be32(in + i);
    const uint32_t cipher_r = load_be32(in + i + 4);
    uint32_t l = cipher_l;
    uint32_t r = cipher_r;
    decrypt_words(schedule, &l, &r);
    store_be32(out + i, l ^ chain_l);
    store_be32(out + i + 4, r ^ chain_r);
    chain_l = cipher_l;
    chain_r = cipher_r;
  }
  store_be32(vector, chain_l);
  store_be32(vector + 4, chain_r);
}

void blowfish_wipe(blowfish_schedule* schedule) { wipe(schedule, sizeof *schedule); }

}  // namespace vaulder::archive
