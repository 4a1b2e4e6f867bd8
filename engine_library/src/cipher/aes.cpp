// Portable AES (FIPS 197) with 32-bit round tables, the shared key schedule, and the choice
// between the portable and the AES-NI routines.
#include "cipher/aes.h"

#include <array>
#include <cstring>

#include "cipher/aes_ni.h"
#include "cipher/block_bytes.h"
#include "core/byte_order.h"

namespace quillon::cipher {
namespace {

using core::load_be32;
using core::store_be32;

constexpr std::uint8_t xtime(std::uint8_t a) {
  return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
}

constexpr std::uint8_t gmul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & 1) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

constexpr std::uint8_t rotl8(std::uint8_t x, int n) {
  return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr std::uint32_t rotr32(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

constexpr std::uint32_t word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) | b3;
}

// FIPS 197 section 5.1.1: multiplicative inverse in GF(2^8), then the affine transform.
// Te holds MixColumns of one S-box output in row 0 ({02,01,01,03}), Td InvMixColumns of
// one inverse S-box output ({0e,09,0d,0b}); the other rows are byte rotations.
struct Tables {
  std::array<std::uint8_t, 256> sbox{};
  std::array<std::uint8_t, 256> inv_sbox{};
  std::array<std::uint32_t, 256> te{};
  std::array<std::uint32_t, 256> td{};
};

constexpr Tables make_tables() {
  Tables t;
  for (int x = 0; x < 256; ++x) {
    std::uint8_t inv = 0;
    if (x != 0) {
      // x^254 = x^-1 in GF(2^8).
      std::uint8_t base = static_cast<std::uint8_t>(x);
      std::uint8_t acc = 1;
      for (int e = 254; e != 0; e >>= 1) {
        if (e & 1) acc = gmul(acc, base);
        base = gmul(base, base);
      }
      inv = acc;
    }
    const std::uint8_t s = static_cast<std::uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^
                                                     rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
    t.sbox[x] = s;
    t.inv_sbox[s] = static_cast<std::uint8_t>(x);
  }
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = t.sbox[x];
    t.te[x] = word(gmul(s, 2), s, s, gmul(s, 3));
    const std::uint8_t si = t.inv_sbox[x];
    t.td[x] = word(gmul(si, 14), gmul(si, 9), gmul(si, 13), gmul(si, 11));
  }
  return t;
}

constexpr Tables kTables = make_tables();

bool g_hardware_allowed = true;

std::uint32_t sub_word(std::uint32_t w) {
  const auto& s = kTables.sbox;
  return word(s[w >> 24], s[(w >> 16) & 0xff], s[(w >> 8) & 0xff], s[w & 0xff]);
}

// xtime of the four bytes of a word at once, without a branch on the key's bytes.
constexpr std::uint32_t xtime4(std::uint32_t w) {
  return ((w & 0x7f7f7f7fu) << 1) ^ (((w >> 7) & 0x01010101u) * 0x1bu);
}

