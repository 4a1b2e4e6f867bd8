// A recording shim over the engine library: every entry forwards to the library's own table
// and records the call, each engine session, key slot and context it opens or closes, and
// whether the locks were held as the crypto manager promises (the process-wide lock around
// QN_Initialize and QN_Finalize and nothing else; the named manager's lock around every
// call). A session's finalize closes whatever it still holds, a logout its key slots.
#ifndef ENGINE_CRYPTO_TESTING_RECORDING_QUILLON_H
#define ENGINE_CRYPTO_TESTING_RECORDING_QUILLON_H

#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/process_wide_lock.h"
#include "engine/crypto/quillon_calls.h"

namespace vaulder {

namespace recording_quillon {

// Engine indexes are reused once freed, so each opening is named "<what> #<n>", n counting
// the openings of that index: "session 3 #1", "slot 3/1 #2", "aes 3/0 #1", ...
struct record {
  std::vector<std::string> calls;     // entry names in call order, with the session
  std::map<std::string, int> opened;  // by opening
  std::map<std::string, int> closed;  // by opening; "<what> #?" for a close of nothing open
  std::map<std::string, std::string> current;                // what is open now -> its opening
  std::map<std::string, int> openings;                       // what -> how often opened
  std::map<int32_t, std::set<std::string>> open_in_session;  // what a finalize would close
  int reopened_while_open = 0;
  int lock_violations = 0;
  const vaulder_crypto_manager* manager = nullptr;
};

inline record* g = nullptr;

inline void Note(const char* entry, int32_t session, bool init_or_finalize = false) {
  g->calls.push_back(std::string(entry) + " " + std::to_string(session));
  if (ProcessWideLockHeldByThisThread() != init_or_finalize) ++g->lock_violations;
  if (g->manager != nullptr && !g->manager->lock_held_by_this_thread()) ++g->lock_violations;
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

// Forwards an entry to the library's table after noting it.
template <auto kMember, typename Fn = std::remove_cvref_t<decltype(quillon_calls{}.*kMember)>>
struct forward;
template <auto kMember, typename... Args>
struct forward<kMember, int32_t (*)(Args...)> {
  static int32_t call(Args... args) { return (LibraryQuillonCalls().*kMember)(args...); }
};

template <auto kMember, typename... Args>
int32_t Call(const char* entry, int32_t session, Args... args) {
  Note(entry, session);
  return forward<kMember>::call(session, args...);
}

inline quillon_calls Calls() {
  quillon_calls c = LibraryQuillonCalls();
  c.initialize = [](const uint32_t* capacities, uint32_t count, void* o1, void* o2, uint32_t o3,
                    uint32_t o4, void* o5, uint32_t o6, uint32_t* session) {
    const int32_t status =
        LibraryQuillonCalls().initialize(capacities, count, o1, o2, o3, o4, o5, o6, session);
    Note("initialize", status == 0 ? static_cast<int32_t>(*session) : -1, true);
    if (status == 0) Open("session " + std::to_string(*session), static_cast<int32_t>(*session));
    return status;
  };
  c.finalize = [](int32_t s) {
    Note("finalize", s, true);
    const int32_t status = LibraryQuillonCalls().finalize(s);
    if (status == 0) CloseAll(s, "");  // the session itself and all it still holds
    return status;
  };
  c.login = [](int32_t s, const uint8_t* u, uint32_t ul, const uint8_t* p, uint32_t pl,
               const uint8_t* b, uint32_t bl) {
    return Call<&quillon_calls::login>("login", s, u, ul, p, pl, b, bl);
  };
  c.logout = [](int32_t s, uint8_t* blob, uint32_t* length) {
    const int32_t status = Call<&quillon_calls::logout>("logout", s, blob, length);
    if (status == 0) CloseAll(s, "slot ");
    return status;
  };
  c.set_user_passphrase = [](int32_t s, const uint8_t* u, uint32_t ul, const uint8_t* o,
                             uint32_t ol, const uint8_t* n, uint32_t nl, uint8_t* b, uint32_t* bl) {
    return Call<&quillon_calls::set_user_passphrase>("set_user_passphrase", s, u, ul, o, ol, n, nl,
                                                     b, bl);
  };
  c.generate_key_material = [](int32_t s, uint32_t slot, uint8_t role, uint8_t hash,
                               const uint8_t* pk, uint32_t pkl, const uint8_t* u, uint32_t ul,
                               const uint8_t* p, uint32_t pl, uint32_t salt, uint8_t* b,
                               uint32_t* bl) {
    return Call<&quillon_calls::generate_key_material>("generate_key_material", s, slot, role, hash,
                                                       pk, pkl, u, ul, p, pl, salt, b, bl);
  };
  c.seed_random = [](int32_t s, const void* seed, uint32_t n) {
    return Call<&quillon_calls::seed_random>("seed_random", s, seed, n);
  };
  c.generate_random = [](int32_t s, uint32_t bits, uint8_t* out, uint32_t* n) {
    return Call<&quillon_calls::generate_random>("generate_random", s, bits, out, n);
  };
  c.generate_key = [](int32_t s, int32_t type, uint32_t* slot) {
    Note("generate_key", s);
    const int32_t status = LibraryQuillonCalls().generate_key(s, type, slot);
    if (status == 0) Open(Name("slot", s, *slot), s);
    return status;
  };
  c.delete_key = [](int32_t s, int32_t slot) {
    const int32_t status = Call<&quillon_calls::delete_key>("delete_key", s, slot);
    if (status == 0) Close(Name("slot", s, static_cast<uint32_t>(slot)), s);
    return status;
  };
  c.export_key = [](int32_t s, int32_t w, int32_t k, uint8_t* out, uint32_t* n, uint32_t* t) {
    return Call<&quillon_calls::export_key>("export_key", s, w, k, out, n, t);
  };
  c.import_key = [](int32_t s, int32_t w, const uint8_t* in, uint32_t n, uint32_t t,
                    uint32_t* slot) {
    Note("import_key", s);
    const int32_t status = LibraryQuillonCalls().import_key(s, w, in, n, t, slot);
    if (status == 0) Open(Name("slot", s, *slot), s);
    return status;
  };
  c.generate_key_pair = [](int32_t s, uint32_t* slot, uint8_t* out, uint32_t* n) {
    Note("generate_key_pair", s);
    const int32_t status = LibraryQuillonCalls().generate_key_pair(s, slot, out, n);
    if (status == 0) Open(Name("slot", s, *slot), s);
    return status;
  };
  c.generate_tek = [](int32_t s, uint32_t a, uint32_t b, const uint8_t* b1, uint32_t l1,
                      int32_t slot, const uint8_t* b2, uint32_t l2, uint32_t t, uint32_t* out) {
    Note("generate_tek", s);
    const int32_t status =
        LibraryQuillonCalls().generate_tek(s, a, b, b1, l1, slot, b2, l2, t, out);
    if (status == 0) Open(Name("slot", s, *out), s);
    return status;
  };
  c.encrypt_aes_init = [](int32_t s, int32_t m, int32_t k, const uint8_t* iv, uint32_t n,
                          uint32_t* h) {
    Note("encrypt_aes_init", s);
    const int32_t status = LibraryQuillonCalls().encrypt_aes_init(s, m, k, iv, n, h);
    if (status == 0) Open(Name("aes", s, *h), s);
    return status;
  };
  c.decrypt_aes_init = [](int32_t s, int32_t m, int32_t k, const uint8_t* iv, uint32_t n,
                          uint32_t* h) {
    Note("decrypt_aes_init", s);
    const int32_t status = LibraryQuillonCalls().decrypt_aes_init(s, m, k, iv, n, h);
    if (status == 0) Open(Name("aes", s, *h), s);
    return status;
  };
  c.encrypt_aes_update = [](int32_t s, uint32_t h, const uint8_t* in, uint32_t n, uint8_t* out,
                            uint32_t* on) {
    return Call<&quillon_calls::encrypt_aes_update>("encrypt_aes_update", s, h, in, n, out, on);
  };
  c.decrypt_aes_update = [](int32_t s, uint32_t h, const uint8_t* in, uint32_t n, uint8_t* out,
                            uint32_t* on) {
    return Call<&quillon_calls::decrypt_aes_update>("decrypt_aes_update", s, h, in, n, out, on);
  };
  c.encrypt_aes_finalize = [](int32_t s, int32_t h) {
    const int32_t status = Call<&quillon_calls::encrypt_aes_finalize>("encrypt_aes_finalize", s, h);
    if (status == 0) Close(Name("aes", s, static_cast<uint32_t>(h)), s);
    return status;
  };
  c.decrypt_aes_finalize = [](int32_t s, int32_t h) {
    const int32_t status = Call<&quillon_calls::decrypt_aes_finalize>("decrypt_aes_finalize", s, h);
    if (status == 0) Close(Name("aes", s, static_cast<uint32_t>(h)), s);
    return status;
  };
  c.hmac_init = [](int32_t s, int32_t k, int32_t hash, uint32_t* h) {
    Note("hmac_init", s);
    const int32_t status = LibraryQuillonCalls().hmac_init(s, k, hash, h);
    if (status == 0) Open(Name("hmac", s, *h), s);
    return status;
  };
  c.hmac_update = [](int32_t s, int32_t h, const void* d, uint32_t n) {
    return Call<&quillon_calls::hmac_update>("hmac_update", s, h, d, n);
  };
  c.hmac_finalize = [](int32_t s, int32_t h, uint8_t* out, uint32_t* n) {
    const int32_t status = Call<&quillon_calls::hmac_finalize>("hmac_finalize", s, h, out, n);
    if (status == 0) Close(Name("hmac", s, static_cast<uint32_t>(h)), s);
    return status;
  };
#define VAULDER_RECORD_HASH(NAME)                                                                  \
  c.NAME##_init = [](int32_t s, uint32_t* h) {                                                     \
    Note(#NAME "_init", s);                                                                        \
    const int32_t status = LibraryQuillonCalls().NAME##_init(s, h);                                \
    if (status == 0) Open(Name(#NAME, s, *h), s);                                                  \
    return status;                                                                                 \
  };                                                                                               \
  c.NAME##_update = [](int32_t s, int32_t h, const void* d, uint32_t n) {                          \
    return Call<&quillon_calls::NAME##_update>(#NAME "_update", s, h, d, n);                       \
  };                                                                                               \
  c.NAME##_finalize = [](int32_t s, int32_t h, uint8_t* out, uint32_t* n) {                        \
    const int32_t status = Call<&quillon_calls::NAME##_finalize>(#NAME "_finalize", s, h, out, n); \
    if (status == 0) Close(Name(#NAME, s, static_cast<uint32_t>(h)), s);                           \
    return status;                                                                                 \
  };
  VAULDER_RECORD_HASH(sha1)
  VAULDER_RECORD_HASH(sha256)
  VAULDER_RECORD_HASH(sha384)
  VAULDER_RECORD_HASH(sha512)
#undef VAULDER_RECORD_HASH
  c.sign = [](int32_t s, const void* d, uint32_t n, uint8_t* out, uint32_t* on) {
    return Call<&quillon_calls::sign>("sign", s, d, n, out, on);
  };
  c.verify = [](int32_t s, const uint8_t* pk, uint32_t pkl, const void* d, int32_t n,
                const uint8_t* sig, uint32_t sl) {
    return Call<&quillon_calls::verify>("verify", s, pk, pkl, d, n, sig, sl);
  };
  return c;
}

// Installs the shim for one test and removes it.
class scope {
 public:
  scope() {
    g = &record_;
    SetQuillonCallsForTesting(&calls_);
  }
  ~scope() {
    SetQuillonCallsForTesting(nullptr);
    g = nullptr;
  }
  record& operator*() { return record_; }
  record* operator->() { return &record_; }

 private:
  record record_;
  quillon_calls calls_ = Calls();
};

}  // namespace recording_quillon

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_TESTING_RECORDING_QUILLON_H
