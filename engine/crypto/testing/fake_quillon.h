// A recording stand-in for the engine library, for tests of the crypto manager.
//
// It keeps sessions, key slots and context handles as the library does (lowest free index,
// 33 for an index not in use, -21 size answers) and records every call, every open and every
// close, and whether the locks were held as the crypto manager promises: the process-wide
// lock around QN_Initialize and QN_Finalize and around nothing else, and the manager's lock
// around every call once a test names the manager. Its generator is SHA-256 over the
// session's state, which starts from the login blob and absorbs every seed; so two sessions
// of one blob draw the same values until they are seeded differently.
//
// Its cryptography only has to be consistent with itself: AES-CBC and the hashes are
// OpenSSL's, the HMAC is the standard one (the engine's differs for SHA-384 and SHA-512),
// a "signature" is SHA-256 over the signer's public key and the digest, and two key pairs
// agree on SHA-256 over their two public keys in ascending order. Its blobs are "blob",
// the role, an 8-byte tag of SHA-256(passphrase | user id), then the private key.
#ifndef ENGINE_CRYPTO_TESTING_FAKE_QUILLON_H
#define ENGINE_CRYPTO_TESTING_FAKE_QUILLON_H

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/process_wide_lock.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"
#include "engine_library/src/testing/openssl_digest.h"

