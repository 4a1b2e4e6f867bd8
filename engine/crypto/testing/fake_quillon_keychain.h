// The recording engine stand-in of fake_quillon.h, completed with what the key chain needs:
// a quiet SHA-512 (a passphrase hash makes 16384 rounds and more), keys of any length in
// export and import (shares are longer than keys), secret encryption for the holder of a
// public key, and threshold sharing.
//
// The stand-ins keep the engine's contracts that the crypto manager relies on (slots,
// size queries, statuses 7, 26, 30, 33, -21) but not its cryptography:
// - an exported key is an 8-byte tag of the wrapping key and the key bytes XORed with a
//   stream of it (26 under another wrapping key);
// - an encrypted secret is u32 LE header length, the header, an 8-byte tag of the
//   recipient's public key and the key bytes XORed with a stream of that key; only a
//   session whose own public key has that tag decrypts it (else 30); the size answer is an
//   upper bound, as the engine's is;
// - a share is {type byte, x, k, n, u32 split number, the secret bytes}; recovery needs k
//   shares of one split with distinct x (else 7).
#ifndef ENGINE_CRYPTO_TESTING_FAKE_QUILLON_KEYCHAIN_H
#define ENGINE_CRYPTO_TESTING_FAKE_QUILLON_KEYCHAIN_H

#include <openssl/evp.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "engine/crypto/testing/fake_quillon.h"

