// A recording shim over the engine library, for the crypto manager's tests: every entry
// forwards to the library's own table and records the call, each engine session, key slot and
// context it opens or closes, and whether the locks were held as the crypto manager promises
// (the process-wide lock around every call, since the library's session table is one per
// process; the lock of one of the watched managers around every call). A session's finalize closes
// whatever it still holds, a logout its key slots.
//
// It also injects faults where a test arms them: draws reported one byte short or given as
// zero bytes, and the N-th call of an entry refused with a chosen status (the library is not
// called then).
//
// SHA-512 runs thousands of times per passphrase hash, so its three entries are only checked
// for the locks and counted; they appear in no other record.
//
// The record is not locked: calls reach it one at a time, under the process-wide lock.
#ifndef ENGINE_CRYPTO_TESTING_RECORDING_QUILLON_H
#define ENGINE_CRYPTO_TESTING_RECORDING_QUILLON_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/process_wide_lock.h"
#include "engine/crypto/quillon_calls.h"

namespace vaulder {
namespace recording_quillon {

struct seed_call {
  int32_t session;
  std::vector<uint8_t> bytes;
};

struct login_call {
  std::string user_id;
  std::string passphrase;
};

// Engine indexes are reused once freed, so each opening is named "<what> #<n>", n counting
// the openings of that index: "session 3 #1", "slot 3/1 #2", "aes 3/0 #1", ...
struct record {
  // Entry names in call order with the session ("login 3"); draws add the bits asked for
  // ("generate_random 3 128").
  std::vector<std::string> calls;
  std::map<std::string, int> opened;  // by opening
  std::map<std::string, int> closed;  // by opening; "<what> #?" for a close of nothing open
  std::map<std::string, std::string> current;                // what is open now -> its opening
  std::map<std::string, int> openings;                       // what -> how often opened
  std::map<int32_t, std::set<std::string>> open_in_session;  // what a finalize would close
  std::vector<uint32_t> capacities;                          // as the last initialize gave them
  std::map<int32_t, login_call> logins;                      // the last login of each session
  std::vector<seed_call> seeds;
  long sha512_calls = 0;
  int reopened_while_open = 0;
  int lock_violations = 0;
  std::vector<std::string> violations;  // the entries of the calls with the wrong locks

  // Calls must hold the lock of one of these managers (none: only the process-wide lock is
  // checked), unless `paused`.
  std::set<const vaulder_crypto_manager*> managers;
  bool paused = false;

