// A login's trust calculation checks the self-signature of every user's current key set.
// BM_KeySetSignatures_Verify checks those of 1,000 level-0 users (K-283, SHA-256) through
// vaulder_user::verify_user_key_set_signature_with_caching, the local user verifying:
//   cached:0  no stored cache value: every signature is verified in full (and cached anew);
//   cached:1  every signature carries the local user's cache value: an HMAC each.
// OpenSSL verifies the same 1,000 signatures of the same H in the same run; "vs_openssl" is
// OpenSSL's time divided by ours.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "compare_with_openssl.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/signature_oracle.h"
#include "engine/records/user.h"
#include "engine/secure/serialization_wrappers.h"

namespace {

constexpr int kUsers = 1000;

struct openssl_signature {
  EVP_PKEY* key = nullptr;
  std::vector<uint8_t> der;
  std::vector<uint8_t> h;
};

// 1,000 users of one office at level 0, made once, with the local user who verifies.
struct office_of_users {
  office_of_users() {
    vaulder::records_testing::fast_hashing fast;
    manager.initialize_session();
    local = vaulder::records_testing::make_user(manager, "local", 0, "local passphrase");
    // Every user shares one passphrase record (hashing it a thousand times adds nothing here)
    // and gets master keys and a self-signed key set of its own.
    vaulder_user without_keys;
    without_keys.set_officename(vaulder::records_testing::kOfficeName);
    without_keys.set_security_level(0);
    without_keys.change_passphrase(manager, -1, 0, ObfuscatedString("shared passphrase"));
    for (int i = 0; i < kUsers; ++i) {
      auto made = without_keys.clone();
      made->set_username("user" + std::to_string(i));
      made->make_key_set(manager, -1);
      // Kept as stored, without open keys: each open key pair holds one of the engine
      // library's sessions, of which a process has a hundred.
      ClearBuffer stored;
      vaulder::serialize_object_to_array(*made, stored);
      made.reset();
      std::unique_ptr<vaulder_user> user;
      vaulder::serialize_object_from_array(stored, user);
      vaulder_digital_signature& signature =
          *user->get_key_set(0).get_signature(user->get_username());
      pristine.push_back(signature);
      openssl_signature theirs;
      theirs.key = vaulder::records_testing::openssl_public_key(user->get_signing_public_key(0));
      theirs.der = vaulder::records_testing::der_of(signature.get_signature());
      theirs.h = vaulder::records_testing::signed_message(
          signature, vaulder::records_testing::key_set_digest(user->get_key_set(0), 0), 0);
      openssl.push_back(std::move(theirs));
      users.push_back(std::move(user));
    }
  }

  vaulder_digital_signature& self_signature(int i) {
    return *users[static_cast<size_t>(i)]->get_key_set(0).get_signature(
        users[static_cast<size_t>(i)]->get_username());
  }

  // Verifies every self-signature; false when any fails.
  bool verify_all(bool* any_changed) {
    bool all = true;
    *any_changed = false;
    for (int i = 0; i < kUsers; ++i) {
      bool changed = false;
      vaulder_user& user = *users[static_cast<size_t>(i)];
      all &= vaulder_user::verify_user_key_set_signature_with_caching(
          self_signature(i), manager, user, user, 0, *local, &changed);
      *any_changed |= changed;
    }
    return all;
  }

  vaulder_crypto_manager manager{0};
  std::unique_ptr<vaulder_user> local;
  std::vector<std::unique_ptr<vaulder_user>> users;
  std::vector<vaulder_digital_signature> pristine;
  std::vector<openssl_signature> openssl;
};

office_of_users& office() {
  static office_of_users* users = new office_of_users();
  return *users;
}

void BM_KeySetSignatures_Verify(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  office_of_users& o = office();
  std::vector<EVP_PKEY_CTX*> contexts;
  for (const openssl_signature& s : o.openssl) {
    contexts.push_back(EVP_PKEY_CTX_new_from_pkey(nullptr, s.key, nullptr));
    EVP_PKEY_verify_init(contexts.back());
  }
  bool changed = false;
  bool ours_ok = true;
  if (cached) ours_ok = o.verify_all(&changed);
  int theirs_ok = 0;
  vaulder_bench::compare_with_openssl(
      state, 0,
      [&] {
        if (!cached) {
          for (int i = 0; i < kUsers; ++i) o.self_signature(i) = o.pristine[static_cast<size_t>(i)];
        }
        ours_ok &= o.verify_all(&changed);
        if (changed == cached) ours_ok = false;
      },
      [&] {
        theirs_ok = 0;
        for (int i = 0; i < kUsers; ++i) {
          const openssl_signature& s = o.openssl[static_cast<size_t>(i)];
          theirs_ok += EVP_PKEY_verify(contexts[static_cast<size_t>(i)], s.der.data(), s.der.size(),
                                       s.h.data(), s.h.size()) == 1;
        }
      });
  for (EVP_PKEY_CTX* context : contexts) EVP_PKEY_CTX_free(context);
  if (!ours_ok || theirs_ok != kUsers) state.SkipWithError("a signature did not verify");
  state.counters["signatures"] = kUsers;
}
BENCHMARK(BM_KeySetSignatures_Verify)
    ->ArgName("cached")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