namespace vaulder {

namespace fake_keychain {

using bytes = std::vector<uint8_t>;

struct state {
  std::map<std::pair<int32_t, int32_t>, bytes> sha512;  // {session, handle} -> data so far
  uint32_t splits = 0;
  long sha512_calls = 0;
};

inline state* keys = nullptr;

inline bytes Hash(const EVP_MD* md, const bytes& data) {
  bytes out(EVP_MD_size(md));
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr);
  return out;
}

// A stream of n bytes from `seed` (SHA-256 in counter mode).
inline bytes Stream(const bytes& seed, size_t n) {
  bytes out;
  for (uint32_t i = 0; out.size() < n; ++i) {
    bytes input(seed);
    input.push_back(static_cast<uint8_t>(i));
    const bytes block = Hash(EVP_sha256(), input);
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(n);
  return out;
}

inline fake_quillon::session_state* Session(int32_t s) { return fake_quillon::Session(s); }

// Appends an update's bytes to what a handle has absorbed (null: the handle is not open).
inline int32_t Absorb(bytes* absorbed, const void* data, uint32_t length) {
  if (absorbed == nullptr) return 33;
  if (data == nullptr) return 4097;
  const auto* p = static_cast<const uint8_t*>(data);
  absorbed->insert(absorbed->end(), p, p + length);
  return 0;
}

// SHA-512 runs thousands of times per passphrase hash, so these three keep no call record
// and no open/close counts; they still count lock violations.
inline void NoteQuietly() {
  if (ProcessWideLockHeldByThisThread()) ++fake_quillon::g->lock_violations;
  const vaulder_crypto_manager* m = fake_quillon::g->manager;
  if (m != nullptr && !m->lock_held_by_this_thread()) ++fake_quillon::g->lock_violations;
  ++keys->sha512_calls;
}

inline int32_t Sha512Init(int32_t s, uint32_t* handle) {
  NoteQuietly();
  if (Session(s) == nullptr) return 33;
  int32_t h = 0;
  while (keys->sha512.count({s, h}) != 0) ++h;
  keys->sha512[{s, h}] = {};
  *handle = static_cast<uint32_t>(h);
  return 0;
}

inline int32_t Sha512Update(int32_t s, int32_t h, const void* data, uint32_t length) {
  NoteQuietly();
  auto it = keys->sha512.find({s, h});
  return Absorb(it == keys->sha512.end() ? nullptr : &it->second, data, length);
}

inline int32_t Sha512Finalize(int32_t s, int32_t h, uint8_t* out, uint32_t* length) {
  NoteQuietly();
  auto it = keys->sha512.find({s, h});
  if (it == keys->sha512.end()) return 33;
  if (length == nullptr) return 4097;
  if (*length < 64) {
    *length = 64;
    return -21;
  }
  if (out == nullptr) return 4097;
  SHA512(it->second.data(), it->second.size(), out);
  *length = 64;
  keys->sha512.erase(it);
  return 0;
}

inline bytes Tag(const bytes& key) {
  bytes tag = Hash(EVP_sha256(), key);
  tag.resize(8);
  return tag;
}

inline int32_t ExportKey(int32_t s, int32_t wrapping, int32_t slot, uint8_t* out, uint32_t* length,
                         uint32_t* type) {
  fake_quillon::Note("export_key " + std::to_string(s));
  fake_quillon::session_state* st = Session(s);
  if (st == nullptr || st->slots.count(wrapping) == 0 || st->slots.count(slot) == 0) return 33;
  const bytes& w = st->slots[wrapping].bytes;
  const fake_quillon::key& key = st->slots[slot];
  const uint32_t need = static_cast<uint32_t>(key.bytes.size()) + 8;
  if (*length < need) {
    *length = need;
    return -21;
  }
  if (out == nullptr || type == nullptr) return 4097;
  const bytes tag = Tag(w);
  const bytes stream = Stream(w, key.bytes.size());
  std::memcpy(out, tag.data(), 8);
  for (size_t i = 0; i < key.bytes.size(); ++i) out[8 + i] = key.bytes[i] ^ stream[i];
  *length = need;
  *type = key.type;
  return 0;
}

inline int32_t ImportKey(int32_t s, int32_t wrapping, const uint8_t* wrapped, uint32_t length,
                         uint32_t type, uint32_t* slot) {
  fake_quillon::Note("import_key " + std::to_string(s));
  fake_quillon::session_state* st = Session(s);
  if (st == nullptr || st->slots.count(wrapping) == 0) return 33;
  if (length <= 8) return 7;
  const bytes& w = st->slots[wrapping].bytes;
  if (std::memcmp(wrapped, Tag(w).data(), 8) != 0) return 26;
  const bytes stream = Stream(w, length - 8);
  bytes key(length - 8);
  for (size_t i = 0; i < key.size(); ++i) key[i] = wrapped[8 + i] ^ stream[i];
  *slot = static_cast<uint32_t>(fake_quillon::StoreKey(s, *st, fake_quillon::key{key, type, {}}));
  return 0;
}

inline int32_t EncryptSecret(int32_t s, const uint8_t* blob, uint32_t blob_length,
                             const uint8_t* header, uint32_t header_length, int32_t slot,
                             uint8_t* out, uint32_t* length, uint32_t* type) {
  fake_quillon::Note("asymmetric_encrypt_secret " + std::to_string(s));
  fake_quillon::session_state* st = Session(s);
  if (st == nullptr || st->slots.count(slot) == 0) return 33;
  if (length == nullptr) return 4097;
  const fake_quillon::key& key = st->slots[slot];
  // The engine asks for room for the padding and MAC of its own format; this one is shorter.
  const uint32_t query = static_cast<uint32_t>(key.bytes.size()) + header_length + 40;
  if (*length < query) {
    *length = query;
    return -21;
  }
  if (out == nullptr || type == nullptr) return 4097;
  const bytes recipient(blob, blob + blob_length);
  const bytes stream = Stream(recipient, key.bytes.size());
  for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(header_length >> (8 * b));
  std::memcpy(out + 4, header, header_length);
  std::memcpy(out + 4 + header_length, Tag(recipient).data(), 8);
  uint8_t* body = out + 12 + header_length;
  for (size_t i = 0; i < key.bytes.size(); ++i) body[i] = key.bytes[i] ^ stream[i];
  *length = 12 + header_length + static_cast<uint32_t>(key.bytes.size());
  *type = key.type;
  return 0;
}

inline int32_t DecryptSecret(int32_t s, int32_t slot, const uint8_t* data, uint32_t length,
                             uint32_t type, uint32_t* out_slot) {
  fake_quillon::Note("asymmetric_decrypt_secret " + std::to_string(s));
  fake_quillon::session_state* st = Session(s);
  if (st == nullptr || (slot != -1 && st->slots.count(slot) == 0)) return 33;
  if (length < 12 || st->public_key.empty()) return 7;
  const uint32_t h = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  if (h > length - 12) return 7;
  const bytes& own = st->public_key;
  if (std::memcmp(data + 4 + h, Tag(own).data(), 8) != 0) return 30;
  const uint32_t n = length - 12 - h;
  const bytes stream = Stream(own, n);
  bytes key(n);
  for (uint32_t i = 0; i < n; ++i) key[i] = data[12 + h + i] ^ stream[i];
  *out_slot =
      static_cast<uint32_t>(fake_quillon::StoreKey(s, *st, fake_quillon::key{key, type, {}}));
  return 0;
}

inline int32_t SplitSecret(int32_t s, int32_t slot, uint32_t n, uint32_t threshold,
                           uint32_t* share_slots, uint32_t* count) {
  fake_quillon::Note("split_secret " + std::to_string(s));
  fake_quillon::session_state* st = Session(s);
  if (st == nullptr || st->slots.count(slot) == 0) return 33;
  if (count == nullptr) return 4097;
  if (n > 255 || threshold > n) return 7;
  if (*count < n) {
    *count = n;
    return -21;
  }
  if (share_slots == nullptr) return 4097;
  const fake_quillon::key secret = st->slots[slot];
  const uint32_t split = ++keys->splits;
  for (uint32_t x = 1; x <= n; ++x) {
    bytes share{static_cast<uint8_t>(secret.type), static_cast<uint8_t>(x),
                static_cast<uint8_t>(threshold), static_cast<uint8_t>(n)};
    for (int b = 0; b < 4; ++b) share.push_back(static_cast<uint8_t>(split >> (8 * b)));
    share.insert(share.end(), secret.bytes.begin(), secret.bytes.end());
    share_slots[x - 1] = static_cast<uint32_t>(
        fake_quillon::StoreKey(s, *st, fake_quillon::key{share, secret.type, {}}));
  }
  *count = n;
  return 0;
}

inline int32_t RecoverSecret(int32_t s, const uint32_t* share_slots, uint32_t count,
                             uint32_t* out_slot) {
  fake_quillon::Note("recover_secret " + std::to_string(s));
  fake_quillon::session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (share_slots == nullptr || out_slot == nullptr) return 4097;
  std::vector<bytes> shares;
  for (uint32_t i = 0; i < count; ++i) {
    auto it = st->slots.find(static_cast<int32_t>(share_slots[i]));
    if (it == st->slots.end()) return 33;
    shares.push_back(it->second.bytes);
  }
  if (shares.empty() || shares[0].size() < 8) return 7;
  std::set<uint8_t> points;
  for (const bytes& share : shares) {
    if (share.size() != shares[0].size() ||
        !std::equal(share.begin() + 2, share.begin() + 8, shares[0].begin() + 2) ||
        share[0] != shares[0][0]) {
      return 7;
    }
    points.insert(share[1]);
  }
  if (points.size() != shares.size() || shares.size() < shares[0][2]) return 7;
  *out_slot = static_cast<uint32_t>(fake_quillon::StoreKey(
      s, *st, fake_quillon::key{bytes(shares[0].begin() + 8, shares[0].end()), shares[0][0], {}}));
  return 0;
}

inline quillon_calls Calls() {
  quillon_calls c = fake_quillon::Calls();
  c.sha512_init = Sha512Init;
  c.sha512_update = Sha512Update;
  c.sha512_finalize = Sha512Finalize;
  c.export_key = ExportKey;
  c.import_key = ImportKey;
  c.asymmetric_encrypt_secret = EncryptSecret;
  c.asymmetric_decrypt_secret = DecryptSecret;
  c.split_secret = SplitSecret;
  c.recover_secret = RecoverSecret;
  return c;
}

// Installs the completed stand-in for one test (inside a fake_quillon::scope).
class scope {
 public:
  scope() {
    keys = &state_;
    SetQuillonCallsForTesting(&calls_);
  }
  ~scope() { keys = nullptr; }
  fake_quillon::engine& operator*() { return *base_; }
  fake_quillon::engine* operator->() { return &*base_; }
  state& keychain() { return state_; }

 private:
  fake_quillon::scope base_;
  state state_;
  quillon_calls calls_ = Calls();
};

}  // namespace fake_keychain

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_TESTING_FAKE_QUILLON_KEYCHAIN_H