namespace vaulder {

namespace fake_quillon {

// A key as a slot holds it. `type` is the number the caller asked for (KeyLength gives its size)
// or 100 for the private half of a key pair. GenerateTek takes an ephemeral key's public half from
// here, because the fake's public keys cannot be computed from private ones.
struct key {
  std::vector<uint8_t> bytes;
  uint32_t type = 0;
  std::vector<uint8_t> public_key;  // set for the private key of a key pair
};

// `chain` is the IV of the next update: the last ciphertext block so far, or the caller's IV
// before the first update. It makes two updates of 16 bytes give the same output as one of 32.
struct aes_state {
  std::vector<uint8_t> key;
  std::array<uint8_t, 16> chain{};
  bool encrypt = true;
};

// HMAC and hash contexts collect their input and compute at the finish.
struct digest_state {
  int32_t hash_id = 0;
  std::vector<uint8_t> key;  // HMAC only
  std::vector<uint8_t> input;
};

// One open session. Its index is the key in engine::sessions, and the state goes when Finalize
// erases that entry; Logout keeps the entry and drops the key slots.
struct session_state {
  bool logged_in = false;
  std::string user_id;
  std::string passphrase;
  uint8_t role = 0;
  std::vector<uint8_t> private_key;  // the logged-in user's
  std::vector<uint8_t> public_key;
  // Draw hashes `rng` together with `counter`. Login and SeedRandom replace `rng` but leave
  // `counter` running.
  std::array<uint8_t, 32> rng{};
  uint64_t counter = 0;
  std::map<int32_t, key> slots;
  // The indices in use, numbered from 0 separately for each kind. Encryption and decryption
  // contexts share the kind "aes".
  std::map<std::string, std::set<int32_t>> handles;  // "aes", "sha1", ..., "hmac"
  std::map<int32_t, aes_state> aes;
  std::map<std::string, std::map<int32_t, digest_state>> digests;  // by kind, then handle
};

// A seed that SeedRandom accepted; one that is too short, or comes before login, is recorded in
// `calls` but not here.
struct seed_call {
  int32_t session;
  std::vector<uint8_t> bytes;
};

// What a test inspects. `opened` and `closed` count by name because indices are reused: storing a
// key, deleting it and storing another leaves "slot 3/0" at 2 opened and 1 closed. A resource is
// still open where the two counts differ.
struct engine {
  std::map<int32_t, session_state> sessions;
  std::vector<std::string> calls;     // "initialize 0", "delete_key 3 1", ...
  std::map<std::string, int> opened;  // "session 3", "slot 3/1", "aes 3/0", ...
  std::map<std::string, int> closed;
  std::vector<seed_call> seeds;
  std::vector<uint32_t> capacities;  // as the last QN_Initialize read them (count entries)
  int lock_violations = 0;           // a call made with the wrong locks held
  const vaulder_crypto_manager* manager = nullptr;
  // Both counters are used up by GenerateRandom, one for each draw that succeeds; keys and key
  // pairs take their bytes from Draw directly and are not affected.
  int short_draws = 0;  // the next draws report one byte less than asked
  int zero_draws = 0;   // the next draws give only zero bytes
  // Filled by GenerateKeyPair and kept when a session ends. A blob carries the private key alone,
  // so Login needs this map to find the public key again, also in another session.
  std::map<std::vector<uint8_t>, std::vector<uint8_t>> public_of;  // private -> public key
};

// The engine of the current test, set and cleared by `scope`. The calls carry a session number but
// no object, so they reach their state through this pointer; it must be set before any of them
// runs.
inline engine* g = nullptr;

inline std::array<uint8_t, 32> Sha256(const std::vector<uint8_t>& data) {
  std::array<uint8_t, 32> out{};
  SHA256(data.data(), data.size(), out.data());
  return out;
}

// Records a call and checks its locks. Most calls do this before looking at their arguments, so
// refused calls are listed too. The process-wide lock must be held exactly when `init_or_finalize`
// is true, so holding it around any other call counts as well; one call can add two violations,
// one for each lock.
inline void Note(const std::string& call, bool init_or_finalize = false) {
  g->calls.push_back(call);
  if (ProcessWideLockHeldByThisThread() != init_or_finalize) ++g->lock_violations;
  if (g->manager != nullptr && !g->manager->lock_held_by_this_thread()) ++g->lock_violations;
}

// The opening and the closing of a resource must build the same name, or their counts will not
// match: kind "slot", session 3, index 1 gives "slot 3/1".
inline std::string Name(const char* kind, int32_t session, int32_t index) {
  return std::string(kind) + " " + std::to_string(session) + "/" + std::to_string(index);
}

// For {0, 1, 3} this is 2, and for an empty set 0, so a released index is the next one handed out
// when no lower one is free.
inline int32_t LowestFree(const std::set<int32_t>& used) {
  int32_t i = 0;
  while (used.count(i) != 0) ++i;
  return i;
}

// Null for an index not in use, which the calls answer with 33. The pointer stays good while other
// sessions come and go, since a std::map does not move its elements.
inline session_state* Session(int32_t s) {
  auto it = g->sessions.find(s);
  return it == g->sessions.end() ? nullptr : &it->second;
}

// Puts a key into the session's lowest free slot, as the library does, and records it.
inline int32_t StoreKey(int32_t s, session_state& st, key k) {
  // LowestFree takes a set, so the indices are gathered from the slot map first. With slots 0 and
  // 2 in use the new key goes to 1.
  std::set<int32_t> used;
  for (const auto& [i, x] : st.slots) used.insert(i);
  const int32_t index = LowestFree(used);
  st.slots[index] = std::move(k);
  ++g->opened[Name("slot", s, index)];
  return index;
}

// Each 32-byte block is SHA-256 over `rng` and the counter as 8 bytes, lowest first. What is left
// of the last block is discarded: a draw of 40 bytes copies 32 and then 8 and moves the counter by
// 2, so two draws of 16 bytes do not give the same bytes as one of 32.
inline void Draw(session_state& st, uint8_t* out, uint32_t n) {
  for (uint32_t done = 0; done < n; done += 32) {
    std::vector<uint8_t> input(st.rng.begin(), st.rng.end());
    for (int b = 0; b < 8; ++b) input.push_back(static_cast<uint8_t>(st.counter >> (8 * b)));
    ++st.counter;
    const auto block = Sha256(input);
    std::memcpy(out + done, block.data(), std::min<uint32_t>(32, n - done));
  }
}

// Key size in bytes for a type number; 0 marks a type that is not supported, which the callers
// answer with 7. No size exceeds 32, so one SHA-256 result is enough to fill a key.
inline uint32_t KeyLength(uint32_t type) {
  switch (type) {
    case 16:
      return 24;
    case 32:
      return 16;
    case 64:
      return 24;
    case 128:
      return 32;
    default:
      return 0;
  }
}

inline int32_t Initialize(const uint32_t* capacities, uint32_t count, void*, void*, uint32_t,
                          uint32_t, void*, uint32_t, uint32_t* session) {
  // At most 11 entries are read however large `count` is, and a null pointer records an empty
  // list.
  g->capacities.assign(capacities, capacities + (capacities == nullptr ? 0 : std::min(count, 11u)));
  std::set<int32_t> used;
  for (const auto& [index, st] : g->sessions) used.insert(index);
  const int32_t index = LowestFree(used);
  g->sessions[index] = session_state{};
  Note("initialize " + std::to_string(index), true);
  ++g->opened["session " + std::to_string(index)];
  *session = static_cast<uint32_t>(index);
  return 0;
}

// Everything the session still holds is counted as closed before the session is erased, so its
// `opened` and `closed` counts agree afterwards. A test looking for a slot or handle left open
// must compare them before this call.
inline int32_t Finalize(int32_t s) {
  Note("finalize " + std::to_string(s), true);
  if (Session(s) == nullptr) return 33;
  for (const auto& [slot, k] : g->sessions[s].slots) ++g->closed[Name("slot", s, slot)];
  for (const auto& [kind, set] : g->sessions[s].handles) {
    for (int32_t h : set) ++g->closed[Name(kind.c_str(), s, h)];
  }
  g->sessions.erase(s);
  ++g->closed["session " + std::to_string(s)];
  return 0;
}

// A copy of the caller's buffer. Null with a length of 0 gives an empty vector.
inline std::vector<uint8_t> Bytes(const void* data, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + length);
}

// The 8-byte tag that binds a fake blob to its passphrase and user id.
inline std::vector<uint8_t> BlobTag(const std::vector<uint8_t>& passphrase,
                                    const std::vector<uint8_t>& user_id) {
  std::vector<uint8_t> input = passphrase;
  input.insert(input.end(), user_id.begin(), user_id.end());
  const auto digest = Sha256(input);
  return std::vector<uint8_t>(digest.begin(), digest.begin() + 8);
}

// The role is at offset 4, the tag at 5 to 12 and the private key from 13 on; a 36-byte private
// key gives a blob of 49 bytes. Login reads the parts by these fixed offsets, so the two must
// change together.
inline std::vector<uint8_t> MakeBlob(uint8_t role, const std::vector<uint8_t>& tag,
                                     const std::vector<uint8_t>& private_key) {
  std::vector<uint8_t> blob = {'b', 'l', 'o', 'b', role};
  blob.insert(blob.end(), tag.begin(), tag.end());
  blob.insert(blob.end(), private_key.begin(), private_key.end());
  return blob;
}

// Copies `bytes` out with the library's size answer (-21 and the size when short).
inline int32_t Give(const std::vector<uint8_t>& bytes, uint8_t* out, uint32_t* length) {
  if (length == nullptr) return 4097;
  // The size is checked before the buffer, so a caller may ask for it with a null `out` and a
  // length of 0. For a 32-byte result and a length of 20 this sets the length to 32 and writes no
  // bytes.
  if (*length < bytes.size()) {
    *length = static_cast<uint32_t>(bytes.size());
    return -21;
  }
  if (out == nullptr) return 4097;
  std::copy(bytes.begin(), bytes.end(), out);
  *length = static_cast<uint32_t>(bytes.size());
  return 0;
}

// Fake blobs are checked against the passphrase and user id; the embedded accounts' test
// blobs (anything else) log in with any passphrase and take their first byte as the role.
inline int32_t Login(int32_t s, const uint8_t* user, uint32_t user_length, const uint8_t* pass,
                     uint32_t pass_length, const uint8_t* blob, uint32_t blob_length) {
  Note("login " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (st->logged_in) return -11;
  if (pass_length < 8 || pass_length > 255) return -12;
  if (blob == nullptr || blob_length == 0) return 7;
  const std::vector<uint8_t> bytes = Bytes(blob, blob_length);
  // More than 13 bytes means that at least one byte of private key follows the header. Anything
  // shorter takes the other branch, even when it starts with "blob".
  if (blob_length > 13 && std::memcmp(blob, "blob", 4) == 0) {
    // A wrong passphrase or user id yields another tag. The answer comes before any field is set,
    // so the session stays as it was and can try again.
    if (Bytes(blob + 5, 8) != BlobTag(Bytes(pass, pass_length), Bytes(user, user_length))) {
      return 26;
    }
    st->role = blob[4];
    st->private_key.assign(bytes.begin() + 13, bytes.end());
    st->public_key = g->public_of[st->private_key];
  } else {
    // The blobs that `scope` installs start with 'S'. Sessions logged in with them can draw and
    // hold keys, but Sign, Verify and GenerateTek answer -10 because they require 'U'.
    st->role = blob[0];
  }
  st->logged_in = true;
  st->user_id.assign(reinterpret_cast<const char*>(user), user_length);
  st->passphrase.assign(reinterpret_cast<const char*>(pass), pass_length);
  // Only the blob decides the starting state, not the session index or the passphrase. Since the
  // counter starts at 0 in a new session, two new sessions logged in with one blob draw equal
  // bytes.
  st->rng = Sha256(bytes);
  return 0;
}

inline int32_t Logout(int32_t s, uint8_t* blob, uint32_t* length) {
  Note("logout " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (!st->logged_in) return -13;
  const std::vector<uint8_t> user(st->user_id.begin(), st->user_id.end());
  const std::vector<uint8_t> pass(st->passphrase.begin(), st->passphrase.end());
  const int32_t status =
      Give(MakeBlob(st->role, BlobTag(pass, user), st->private_key), blob, length);
  // With a short buffer the session stays logged in and keeps its keys, so the caller can learn
  // the size from the first call and log out with the second.
  if (status != 0) return status;
  // Slots end with the login. Context handles stay open until they are finalized or the session
  // is.
  for (const auto& [slot, k] : st->slots) ++g->closed[Name("slot", s, slot)];
  st->slots.clear();
  st->logged_in = false;
  st->role = 'Z';
  return 0;
}

inline int32_t SetUserPassphrase(int32_t s, const uint8_t* user, uint32_t user_length,
                                 const uint8_t* current, uint32_t current_length,
                                 const uint8_t* replacement, uint32_t replacement_length,
                                 uint8_t* blob, uint32_t* length) {
  Note("set_user_passphrase " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (!st->logged_in) return -13;
  // The length of the new passphrase is checked before the current one is compared; both failures
  // answer -12.
  if (replacement_length < 8 || replacement_length > 255) return -12;
  if (std::string(reinterpret_cast<const char*>(current), current_length) != st->passphrase) {
    return -12;
  }
  const std::vector<uint8_t> out =
      MakeBlob(st->role, BlobTag(Bytes(replacement, replacement_length), Bytes(user, user_length)),
               st->private_key);
  const int32_t status = Give(out, blob, length);
  // The session takes the new passphrase only once the blob has been delivered. After a size
  // answer the old one still counts as current, so the repeated call passes the comparison above.
  // A later Logout builds its blob with the passphrase stored here.
  if (status == 0)
    st->passphrase.assign(reinterpret_cast<const char*>(replacement), replacement_length);
  return status;
}

inline int32_t SeedRandom(int32_t s, const void* seed, uint32_t length) {
  Note("seed_random " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (length < 8) return 7;
  if (!st->logged_in) return -13;
  const auto* bytes = static_cast<const uint8_t*>(seed);
  g->seeds.push_back({s, std::vector<uint8_t>(bytes, bytes + length)});
  // The old state is hashed along with the seed, so every earlier seed keeps its influence and
  // their order matters. Two sessions with equal states stay equal as long as they receive the
  // same seeds in the same order.
  std::vector<uint8_t> input(st->rng.begin(), st->rng.end());
  input.insert(input.end(), bytes, bytes + length);
  st->rng = Sha256(input);
  return 0;
}

inline int32_t GenerateRandom(int32_t s, uint32_t bits, uint8_t* out, uint32_t* length) {
  Note("generate_random " + std::to_string(s) + " " + std::to_string(bits));
  if (bits < 8) return 7;
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (!st->logged_in) return -13;
  // Rounded up to whole bytes: 12 bits give (12 + 7) / 8 = 2. A length that is too small is
  // answered before anything is drawn, so asking for the size neither moves the generator nor uses
  // up a planned short or zero draw.
  const uint32_t n = (bits + 7) / 8;
  if (*length < n) {
    *length = n;
    return -21;
  }
  Draw(*st, out, n);
  // The bytes are cleared after the draw, so the generator has moved on and the next draw differs
  // as usual.
  if (g->zero_draws > 0) {
    --g->zero_draws;
    std::memset(out, 0, n);
  }
  *length = n;
  // All n bytes are in the buffer and only the reported length is one less. n is at least 1 here
  // because fewer than 8 bits are refused above.
  if (g->short_draws > 0) {
    --g->short_draws;
    --*length;
  }
  return 0;
}

// The key comes from the session's generator, so sessions in the same state generate the same key.
// An unsupported type is refused before anything is drawn.
inline int32_t GenerateKey(int32_t s, int32_t type, uint32_t* slot) {
  Note("generate_key " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  const uint32_t n = KeyLength(static_cast<uint32_t>(type));
  if (n == 0) return 7;
  key k{std::vector<uint8_t>(n), static_cast<uint32_t>(type), {}};
  Draw(*st, k.bytes.data(), n);
  const int32_t index = StoreKey(s, *st, k);
  *slot = static_cast<uint32_t>(index);
  return 0;
}

inline int32_t DeleteKey(int32_t s, int32_t slot) {
  Note("delete_key " + std::to_string(s) + " " + std::to_string(slot));
  session_state* st = Session(s);
  // erase() reports 0 for an index not in use, so a second delete of one slot answers 33 and is
  // not counted as another close.
  if (st == nullptr || st->slots.erase(slot) == 0) return 33;
  ++g->closed[Name("slot", s, slot)];
  return 0;
}

// Wrapped form: 8-byte tag of the wrapping key, key XOR SHA-256(wrapping key), 8 zero bytes.
inline int32_t ExportKey(int32_t s, int32_t wrapping, int32_t slot, uint8_t* out, uint32_t* length,
                         uint32_t* type) {
  Note("export_key " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr || st->slots.count(wrapping) == 0 || st->slots.count(slot) == 0) return 33;
  const key& w = st->slots[wrapping];
  const key& k = st->slots[slot];
  // 8 bytes of tag before the key and 8 zero bytes after it: keys of 16, 24 and 32 bytes need 32,
  // 40 and 48.
  const uint32_t need = static_cast<uint32_t>(k.bytes.size()) + 16;
  if (*length < need) {
    *length = need;
    return -21;
  }
  if (out == nullptr) return 4097;
  const auto pad = Sha256(w.bytes);
  std::memcpy(out, pad.data(), 8);
  for (size_t i = 0; i < k.bytes.size(); ++i) out[8 + i] = k.bytes[i] ^ pad[i];
  std::memset(out + 8 + k.bytes.size(), 0, 8);
  *length = need;
  *type = k.type;
  return 0;
}

inline int32_t ImportKey(int32_t s, int32_t wrapping, const uint8_t* wrapped, uint32_t length,
                         uint32_t type, uint32_t* slot) {
  Note("import_key " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr || st->slots.count(wrapping) == 0) return 33;
  // After the 16 extra bytes are taken off, this leaves keys of 8 to 32 bytes, which the 32-byte
  // pad covers.
  if (length < 24 || length > 48) return 7;
  const auto pad = Sha256(st->slots[wrapping].bytes);
  // The tag depends on the wrapping key's bytes, not on its slot or session. A key exported in one
  // session can therefore be imported in another that holds the same wrapping key; a different one
  // answers 26.
  if (std::memcmp(wrapped, pad.data(), 8) != 0) return 26;
  // The wrapped form does not carry the type, so the caller must pass on the one that ExportKey
  // reported.
  key k{std::vector<uint8_t>(length - 16), type, {}};
  for (size_t i = 0; i < k.bytes.size(); ++i) k.bytes[i] = wrapped[8 + i] ^ pad[i];
  const int32_t index = StoreKey(s, *st, k);
  *slot = static_cast<uint32_t>(index);
  return 0;
}

// Bytes in one field element, chosen by the user id of the login. A private key takes one field
// and a public key 1 + 2 fields: 73 bytes by default, 105 for "K409" and 145 for "K571".
inline uint32_t FieldLength(const std::string& user_id) {
  if (user_id == "K409") return 52;
  if (user_id == "K571") return 72;
  return 36;
}

inline int32_t GenerateKeyPair(int32_t s, uint32_t* slot, uint8_t* out, uint32_t* length) {
  Note("generate_key_pair " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (!st->logged_in) return -13;
  const uint32_t field = FieldLength(st->user_id);
  const uint32_t need = 1 + 2 * field;
  // Answered before the draws, so asking for the size leaves the generator where it was.
  if (*length < need) {
    *length = need;
    return -21;
  }
  if (out == nullptr || slot == nullptr) return 4097;
  key k{std::vector<uint8_t>(field), 100, std::vector<uint8_t>(need)};
  Draw(*st, k.bytes.data(), field);
  k.public_key[0] = 100;
  // The public key is drawn on its own rather than computed from the private one. The entry in
  // `public_of` below is what ties the two together.
  Draw(*st, k.public_key.data() + 1, 2 * field);
  g->public_of[k.bytes] = k.public_key;
  const int32_t index = StoreKey(s, *st, k);
  std::copy(k.public_key.begin(), k.public_key.end(), out);
  *length = need;
  *slot = static_cast<uint32_t>(index);
  return 0;
}

// Makes a login blob from the private key in `slot`, bound to the given passphrase and user id.
// `role` becomes the role of a session that logs in with it, so it must be 'U' for that session to
// sign. The unnamed parameters have no effect.
inline int32_t GenerateKeyMaterial(int32_t s, uint32_t slot, uint8_t role, uint8_t, const uint8_t*,
                                   uint32_t, const uint8_t* user, uint32_t user_length,
                                   const uint8_t* pass, uint32_t pass_length, uint32_t,
                                   uint8_t* blob, uint32_t* length) {
  Note("generate_key_material " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr || st->slots.count(static_cast<int32_t>(slot)) == 0) return 33;
  if (pass_length < 8 || pass_length > 255) return -12;
  const key& k = st->slots[static_cast<int32_t>(slot)];
  return Give(MakeBlob(role, BlobTag(Bytes(pass, pass_length), Bytes(user, user_length)), k.bytes),
              blob, length);
}

inline int32_t GenerateKeyPassphrase(int32_t s, const void* pass, uint32_t pass_length,
                                     const void* salt, uint32_t salt_length, int32_t type,
                                     int32_t hash_id, uint32_t* slot) {
  Note("generate_key_passphrase " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  const uint32_t n = KeyLength(static_cast<uint32_t>(type));
  if (n == 0) return 7;
  // The same passphrase, salt and hash id give the same key in any session, with no use of the
  // generator. The hash id only goes in as one more byte, to make the keys differ; the digest is
  // SHA-256 for each of them, cut to the key's length.
  std::vector<uint8_t> input = Bytes(pass, pass_length);
  const std::vector<uint8_t> salt_bytes = Bytes(salt, salt_length);
  input.insert(input.end(), salt_bytes.begin(), salt_bytes.end());
  input.push_back(static_cast<uint8_t>(hash_id));
  const auto digest = Sha256(input);
  const int32_t index = StoreKey(s, *st,
                                 key{std::vector<uint8_t>(digest.begin(), digest.begin() + n),
                                     static_cast<uint32_t>(type),
                                     {}});
  *slot = static_cast<uint32_t>(index);
  return 0;
}

// Opens a context handle of `kind` in a session, as the library's Init exports would.
inline int32_t OpenHandle(const char* kind, int32_t s) {
  // The session must exist, which the callers check first. The kind's set is created on first use.
  session_state* st = Session(s);
  std::set<int32_t>& used = st->handles[kind];
  const int32_t index = LowestFree(used);
  used.insert(index);
  ++g->opened[Name(kind, s, index)];
  // A digest context opened directly by a test uses the kind's own hash (HMAC: SHA-256).
  const std::string k = kind;
  // DigestInit replaces this state with the caller's own hash id and key right after opening the
  // handle. An AES context gets its state from AesInit instead.
  const int32_t hash_id = k == "sha1" ? 2 : k == "sha384" ? 8 : k == "sha512" ? 3 : 4;
  if (k != "aes") st->digests[k][index] = digest_state{hash_id, {}, {}};
  return index;
}

inline int32_t AesInit(bool encrypt, int32_t s, int32_t mode, int32_t slot, const uint8_t* iv,
                       uint32_t iv_length, uint32_t* handle) {
  Note(std::string(encrypt ? "encrypt" : "decrypt") + "_aes_init " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr || st->slots.count(slot) == 0) return 33;
  if (mode != 1 || iv == nullptr || iv_length < 16) return 7;
  const std::vector<uint8_t>& k = st->slots[slot].bytes;
  if (k.size() != 16 && k.size() != 24 && k.size() != 32) return 7;
  const int32_t h = OpenHandle("aes", s);
  aes_state& a = st->aes[h];
  // The key is copied, so the context goes on working after its slot is deleted.
  a.key = k;
  a.encrypt = encrypt;
  std::memcpy(a.chain.data(), iv, 16);
  *handle = static_cast<uint32_t>(h);
  return 0;
}

inline int32_t AesUpdate(bool encrypt, int32_t s, uint32_t handle, const uint8_t* in,
                         uint32_t length, uint8_t* out, uint32_t* out_length) {
  Note(std::string(encrypt ? "encrypt" : "decrypt") + "_aes_update " + std::to_string(s));
  session_state* st = Session(s);
  const int32_t h = static_cast<int32_t>(handle);
  if (st == nullptr || st->aes.count(h) == 0) return 33;
  aes_state& a = st->aes[h];
  // A handle opened for the other direction is refused, as is any length that is not a whole
  // number of blocks.
  if (a.encrypt != encrypt || length % 16 != 0) return 7;
  // A null buffer gets the size answer here, whereas Give answers 4097 for one when the length is
  // large enough.
  if (*out_length < length || out == nullptr) {
    *out_length = length;
    return -21;
  }
  // AesInit admits only keys of 16, 24 and 32 bytes, so the last case means 32.
  const EVP_CIPHER* cipher = a.key.size() == 16   ? EVP_aes_128_cbc()
                             : a.key.size() == 24 ? EVP_aes_192_cbc()
                                                  : EVP_aes_256_cbc();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, a.key.data(), a.chain.data(), encrypt ? 1 : 0);
  // Without padding the output is as long as the input. With it, OpenSSL would hold back the last
  // block when decrypting, until a final call that is not made here.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::array<uint8_t, 16> next = a.chain;
  // When decrypting, the last ciphertext block is in the input. It has to be saved before the
  // result is copied out, because `out` may be the same buffer as `in`.
  if (!encrypt && length > 0) std::memcpy(next.data(), in + length - 16, 16);
  int produced = 0;
  std::vector<uint8_t> result(length);
  EVP_CipherUpdate(ctx, result.data(), &produced, in, static_cast<int>(length));
  EVP_CIPHER_CTX_free(ctx);
  // When encrypting, the last ciphertext block is the end of what was just produced.
  if (encrypt && length > 0) std::memcpy(next.data(), result.data() + length - 16, 16);
  std::copy(result.begin(), result.end(), out);
  a.chain = next;
  *out_length = length;
  return 0;
}

// Opens the handle and gives it its hash and, for HMAC, its key. The callers have already recorded
// the call and made sure that the session exists.
inline int32_t DigestInit(const char* kind, int32_t s, int32_t hash_id,
                          const std::vector<uint8_t>& mac_key, uint32_t* handle) {
  const int32_t h = OpenHandle(kind, s);
  Session(s)->digests[kind][h] = digest_state{hash_id, mac_key, {}};
  *handle = static_cast<uint32_t>(h);
  return 0;
}

inline int32_t DigestUpdate(const char* kind, int32_t s, int32_t h, const void* data,
                            uint32_t length) {
  Note(std::string(kind) + "_update " + std::to_string(s) + " " + std::to_string(h));
  session_state* st = Session(s);
  if (st == nullptr || st->digests[kind].count(h) == 0) return 33;
  // Null is refused even with a length of 0.
  if (data == nullptr) return 4097;
  const std::vector<uint8_t> bytes = Bytes(data, length);
  // The input is only gathered here and hashed at the finish, so how a message is split over
  // updates does not change its digest.
  auto& input = st->digests[kind][h].input;
  input.insert(input.end(), bytes.begin(), bytes.end());
  return 0;
}

// Records "<kind>_finalize s h", or "<call> s h" when the export has a name of its own.
inline int32_t CloseHandle(const char* kind, int32_t s, int32_t h, uint8_t* out, uint32_t* length,
                           const char* call = nullptr) {
  Note((call != nullptr ? std::string(call) : std::string(kind) + "_finalize") + " " +
       std::to_string(s) + " " + std::to_string(h));
  session_state* st = Session(s);
  if (st == nullptr || st->handles[kind].count(h) == 0) return 33;
  // With a null `length` the handle is closed without computing a result, which is how the AES
  // finishes use it.
  if (length != nullptr) {
    const digest_state& d = st->digests[kind][h];
    std::vector<uint8_t> result(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    if (std::string(kind) == "hmac") {
      static const uint8_t kEmpty = 0;  // OpenSSL refuses a null key
      HMAC(qn::testing::openssl_digest(d.hash_id), d.key.empty() ? &kEmpty : d.key.data(),
           static_cast<int>(d.key.size()), d.input.data(), d.input.size(), result.data(), &n);
    } else {
      EVP_Digest(d.input.data(), d.input.size(), result.data(), &n,
                 qn::testing::openssl_digest(d.hash_id), nullptr);
    }
    result.resize(n);
    const int32_t status = Give(result, out, length);
    // The handle stays open after a size answer, with its input intact, so the caller can finish
    // again with a larger buffer.
    if (status != 0) return status;
  }
  st->handles[kind].erase(h);
  st->aes.erase(h);
  st->digests[kind].erase(h);
  ++g->closed[Name(kind, s, h)];
  return 0;
}

// The finish of encryption contexts, recorded as "aes_finalize 3 0"; the decryption one passes a
// name of its own in Calls(). A test that counts calls by prefix has to use these spellings.
inline int32_t AesFinalize(int32_t s, int32_t h) {
  return CloseHandle("aes", s, h, nullptr, nullptr);
}

inline int32_t HmacInit(int32_t s, int32_t slot, int32_t hash_id, uint32_t* handle) {
  Note("hmac_init " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr || st->slots.count(slot) == 0) return 33;
  // An id without an OpenSSL digest is refused before a handle is opened, so nothing is left to
  // close.
  if (qn::testing::openssl_digest(hash_id) == nullptr) return 7;
  return DigestInit("hmac", s, hash_id, st->slots[slot].bytes, handle);
}
inline int32_t HmacUpdate(int32_t s, int32_t h, const void* data, uint32_t length) {
  return DigestUpdate("hmac", s, h, data, length);
}
inline int32_t HmacFinalize(int32_t s, int32_t h, uint8_t* out, uint32_t* length) {
  return CloseHandle("hmac", s, h, out, length);
}

// kinds and hash ids of SHA-1, SHA-256, SHA-384 and SHA-512
inline constexpr const char* kHashKinds[] = {"sha1", "sha256", "sha384", "sha512"};
// Runs parallel to kHashKinds: `kWhich` indexes both, so 2 means "sha384" with id 8. OpenHandle
// repeats the same pairs for contexts opened directly.
inline constexpr int32_t kHashIds[] = {2, 4, 8, 3};

// One function for each hash, since the engine's call table has separate entries that do not say
// which hash they are. `kWhich` supplies it at compile time.
template <int kWhich>
int32_t HashInit(int32_t s, uint32_t* handle) {
  Note(std::string(kHashKinds[kWhich]) + "_init " + std::to_string(s));
  if (Session(s) == nullptr) return 33;
  return DigestInit(kHashKinds[kWhich], s, kHashIds[kWhich], {}, handle);
}
template <int kWhich>
int32_t HashUpdate(int32_t s, int32_t h, const void* data, uint32_t length) {
  return DigestUpdate(kHashKinds[kWhich], s, h, data, length);
}
template <int kWhich>
int32_t HashFinalize(int32_t s, int32_t h, uint8_t* out, uint32_t* length) {
  return CloseHandle(kHashKinds[kWhich], s, h, out, length);
}

// No private key goes in, so Verify can compute the same 32 bytes from the signer's public key and
// the digest.
inline std::vector<uint8_t> FakeSignature(const std::vector<uint8_t>& public_key,
                                          const void* digest, uint32_t length) {
  std::vector<uint8_t> input = public_key;
  const std::vector<uint8_t> d = Bytes(digest, length);
  input.insert(input.end(), d.begin(), d.end());
  const auto out = Sha256(input);
  return std::vector<uint8_t>(out.begin(), out.end());
}

inline int32_t Sign(int32_t s, const void* digest, uint32_t digest_length, uint8_t* signature,
                    uint32_t* length) {
  Note("sign " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  // Signing needs a login whose role is 'U'. The signature is made with the public key that Login
  // looked up for that user.
  if (!st->logged_in || st->role != 'U') return -10;
  return Give(FakeSignature(st->public_key, digest, digest_length), signature, length);
}

inline int32_t Verify(int32_t s, const uint8_t* public_key, uint32_t public_key_length,
                      const void* digest, int32_t digest_length, const uint8_t* signature,
                      uint32_t signature_length) {
  Note("verify " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (!st->logged_in || st->role != 'U') return -10;
  const std::vector<uint8_t> expected = FakeSignature(Bytes(public_key, public_key_length), digest,
                                                      static_cast<uint32_t>(digest_length));
  // The session's own key plays no part, only its login and role. The whole vectors are compared,
  // so a signature of any length other than 32 bytes answers -4, like one with wrong content.
  return expected == Bytes(signature, signature_length) ? 0 : -4;
}

// The agreement of two key pairs, known from either side by its private key and the other's
// public key.
inline std::vector<uint8_t> Agree(const std::vector<uint8_t>& own_public,
                                  const std::vector<uint8_t>& peer_public) {
  // Sorting the two keys makes the result the same from both sides: Agree(A, B) hashes the same
  // bytes as Agree(B, A).
  std::vector<uint8_t> input = std::min(own_public, peer_public);
  const std::vector<uint8_t>& high = std::max(own_public, peer_public);
  input.insert(input.end(), high.begin(), high.end());
  const auto out = Sha256(input);
  return std::vector<uint8_t>(out.begin(), out.end());
}

// Initiator (flag A set, flag B clear): e*B1 and d*B1. Responder (both clear): d*B2 and d*B1.
inline int32_t GenerateTek(int32_t s, uint32_t flag_a, uint32_t flag_b, const uint8_t* blob1,
                           uint32_t length1, int32_t slot, const uint8_t* blob2, uint32_t length2,
                           uint32_t type, uint32_t* out_slot) {
  Note("generate_tek " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (!st->logged_in || st->role != 'U') return -10;
  if (flag_b != 0) return 7;
  const std::vector<uint8_t> b1 = Bytes(blob1, length1);
  std::vector<uint8_t> first;
  // Both sides must reach the same two values. The initiator pairs its ephemeral key from `slot`
  // with the peer's key in blob1; the responder pairs its own key with the ephemeral public key in
  // blob2. The second value pairs the two logged-in users' keys, with the peer's in blob1 on
  // either side.
  if (flag_a != 0) {
    if (st->slots.count(slot) == 0) return 33;
    first = Agree(st->slots[slot].public_key, b1);
  } else {
    first = Agree(st->public_key, Bytes(blob2, length2));
  }
  // Keys of different field sizes cannot agree: a 105-byte peer key in a session whose own key has
  // 73 bytes answers 259. No slot has been taken by then.
  if (b1.size() != st->public_key.size()) return 259;
  const std::vector<uint8_t> second = Agree(st->public_key, b1);
  const uint32_t n = KeyLength(type);
  if (n == 0) return 7;
  key k{std::vector<uint8_t>(n), type, {}};
  // The two agreements are combined byte by byte, and both contribute 32 bytes, enough for the
  // longest key type.
  for (uint32_t i = 0; i < n; ++i) k.bytes[i] = first[i] ^ second[i];
  const int32_t index = StoreKey(s, *st, k);
  *out_slot = static_cast<uint32_t>(index);
  return 0;
}

// The table that `scope` installs in place of the engine's calls. The AES lambdas fix the
// direction, so that encryption and decryption share AesInit and AesUpdate.
inline quillon_calls Calls() {
  quillon_calls c{};
  c.initialize = Initialize;
  c.finalize = Finalize;
  c.login = Login;
  c.logout = Logout;
  c.set_user_passphrase = SetUserPassphrase;
  c.generate_key_material = GenerateKeyMaterial;
  c.seed_random = SeedRandom;
  c.generate_random = GenerateRandom;
  c.generate_key = GenerateKey;
  c.generate_key_passphrase = GenerateKeyPassphrase;
  c.delete_key = DeleteKey;
  c.export_key = ExportKey;
  c.import_key = ImportKey;
  c.generate_key_pair = GenerateKeyPair;
  c.encrypt_aes_init = [](int32_t s, int32_t m, int32_t k, const uint8_t* iv, uint32_t n,
                          uint32_t* h) { return AesInit(true, s, m, k, iv, n, h); };
  c.encrypt_aes_update = [](int32_t s, uint32_t h, const uint8_t* in, uint32_t n, uint8_t* out,
                            uint32_t* on) { return AesUpdate(true, s, h, in, n, out, on); };
  c.encrypt_aes_finalize = AesFinalize;
  c.decrypt_aes_init = [](int32_t s, int32_t m, int32_t k, const uint8_t* iv, uint32_t n,
                          uint32_t* h) { return AesInit(false, s, m, k, iv, n, h); };
  c.decrypt_aes_update = [](int32_t s, uint32_t h, const uint8_t* in, uint32_t n, uint8_t* out,
                            uint32_t* on) { return AesUpdate(false, s, h, in, n, out, on); };
  c.decrypt_aes_finalize = [](int32_t s, int32_t h) {
    return CloseHandle("aes", s, h, nullptr, nullptr, "decrypt_aes_finalize");
  };
  c.hmac_init = HmacInit;
  c.hmac_update = HmacUpdate;
  c.hmac_finalize = HmacFinalize;
  c.sha1_init = HashInit<0>;
  c.sha1_update = HashUpdate<0>;
  c.sha1_finalize = HashFinalize<0>;
  c.sha256_init = HashInit<1>;
  c.sha256_update = HashUpdate<1>;
  c.sha256_finalize = HashFinalize<1>;
  c.sha384_init = HashInit<2>;
  c.sha384_update = HashUpdate<2>;
  c.sha384_finalize = HashFinalize<2>;
  c.sha512_init = HashInit<3>;
  c.sha512_update = HashUpdate<3>;
  c.sha512_finalize = HashFinalize<3>;
  c.sign = Sign;
  c.verify = Verify;
  c.generate_tek = GenerateTek;
  return c;
}

// Installs a fresh fake engine (and embedded account blobs) for one test and removes it.
class scope {
 public:
  // `g` is set before the table is installed, so that whatever call comes first finds its engine.
  // There is one `g`, so only one scope can be in use at a time.
  scope() {
    g = &engine_;
    SetQuillonCallsForTesting(&calls_);
    ForgetGlobalStubContextForTesting();
    for (int level = 0; level < 3; ++level) {
      // The digit makes the blobs differ, so each level's session starts its generator from a
      // different state. At 8 bytes they are too short for Login to check against a passphrase.
      const uint8_t blob[] = {'S', static_cast<uint8_t>('0' + level), 1, 2, 3, 4, 5, 6};
      SetEmbeddedAccountBlob(level, blob, sizeof(blob));
    }
  }
  // The installed table is a member of this object, so it has to be taken out before the object
  // goes. A scope must outlive the managers that use it: manager_test declares it before its
  // manager, which is therefore destroyed first.
  ~scope() {
    SetQuillonCallsForTesting(nullptr);
    ResetEmbeddedAccountsForTesting();
    g = nullptr;
  }
  // Gives a test the recorded calls and counts, and lets it set the planned short or zero draws.
  engine& operator*() { return engine_; }
  engine* operator->() { return &engine_; }

 private:
  engine engine_;
  quillon_calls calls_ = Calls();
};

}  // namespace fake_quillon

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_TESTING_FAKE_QUILLON_H
