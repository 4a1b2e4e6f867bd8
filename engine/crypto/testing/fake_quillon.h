// A recording stand-in for the engine library, for tests of the crypto manager.
//
// It keeps sessions, key slots and context handles as the library does (lowest free index,
// 33 for an index not in use, -21 size answers) and records every call, every open and every
// close, and whether the locks were held as the crypto manager promises: the process-wide
// lock around QN_Initialize and QN_Finalize and around nothing else, and the manager's lock
// around every call once a test names the manager. Its generator is SHA-256 over the
// session's state, which starts from the login blob and absorbs every seed; so two sessions
// of one blob draw the same values until they are seeded differently.
#ifndef ENGINE_CRYPTO_TESTING_FAKE_QUILLON_H
#define ENGINE_CRYPTO_TESTING_FAKE_QUILLON_H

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

namespace fake_quillon {

struct key {
  std::vector<uint8_t> bytes;
  uint32_t type = 0;
};

struct session_state {
  bool logged_in = false;
  std::string user_id;
  std::string passphrase;
  std::array<uint8_t, 32> rng{};
  uint64_t counter = 0;
  std::map<int32_t, key> slots;
  std::map<std::string, std::set<int32_t>> handles;  // "aes", "sha1", ..., "hmac"
};

struct seed_call {
  int32_t session;
  std::vector<uint8_t> bytes;
};

struct engine {
  std::map<int32_t, session_state> sessions;
  std::vector<std::string> calls;     // "initialize 0", "delete_key 3 1", ...
  std::map<std::string, int> opened;  // "session 3", "slot 3/1", "aes 3/0", ...
  std::map<std::string, int> closed;
  std::vector<seed_call> seeds;
  std::vector<uint32_t> capacities;  // as the last QN_Initialize read them (count entries)
  int lock_violations = 0;           // a call made with the wrong locks held
  const vaulder_crypto_manager* manager = nullptr;
  bool short_random = false;  // report one byte less than asked
  int zero_draws = 0;         // the next draws give only zero bytes
};

inline engine* g = nullptr;

inline std::array<uint8_t, 32> Sha256(const std::vector<uint8_t>& data) {
  std::array<uint8_t, 32> out{};
  SHA256(data.data(), data.size(), out.data());
  return out;
}

inline void Note(const std::string& call, bool init_or_finalize = false) {
  g->calls.push_back(call);
  if (ProcessWideLockHeldByThisThread() != init_or_finalize) ++g->lock_violations;
  if (g->manager != nullptr && !g->manager->lock_held_by_this_thread()) ++g->lock_violations;
}

inline std::string Name(const char* kind, int32_t session, int32_t index) {
  return std::string(kind) + " " + std::to_string(session) + "/" + std::to_string(index);
}

inline int32_t LowestFree(const std::set<int32_t>& used) {
  int32_t i = 0;
  while (used.count(i) != 0) ++i;
  return i;
}

inline session_state* Session(int32_t s) {
  auto it = g->sessions.find(s);
  return it == g->sessions.end() ? nullptr : &it->second;
}

inline void Draw(session_state& st, uint8_t* out, uint32_t n) {
  for (uint32_t done = 0; done < n; done += 32) {
    std::vector<uint8_t> input(st.rng.begin(), st.rng.end());
    for (int b = 0; b < 8; ++b) input.push_back(static_cast<uint8_t>(st.counter >> (8 * b)));
    ++st.counter;
    const auto block = Sha256(input);
    std::memcpy(out + done, block.data(), std::min<uint32_t>(32, n - done));
  }
}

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

inline int32_t Login(int32_t s, const char* user, uint32_t user_length, const uint8_t* pass,
                     uint32_t pass_length, const uint8_t* blob, uint32_t blob_length) {
  Note("login " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (st->logged_in) return -11;
  if (pass_length < 8 || pass_length > 255) return -12;
  if (blob == nullptr || blob_length == 0) return 7;
  st->logged_in = true;
  st->user_id.assign(user, user_length);
  st->passphrase.assign(reinterpret_cast<const char*>(pass), pass_length);
  st->rng = Sha256(std::vector<uint8_t>(blob, blob + blob_length));
  return 0;
}

inline int32_t SeedRandom(int32_t s, const void* seed, uint32_t length) {
  Note("seed_random " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  if (length < 8) return 7;
  if (!st->logged_in) return -13;
  const auto* bytes = static_cast<const uint8_t*>(seed);
  g->seeds.push_back({s, std::vector<uint8_t>(bytes, bytes + length)});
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
  const uint32_t n = (bits + 7) / 8;
  if (*length < n) {
    *length = n;
    return -21;
  }
  Draw(*st, out, n);
  if (g->zero_draws > 0) {
    --g->zero_draws;
    std::memset(out, 0, n);
  }
  *length = g->short_random ? n - 1 : n;
  return 0;
}

inline int32_t GenerateKey(int32_t s, int32_t type, uint32_t* slot) {
  Note("generate_key " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr) return 33;
  const uint32_t n = KeyLength(static_cast<uint32_t>(type));
  if (n == 0) return 7;
  std::set<int32_t> used;
  for (const auto& [i, k] : st->slots) used.insert(i);
  const int32_t index = LowestFree(used);
  key k{std::vector<uint8_t>(n), static_cast<uint32_t>(type)};
  Draw(*st, k.bytes.data(), n);
  st->slots[index] = k;
  ++g->opened[Name("slot", s, index)];
  *slot = static_cast<uint32_t>(index);
  return 0;
}

inline int32_t DeleteKey(int32_t s, int32_t slot) {
  Note("delete_key " + std::to_string(s) + " " + std::to_string(slot));
  session_state* st = Session(s);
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
  if (length < 24 || length > 48) return 7;
  const auto pad = Sha256(st->slots[wrapping].bytes);
  if (std::memcmp(wrapped, pad.data(), 8) != 0) return 26;
  key k{std::vector<uint8_t>(length - 16), type};
  for (size_t i = 0; i < k.bytes.size(); ++i) k.bytes[i] = wrapped[8 + i] ^ pad[i];
  std::set<int32_t> used;
  for (const auto& [i, x] : st->slots) used.insert(i);
  const int32_t index = LowestFree(used);
  st->slots[index] = k;
  ++g->opened[Name("slot", s, index)];
  *slot = static_cast<uint32_t>(index);
  return 0;
}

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
  if (*length < need) {
    *length = need;
    return -21;
  }
  if (out == nullptr || slot == nullptr) return 4097;
  std::set<int32_t> used;
  for (const auto& [i, x] : st->slots) used.insert(i);
  const int32_t index = LowestFree(used);
  key k{std::vector<uint8_t>(field), 100};
  Draw(*st, k.bytes.data(), field);
  st->slots[index] = k;
  ++g->opened[Name("slot", s, index)];
  out[0] = 100;
  Draw(*st, out + 1, 2 * field);
  *length = need;
  *slot = static_cast<uint32_t>(index);
  return 0;
}

// Blob: "blob", the role, then the private key bytes.
inline int32_t GenerateKeyMaterial(int32_t s, uint32_t slot, uint8_t role, uint8_t, const uint8_t*,
                                   uint32_t, const char*, uint32_t, const uint8_t*,
                                   uint32_t pass_length, uint32_t, uint8_t* blob,
                                   uint32_t* length) {
  Note("generate_key_material " + std::to_string(s));
  session_state* st = Session(s);
  if (st == nullptr || st->slots.count(static_cast<int32_t>(slot)) == 0) return 33;
  if (pass_length < 8 || pass_length > 255) return -12;
  const key& k = st->slots[static_cast<int32_t>(slot)];
  const uint32_t need = 5 + static_cast<uint32_t>(k.bytes.size());
  if (*length < need) {
    *length = need;
    return -21;
  }
  if (blob == nullptr) return 4097;
  std::memcpy(blob, "blob", 4);
  blob[4] = role;
  std::memcpy(blob + 5, k.bytes.data(), k.bytes.size());
  *length = need;
  return 0;
}

// Opens a context handle of `kind` in a session, as the library's Init exports would.
inline int32_t OpenHandle(const char* kind, int32_t s) {
  session_state* st = Session(s);
  std::set<int32_t>& used = st->handles[kind];
  const int32_t index = LowestFree(used);
  used.insert(index);
  ++g->opened[Name(kind, s, index)];
  return index;
}

inline int32_t CloseHandle(const char* kind, int32_t s, int32_t h, uint32_t size, uint8_t* out,
                           uint32_t* length) {
  Note(std::string(kind) + "_finalize " + std::to_string(s) + " " + std::to_string(h));
  session_state* st = Session(s);
  if (st == nullptr || st->handles[kind].count(h) == 0) return 33;
  if (length != nullptr) {
    if (*length < size) {
      *length = size;
      return -21;
    }
    if (out == nullptr) return 4097;
    std::memset(out, 0xAB, size);
    *length = size;
  }
  st->handles[kind].erase(h);
  ++g->closed[Name(kind, s, h)];
  return 0;
}

inline int32_t AesFinalize(int32_t s, int32_t h) {
  return CloseHandle("aes", s, h, 0, nullptr, nullptr);
}
inline int32_t HmacFinalize(int32_t s, int32_t h, uint8_t* out, uint32_t* length) {
  return CloseHandle("hmac", s, h, 32, out, length);
}
template <int kSize>
int32_t HashFinalize(int32_t s, int32_t h, uint8_t* out, uint32_t* length) {
  static constexpr const char* kKinds[] = {"sha1", "sha256", "sha384", "sha512"};
  const int which = kSize == 20 ? 0 : kSize == 32 ? 1 : kSize == 48 ? 2 : 3;
  return CloseHandle(kKinds[which], s, h, kSize, out, length);
}

inline quillon_calls Calls() {
  quillon_calls c{};
  c.initialize = Initialize;
  c.finalize = Finalize;
  c.login = Login;
  c.seed_random = SeedRandom;
  c.generate_random = GenerateRandom;
  c.generate_key = GenerateKey;
  c.delete_key = DeleteKey;
  c.export_key = ExportKey;
  c.import_key = ImportKey;
  c.generate_key_pair = GenerateKeyPair;
  c.generate_key_material = GenerateKeyMaterial;
  c.encrypt_aes_finalize = AesFinalize;
  c.hmac_finalize = HmacFinalize;
  c.sha1_finalize = HashFinalize<20>;
  c.sha256_finalize = HashFinalize<32>;
  c.sha384_finalize = HashFinalize<48>;
  c.sha512_finalize = HashFinalize<64>;
  return c;
}

// Installs a fresh fake engine (and embedded account blobs) for one test and removes it.
class scope {
 public:
  scope() {
    g = &engine_;
    SetQuillonCallsForTesting(&calls_);
    ForgetGlobalStubContextForTesting();
    for (int level = 0; level < 3; ++level) {
      const uint8_t blob[] = {'S', static_cast<uint8_t>('0' + level), 1, 2, 3, 4, 5, 6};
      SetEmbeddedAccountBlob(level, blob, sizeof(blob));
    }
  }
  ~scope() {
    SetQuillonCallsForTesting(nullptr);
    g = nullptr;
  }
  engine& operator*() { return engine_; }
  engine* operator->() { return &engine_; }

 private:
  engine engine_;
  quillon_calls calls_ = Calls();
};

}  // namespace fake_quillon

#endif  // ENGINE_CRYPTO_TESTING_FAKE_QUILLON_H