  // Faults: the next draws report one byte less than asked, or give only zero bytes.
  int short_draws = 0;
  int zero_draws = 0;
  // Refuses the `nth` call of `entry` from now (1 = the next) with `status`.
  void fail(const std::string& entry, int nth, int32_t status) { failures[entry] = {nth, status}; }
  std::map<std::string, std::pair<int, int32_t>> failures;
};

inline record* g = nullptr;

inline void CheckLocks(const std::string& entry) {
  if (g->paused) return;
  bool held = ProcessWideLockHeldByThisThread();
  if (held && !g->managers.empty()) {
    held = false;
    for (const vaulder_crypto_manager* m : g->managers) held |= m->lock_held_by_this_thread();
  }
  if (held) return;
  ++g->lock_violations;
  g->violations.push_back(entry);
}

// The injected status when this call of `entry` is to be refused.
inline std::optional<int32_t> Refused(const std::string& entry) {
  const auto failure = g->failures.find(entry);
  if (failure == g->failures.end() || --failure->second.first > 0) return std::nullopt;
  const int32_t status = failure->second.second;
  g->failures.erase(failure);
  return status;
}

// Records a call and checks its locks.
inline void Record(const std::string& entry, int32_t session, const std::string& detail = "") {
  g->calls.push_back(entry + " " + std::to_string(session) + detail);
  CheckLocks(entry);
}

// Records a call; answers the injected status when this call is to be refused.
inline std::optional<int32_t> Note(const std::string& entry, int32_t session,
                                   const std::string& detail = "") {
  Record(entry, session, detail);
  return Refused(entry);
}

inline std::string Name(const char* kind, int32_t session, uint32_t index) {
  return std::string(kind) + " " + std::to_string(session) + "/" + std::to_string(index);
}

inline void Open(const std::string& name, int32_t session) {
  if (g->current.count(name) != 0) ++g->reopened_while_open;
  const std::string opening = name + " #" + std::to_string(++g->openings[name]);
  ++g->opened[opening];
  g->current[name] = opening;
  g->open_in_session[session].insert(name);
}

inline void Close(const std::string& name, int32_t session) {
  const auto it = g->current.find(name);
  ++g->closed[it == g->current.end() ? name + " #?" : it->second];
  if (it != g->current.end()) g->current.erase(it);
  g->open_in_session[session].erase(name);
}

// Closes everything of `session` whose name starts with `prefix` ("" for all).
inline void CloseAll(int32_t session, const std::string& prefix) {
  const std::set<std::string> open = g->open_in_session[session];
  for (const std::string& name : open) {
    if (name.rfind(prefix, 0) == 0) Close(name, session);
  }
}

// The number of engine sessions open now.
inline int OpenSessions() {
  int n = 0;
  for (const auto& [name, opening] : g->current) n += name.rfind("session ", 0) == 0;
  return n;
}

// Forwards an entry to the library's table after noting it (or refuses it).
template <auto kMember, typename Fn = std::remove_cvref_t<decltype(quillon_calls{}.*kMember)>>
struct forward;
template <auto kMember, typename... Args>
struct forward<kMember, int32_t (*)(Args...)> {
  static int32_t call(Args... args) { return (LibraryQuillonCalls().*kMember)(args...); }
};

template <auto kMember, typename... Args>
int32_t Call(const char* entry, int32_t session, Args... args) {
  if (const auto refused = Note(entry, session)) return *refused;
  return forward<kMember>::call(session, args...);
}

// An entry that opens what it writes to `*out` (a key slot or a context handle) on success.
template <auto kMember, typename... Args>
int32_t Opening(const char* entry, const char* kind, int32_t session, uint32_t* out, Args... args) {
  const int32_t status = Call<kMember>(entry, session, args...);
  if (status == 0) Open(Name(kind, session, *out), session);
  return status;
}

// An entry that closes `index` of `kind` on success.
template <auto kMember, typename... Args>
int32_t Closing(const char* entry, const char* kind, int32_t session, int32_t index, Args... args) {
  const int32_t status = Call<kMember>(entry, session, index, args...);
  if (status == 0) Close(Name(kind, session, static_cast<uint32_t>(index)), session);
  return status;
}

inline quillon_calls Calls() {
  using q = quillon_calls;
  quillon_calls c = LibraryQuillonCalls();
  c.initialize = [](const uint32_t* capacities, uint32_t count, void* o1, void* o2, uint32_t o3,
                    uint32_t o4, void* o5, uint32_t o6, uint32_t* session) {
    if (capacities != nullptr) g->capacities.assign(capacities, capacities + count / 4);
    if (const auto refused = Refused("initialize")) {
      Record("initialize", -1);
      return *refused;
    }
    const int32_t status =
        LibraryQuillonCalls().initialize(capacities, count, o1, o2, o3, o4, o5, o6, session);
    Record("initialize", status == 0 ? static_cast<int32_t>(*session) : -1);
    if (status == 0) Open("session " + std::to_string(*session), static_cast<int32_t>(*session));
    return status;
  };
  c.finalize = [](int32_t s) {
    if (const auto refused = Note("finalize", s)) return *refused;
    const int32_t status = LibraryQuillonCalls().finalize(s);
    if (status == 0) CloseAll(s, "");  // the session itself and all it still holds
    return status;
  };
  c.login = [](int32_t s, const uint8_t* u, uint32_t ul, const uint8_t* p, uint32_t pl,
               const uint8_t* b, uint32_t bl) {
    const int32_t status = Call<&q::login>("login", s, u, ul, p, pl, b, bl);
    if (status == 0) {
      g->logins[s] = {std::string(reinterpret_cast<const char*>(u), ul),
                      std::string(reinterpret_cast<const char*>(p), pl)};
    }
    return status;
  };
  c.logout = [](int32_t s, uint8_t* blob, uint32_t* length) {
    const int32_t status = Call<&q::logout>("logout", s, blob, length);
    if (status == 0) CloseAll(s, "slot ");
    return status;
  };
  c.set_user_passphrase = [](int32_t s, const uint8_t* u, uint32_t ul, const uint8_t* o,
                             uint32_t ol, const uint8_t* n, uint32_t nl, uint8_t* b, uint32_t* bl) {
    return Call<&q::set_user_passphrase>("set_user_passphrase", s, u, ul, o, ol, n, nl, b, bl);
  };
  c.generate_key_material = [](int32_t s, uint32_t slot, uint8_t role, uint8_t hash,
                               const uint8_t* pk, uint32_t pkl, const uint8_t* u, uint32_t ul,
                               const uint8_t* p, uint32_t pl, uint32_t salt, uint8_t* b,
                               uint32_t* bl) {
    return Call<&q::generate_key_material>("generate_key_material", s, slot, role, hash, pk, pkl, u,
                                           ul, p, pl, salt, b, bl);
  };
  c.seed_random = [](int32_t s, const void* seed, uint32_t n) {
    const int32_t status = Call<&q::seed_random>("seed_random", s, seed, n);
    const auto* bytes = static_cast<const uint8_t*>(seed);
    if (status == 0) g->seeds.push_back({s, std::vector<uint8_t>(bytes, bytes + n)});
    return status;
  };
  c.generate_random = [](int32_t s, uint32_t bits, uint8_t* out, uint32_t* n) {
    if (const auto refused = Note("generate_random", s, " " + std::to_string(bits))) {
      return *refused;
    }
    const uint32_t room = n != nullptr ? *n : 0;
    const int32_t status = LibraryQuillonCalls().generate_random(s, bits, out, n);
    if (status != 0 || out == nullptr) return status;
    if (g->zero_draws > 0) {
      // A value of zero bytes at the full width asked for: the library's own draw may have
      // come out a byte shorter (a zero top byte, 1 in 256), which the manager draws again.
      --g->zero_draws;
      *n = std::min(room, bits / 8);
      std::memset(out, 0, *n);
    }
    if (g->short_draws > 0 && *n > 0) {
      --g->short_draws;
      --*n;
    }
    return status;
  };
  c.generate_key = [](int32_t s, int32_t type, uint32_t* slot) {
    return Opening<&q::generate_key>("generate_key", "slot", s, slot, type, slot);
  };
  c.generate_key_passphrase = [](int32_t s, const void* p, uint32_t pl, const void* salt,
                                 uint32_t sl, int32_t type, int32_t hash, uint32_t* slot) {
    return Opening<&q::generate_key_passphrase>("generate_key_passphrase", "slot", s, slot, p, pl,
                                                salt, sl, type, hash, slot);
  };
  c.delete_key = [](int32_t s, int32_t slot) {
    return Closing<&q::delete_key>("delete_key", "slot", s, slot);
  };
  c.export_key = [](int32_t s, int32_t w, int32_t k, uint8_t* out, uint32_t* n, uint32_t* t) {
    return Call<&q::export_key>("export_key", s, w, k, out, n, t);
  };
  c.import_key = [](int32_t s, int32_t w, const uint8_t* in, uint32_t n, uint32_t t,
                    uint32_t* slot) {
    return Opening<&q::import_key>("import_key", "slot", s, slot, w, in, n, t, slot);
  };
  c.generate_key_pair = [](int32_t s, uint32_t* slot, uint8_t* out, uint32_t* n) {
    const int32_t status = Call<&q::generate_key_pair>("generate_key_pair", s, slot, out, n);
    if (status == 0) Open(Name("slot", s, *slot), s);
    return status;
  };
  c.prepare_agreement = [](int32_t s, const uint8_t* blob, uint32_t n) {
    return Call<&q::prepare_agreement>("prepare_agreement", s, blob, n);
  };
  c.generate_tek = [](int32_t s, uint32_t a, uint32_t b, const uint8_t* b1, uint32_t l1,
                      int32_t slot, const uint8_t* b2, uint32_t l2, uint32_t t, uint32_t* out) {
    return Opening<&q::generate_tek>("generate_tek", "slot", s, out, a, b, b1, l1, slot, b2, l2, t,
                                     out);
  };
  c.asymmetric_encrypt_secret = [](int32_t s, const uint8_t* pk, uint32_t pkl, const uint8_t* h,
                                   uint32_t hl, int32_t slot, uint8_t* out, uint32_t* n,
                                   uint32_t* t) {
    return Call<&q::asymmetric_encrypt_secret>("asymmetric_encrypt_secret", s, pk, pkl, h, hl, slot,
                                               out, n, t);
  };
  c.asymmetric_decrypt_secret = [](int32_t s, int32_t slot, const uint8_t* in, uint32_t n,
                                   uint32_t t, uint32_t* out) {
    return Opening<&q::asymmetric_decrypt_secret>("asymmetric_decrypt_secret", "slot", s, out, slot,
                                                  in, n, t, out);
  };
  c.split_secret = [](int32_t s, int32_t slot, uint32_t n, uint32_t k, uint32_t* shares,
                      uint32_t* count) {
    const int32_t status = Call<&q::split_secret>("split_secret", s, slot, n, k, shares, count);
    if (status == 0 && shares != nullptr) {
      for (uint32_t i = 0; i < *count; ++i) Open(Name("slot", s, shares[i]), s);
    }
    return status;
  };
  c.recover_secret = [](int32_t s, const uint32_t* shares, uint32_t n, uint32_t* slot) {
    return Opening<&q::recover_secret>("recover_secret", "slot", s, slot, shares, n, slot);
  };
  c.encrypt_aes_init = [](int32_t s, int32_t m, int32_t k, const uint8_t* iv, uint32_t n,
                          uint32_t* h) {
    return Opening<&q::encrypt_aes_init>("encrypt_aes_init", "aes", s, h, m, k, iv, n, h);
  };
  c.decrypt_aes_init = [](int32_t s, int32_t m, int32_t k, const uint8_t* iv, uint32_t n,
                          uint32_t* h) {
    return Opening<&q::decrypt_aes_init>("decrypt_aes_init", "aes", s, h, m, k, iv, n, h);
  };
  c.encrypt_aes_update = [](int32_t s, uint32_t h, const uint8_t* in, uint32_t n, uint8_t* out,
                            uint32_t* on) {
    return Call<&q::encrypt_aes_update>("encrypt_aes_update", s, h, in, n, out, on);
  };
  c.decrypt_aes_update = [](int32_t s, uint32_t h, const uint8_t* in, uint32_t n, uint8_t* out,
                            uint32_t* on) {
    return Call<&q::decrypt_aes_update>("decrypt_aes_update", s, h, in, n, out, on);
  };
  c.encrypt_aes_finalize = [](int32_t s, int32_t h) {
    return Closing<&q::encrypt_aes_finalize>("encrypt_aes_finalize", "aes", s, h);
  };
  c.decrypt_aes_finalize = [](int32_t s, int32_t h) {
    return Closing<&q::decrypt_aes_finalize>("decrypt_aes_finalize", "aes", s, h);
  };
  c.hmac_init = [](int32_t s, int32_t k, int32_t hash, uint32_t* h) {
    return Opening<&q::hmac_init>("hmac_init", "hmac", s, h, k, hash, h);
  };
  c.hmac_update = [](int32_t s, int32_t h, const void* d, uint32_t n) {
    return Call<&q::hmac_update>("hmac_update", s, h, d, n);
  };
  c.hmac_finalize = [](int32_t s, int32_t h, uint8_t* out, uint32_t* n) {
    const int32_t status = Call<&q::hmac_finalize>("hmac_finalize", s, h, out, n);
    if (status == 0) Close(Name("hmac", s, static_cast<uint32_t>(h)), s);
    return status;
  };
#define VAULDER_RECORD_HASH(NAME)                                                      \
  c.NAME##_init = [](int32_t s, uint32_t* h) {                                         \
    return Opening<&q::NAME##_init>(#NAME "_init", #NAME, s, h, h);                    \
  };                                                                                   \
  c.NAME##_update = [](int32_t s, int32_t h, const void* d, uint32_t n) {              \
    return Call<&q::NAME##_update>(#NAME "_update", s, h, d, n);                       \
  };                                                                                   \
  c.NAME##_finalize = [](int32_t s, int32_t h, uint8_t* out, uint32_t* n) {            \
    const int32_t status = Call<&q::NAME##_finalize>(#NAME "_finalize", s, h, out, n); \
    if (status == 0) Close(Name(#NAME, s, static_cast<uint32_t>(h)), s);               \
    return status;                                                                     \
  };
  VAULDER_RECORD_HASH(sha1)
  VAULDER_RECORD_HASH(sha256)
  VAULDER_RECORD_HASH(sha384)
#undef VAULDER_RECORD_HASH
  c.sha512_init = [](int32_t s, uint32_t* h) {
    CheckLocks("sha512");
    ++g->sha512_calls;
    return LibraryQuillonCalls().sha512_init(s, h);
  };
  c.sha512_update = [](int32_t s, int32_t h, const void* d, uint32_t n) {
    CheckLocks("sha512");
    ++g->sha512_calls;
    return LibraryQuillonCalls().sha512_update(s, h, d, n);
  };
  c.sha512_finalize = [](int32_t s, int32_t h, uint8_t* out, uint32_t* n) {
    CheckLocks("sha512");
    ++g->sha512_calls;
    return LibraryQuillonCalls().sha512_finalize(s, h, out, n);
  };
  c.sign = [](int32_t s, const void* d, uint32_t n, uint8_t* out, uint32_t* on) {
    return Call<&q::sign>("sign", s, d, n, out, on);
  };
  c.verify = [](int32_t s, const uint8_t* pk, uint32_t pkl, const void* d, int32_t n,
                const uint8_t* sig,
                uint32_t sl) { return Call<&q::verify>("verify", s, pk, pkl, d, n, sig, sl); };
  return c;
}

// Installs the shim for one test and removes it. Install it before the first crypto manager
// of the test exists and remove it after the last is gone. The process's global stub context
// (opened once, by the first manager, under the process-wide lock only) is opened before the
// shim goes in, so a manager's constructor makes no engine call under it.
class scope {
 public:
  scope() {
    EnsureProcessWideLock();
    OpenGlobalStubContext(0);
    g = &record_;
    SetQuillonCallsForTesting(&calls_);
  }
  ~scope() {
    SetQuillonCallsForTesting(nullptr);
    g = nullptr;
  }
  scope(const scope&) = delete;
  scope& operator=(const scope&) = delete;
  record& operator*() { return record_; }
  record* operator->() { return &record_; }