constexpr std::uint32_t rotl32(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// InvMixColumns of one column, for the decryption schedule: every byte's multiples by 9, 11,
// 13 and 14 come from its three doublings, and byte rotations line up the column's rows.
constexpr std::uint32_t inv_mix_column(std::uint32_t w) {
  const std::uint32_t x2 = xtime4(w), x4 = xtime4(x2), x8 = xtime4(x4);
  const std::uint32_t by9 = x8 ^ w, by11 = x8 ^ x2 ^ w, by13 = x8 ^ x4 ^ w, by14 = x8 ^ x4 ^ x2;
  return by14 ^ rotl32(by11, 8) ^ rotl32(by13, 16) ^ rotl32(by9, 24);
}

// The textbook form, kept to check the one above when the library is compiled.
constexpr std::uint32_t inv_mix_column_bytewise(std::uint32_t w) {
  const std::uint8_t b0 = w >> 24, b1 = (w >> 16) & 0xff, b2 = (w >> 8) & 0xff, b3 = w & 0xff;
  return word(gmul(b0, 14) ^ gmul(b1, 11) ^ gmul(b2, 13) ^ gmul(b3, 9),
              gmul(b0, 9) ^ gmul(b1, 14) ^ gmul(b2, 11) ^ gmul(b3, 13),
              gmul(b0, 13) ^ gmul(b1, 9) ^ gmul(b2, 14) ^ gmul(b3, 11),
              gmul(b0, 11) ^ gmul(b1, 13) ^ gmul(b2, 9) ^ gmul(b3, 14));
}
// Both forms are linear over GF(2), so agreeing on the 32 one-bit words is agreeing on all.
constexpr bool inv_mix_column_forms_agree() {
  for (int i = 0; i < 32; ++i) {
    if (inv_mix_column(1u << i) != inv_mix_column_bytewise(1u << i)) return false;
  }
  return true;
}
static_assert(inv_mix_column_forms_agree());

// FIPS 197 section 5.2 key expansion into words w[0 .. 4(Nr+1)).
bool expand_key(const std::uint8_t* key, std::size_t key_length, std::uint32_t* w, int* rounds) {
  if (key == nullptr || (key_length != 16 && key_length != 24 && key_length != 32)) return false;
  const int nk = static_cast<int>(key_length / 4);
  const int nr = nk + 6;
  for (int i = 0; i < nk; ++i) w[i] = load_be32(key + 4 * i);
  std::uint8_t rcon = 1;
  for (int i = nk; i < 4 * (nr + 1); ++i) {
    std::uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = sub_word(rotr32(temp, 24)) ^ (std::uint32_t{rcon} << 24);
      rcon = xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      temp = sub_word(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  *rounds = nr;
  return true;
}

void store_words(std::uint8_t* out, const std::uint32_t* w, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) store_be32(out + 4 * i, w[i]);
}

bool use_hardware() { return g_hardware_allowed && aes_ni::available(); }

// One block through the cipher (FIPS 197 section 5.1) or the equivalent inverse cipher
// (section 5.3.5). Column i of a round reads rows 0..3 from columns i, i+1, i+2, i+3
// (ShiftRows) or i, i-1, i-2, i-3 (InvShiftRows).
template <bool Inverse>
void crypt_block(const std::uint8_t* rk, int rounds, const std::uint8_t* in, std::uint8_t* out) {
  constexpr int kStep = Inverse ? 3 : 1;
  const auto& table = Inverse ? kTables.td : kTables.te;
  const auto& box = Inverse ? kTables.inv_sbox : kTables.sbox;
  std::uint32_t s[4], t[4];
  for (int i = 0; i < 4; ++i) s[i] = load_be32(in + 4 * i) ^ load_be32(rk + 4 * i);
  for (int r = 1; r < rounds; ++r) {
    rk += 16;
    for (int i = 0; i < 4; ++i) {
      t[i] = table[s[i] >> 24] ^ rotr32(table[(s[(i + kStep) % 4] >> 16) & 0xff], 8) ^
             rotr32(table[(s[(i + 2 * kStep) % 4] >> 8) & 0xff], 16) ^
             rotr32(table[s[(i + 3 * kStep) % 4] & 0xff], 24) ^ load_be32(rk + 4 * i);
    }
    for (int i = 0; i < 4; ++i) s[i] = t[i];
  }
  rk += 16;
  for (int i = 0; i < 4; ++i) {
    store_be32(out + 4 * i,
               word(box[s[i] >> 24], box[(s[(i + kStep) % 4] >> 16) & 0xff],
                    box[(s[(i + 2 * kStep) % 4] >> 8) & 0xff], box[s[(i + 3 * kStep) % 4] & 0xff]) ^
                   load_be32(rk + 4 * i));
  }
}

}  // namespace

void AesSchedule::wipe() { explicit_bzero(this, sizeof *this); }

bool aes_hardware_available() { return aes_ni::available(); }

void set_aes_hardware_allowed(bool allowed) { g_hardware_allowed = allowed; }

bool Aes::init_encrypt(const std::uint8_t* key, std::size_t key_length) {
  std::uint32_t w[4 * (kAesMaxRounds + 1)];
  int rounds = 0;
  const bool ok = expand_key(key, key_length, w, &rounds);
  if (ok) {
    store_words(schedule_.round_keys, w, 4 * (rounds + 1));
    schedule_.rounds = static_cast<std::uint8_t>(rounds);
    schedule_.hardware = use_hardware();
  }
  explicit_bzero(w, sizeof w);
  return ok;
}

bool Aes::init_decrypt(const std::uint8_t* key, std::size_t key_length) {
  std::uint32_t w[4 * (kAesMaxRounds + 1)];
  int rounds = 0;
  const bool ok = expand_key(key, key_length, w, &rounds);
  if (ok && use_hardware()) {
    // AESIMC gives the same round keys as the portable loop below, in a few cycles each.
    alignas(16) std::uint8_t forward[sizeof schedule_.round_keys];
    store_words(forward, w, 4 * (rounds + 1));
    aes_ni::inverse_round_keys(forward, rounds, schedule_.round_keys);
    explicit_bzero(forward, sizeof forward);
    schedule_.rounds = static_cast<std::uint8_t>(rounds);
    schedule_.hardware = true;
  } else if (ok) {
    for (int r = 0; r <= rounds; ++r) {
      const std::uint32_t* src = w + 4 * (rounds - r);
      std::uint32_t dk[4];
      for (int c = 0; c < 4; ++c) {
        dk[c] = (r == 0 || r == rounds) ? src[c] : inv_mix_column(src[c]);
      }
      store_words(schedule_.round_keys + 16 * r, dk, 4);
      explicit_bzero(dk, sizeof dk);
    }
    schedule_.rounds = static_cast<std::uint8_t>(rounds);
    schedule_.hardware = use_hardware();
  }
  explicit_bzero(w, sizeof w);
  return ok;
}

void Aes::encrypt_ecb(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const {
  if (schedule_.hardware) {
    aes_ni::encrypt_ecb(schedule_.round_keys, schedule_.rounds, in, out, blocks);
    return;
  }
  for (std::size_t i = 0; i < blocks; ++i) {
    crypt_block<false>(schedule_.round_keys, schedule_.rounds, in + 16 * i, out + 16 * i);
  }
}

void Aes::encrypt_cbc(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks) const {
  if (schedule_.hardware) {
    aes_ni::encrypt_cbc(schedule_.round_keys, schedule_.rounds, chain, in, out, blocks);
    return;
  }
  for (std::size_t i = 0; i < blocks; ++i) {
    xor_bytes(chain, chain, in + 16 * i, kAesBlockSize);
    crypt_block<false>(schedule_.round_keys, schedule_.rounds, chain, chain);
    std::memcpy(out + 16 * i, chain, kAesBlockSize);
  }
}

void Aes::decrypt_ecb(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const {
  if (schedule_.hardware) {
    aes_ni::decrypt_ecb(schedule_.round_keys, schedule_.rounds, in, out, blocks);
    return;
  }
  for (std::size_t i = 0; i < blocks; ++i) {
    crypt_block<true>(schedule_.round_keys, schedule_.rounds, in + 16 * i, out + 16 * i);
  }
}

void Aes::decrypt_cbc(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks) const {
  if (schedule_.hardware) {
    aes_ni::decrypt_cbc(schedule_.round_keys, schedule_.rounds, chain, in, out, blocks);
    return;
  }
  std::uint8_t cipher_block[kAesBlockSize];
  for (std::size_t i = 0; i < blocks; ++i) {
    std::memcpy(cipher_block, in + 16 * i, kAesBlockSize);
    crypt_block<true>(schedule_.round_keys, schedule_.rounds, cipher_block, out + 16 * i);
    xor_bytes(out + 16 * i, out + 16 * i, chain, kAesBlockSize);
    std::memcpy(chain, cipher_block, kAesBlockSize);
  }
}

}  // namespace quillon::cipher