 private:
  record record_;
  quillon_calls calls_ = Calls();
};

// While alive, engine calls are not checked for the managers' locks: for a test that drives
// the engine directly between the manager's operations.
class unchecked {
 public:
  unchecked() : was_(g->paused) { g->paused = true; }
  ~unchecked() { g->paused = was_; }
  unchecked(const unchecked&) = delete;
  unchecked& operator=(const unchecked&) = delete;

 private:
  bool was_;
};

// While alive, calls may hold `m`'s lock. Declare it before the manager it watches (it only
// keeps the address), so that it watches the manager's whole life, destructor included.
class watch {
 public:
  explicit watch(const vaulder_crypto_manager* m) : m_(m) { g->managers.insert(m_); }
  ~watch() { g->managers.erase(m_); }
  watch(const watch&) = delete;
  watch& operator=(const watch&) = delete;

 private:
  const vaulder_crypto_manager* m_;
};

// A crypto manager watched for its whole life, for a test body that makes one of its own.
class watched_manager {
 public:
  explicit watched_manager(uint32_t mode) : manager_(mode) {}
  vaulder_crypto_manager& operator*() { return manager_; }
  vaulder_crypto_manager* operator->() { return &manager_; }

 private:
  watch watch_{&manager_};
  vaulder_crypto_manager manager_;
};

// The number of recorded calls that start with `prefix` ("delete_key", "finalize 3").
inline int CountCalls(const record& r, const std::string& prefix) {
  int n = 0;
  for (const std::string& call : r.calls) n += call.rfind(prefix, 0) == 0;
  return n;
}

// Every opening recorded was closed exactly once, and nothing was closed that was not
// opened; openings for which `kept` answers true may still be open.
template <typename Kept>
void ExpectEverythingClosedOnce(const record& r, Kept kept) {
  for (const auto& [opening, count] : r.opened) {
    const auto closed = r.closed.find(opening);
    if (closed == r.closed.end()) {
      EXPECT_TRUE(kept(opening)) << opening << " was never closed";
    } else {
      EXPECT_EQ(closed->second, 1) << opening;
    }
  }
  for (const auto& [opening, count] : r.closed) {
    EXPECT_EQ(r.opened.count(opening), 1u) << opening << " was closed but never opened";
  }
}

}  // namespace recording_quillon
}  // namespace vaulder

#endif  // ENGINE_CRYPTO_TESTING_RECORDING_QUILLON_H
