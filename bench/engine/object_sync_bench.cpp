// A synchronisation brings the objects that changed since the last one, and the client checks
// each before it believes it. BM_ObjectSync_Verify decodes an answer of 10,000 level-0 objects
// (each with its signed Create audit, share list and header; K-283, SHA-256) and runs
// check_signatures_with_caching on every object, the local user verifying:
//   cached:0  the objects carry no cache values: three signatures each are verified in full
//             (and cached anew);
//   cached:1  the objects carry the local user's cache values, as the local database stores
//             them: an HMAC each.
// OpenSSL verifies the same three signatures of every object (30,000 ECDSA verifications) in
// the same run; "vs_openssl" is OpenSSL's time divided by ours.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "compare_with_openssl.h"
#include "engine/records/object.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/memory_database.h"
#include "engine/records/testing/office_object.h"
#include "engine/records/testing/signature_oracle.h"
#include "engine/serialization/serialization_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "engine/serialization/serializer.h"

namespace {

constexpr int kObjects = 10000;

// The members of a changed-objects answer: done flag, objects, deleted object ids, the server's
// timestamp. Read and written as one object of its own class tag.
class changed_objects_answer : public vaulder::serialized_class<changed_objects_answer, 52, 2, 2> {
 public:
  void bufferize(vaulder_serializer& serializer) override {
    serializer.bufferize(done);
    serializer.bufferize(objects);
    serializer.bufferize(deleted_ids);
    serializer.bufferize(timestamp);
  }

  bool done = true;
  std::vector<std::unique_ptr<vaulder_object>> objects;
  std::vector<uint64_t> deleted_ids;
  uint64_t timestamp = 0;
};

std::vector<uint8_t> encode(changed_objects_answer& answer) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(answer);
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.used_size());
}

std::unique_ptr<changed_objects_answer> decode(const std::vector<uint8_t>& bytes) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(bytes.data(), bytes.size());
  vaulder_serializer serializer(buffer);
  serializer.deserialize();
  std::unique_ptr<changed_objects_answer> answer;
  serializer.bufferize(answer);
  return answer;
}

struct openssl_signature {
  EVP_PKEY* key = nullptr;
  std::vector<uint8_t> der;
  std::vector<uint8_t> h;
};

openssl_signature theirs_of(const vaulder_digital_signature& signature, const vaulder_user& signer,
                            const vaulder::records_testing::bytes& digest) {
  openssl_signature s;
  s.key = vaulder::records_testing::openssl_public_key(
      signer.get_signing_public_key(signature.get_key_index()));
  s.der = vaulder::records_testing::der_of(signature.get_signature());
  s.h = vaulder::records_testing::signed_message(signature, digest, 0);
  return s;
}

// One object that alice created at level 0, shared with bob and carol, as the server keeps it;
// the answers repeat it under 10,000 ids.
struct synchronisation {
  synchronisation() : office(vaulder::records_testing::fixture_office::at_level(0)) {
    vaulder::records_testing::store_office_users(database, office);
    local = office.clone_user("alice");
    vaulder_crypto_manager& m = office.manager();
    std::unique_ptr<vaulder_object> change =
        vaulder::records_testing::office_object_creation(m, *local, database, nullptr);
    vaulder_object server;
    bool rolled_back = false;
    if (!server.merge_change(m, database, nullptr, *change, false, true, &rolled_back)) abort();

    changed_objects_answer plain;
    for (int i = 0; i < kObjects; ++i) {
      plain.objects.push_back(server.clone());
      plain.objects.back()->set_object_id(static_cast<uint64_t>(i) + 1);
    }
    uncached = encode(plain);
    bool changed = false;
    for (auto& object : plain.objects) {
      if (!object->check_signatures_with_caching(nullptr, m, database, *local, &changed)) abort();
    }
    cached = encode(plain);

    const vaulder_user& alice = office.user("alice");
    const vaulder_object_audit& audit = *server.get_audits()[0];
    vaulder::records_testing::hash_input audit_input;
    audit_input.le(1, 4).text("alice").le(0xFFFFFFFF, 4).le(1, 4).le(0xFFFFFFFF, 4);
    openssl.push_back(theirs_of(audit.get_signature(), alice, audit_input.hash(0)));
    vaulder::records_testing::hash_input list_input;
    list_input.le(1, 4);
    for (const auto& entry : server.get_share_list().get_entries()) {
      list_input.text(entry->get_user_name()).le(entry->get_permissions(), 4);
    }
    openssl.push_back(theirs_of(server.get_share_list_signature(), alice, list_input.hash(0)));
    const uint8_t not_null = 0;
    openssl.push_back(theirs_of(server.get_header_signature(), alice,
                                vaulder::records_testing::hash_input()
                                    .raw(server.get_encrypted_header())
                                    .raw(server.get_encrypted_metadata())
                                    .raw(&not_null, 1)
                                    .raw(server.get_unique_id().get_id())
                                    .hash(0)));
  }

  // Decodes `answer` and checks every object; false when any check fails or the cache
  // values were not (cached:0) or were (cached:1) renewed.
  bool check_answer(const std::vector<uint8_t>& answer, bool from_cache) {
    std::unique_ptr<changed_objects_answer> decoded = decode(answer);
    bool all = decoded->objects.size() == kObjects;
    for (auto& object : decoded->objects) {
      bool changed = false;
      all &= object->check_signatures_with_caching(nullptr, office.manager(), database, *local,
                                                   &changed);
      all &= changed != from_cache;
    }
    return all;
  }

  vaulder::records_testing::fixture_office& office;
  vaulder::records_testing::memory_database database;
  std::unique_ptr<vaulder_user> local;
  std::vector<uint8_t> uncached;
  std::vector<uint8_t> cached;
  std::vector<openssl_signature> openssl;
};

synchronisation& sync() {
  static synchronisation* made = new synchronisation();
  return *made;
}

void BM_ObjectSync_Verify(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  synchronisation& s = sync();
  std::vector<EVP_PKEY_CTX*> contexts;
  for (const openssl_signature& signature : s.openssl) {
    contexts.push_back(EVP_PKEY_CTX_new_from_pkey(nullptr, signature.key, nullptr));
    EVP_PKEY_verify_init(contexts.back());
  }
  bool ours_ok = true;
  int theirs_ok = 0;
  vaulder_bench::compare_with_openssl(
      state, 0, [&] { ours_ok &= s.check_answer(cached ? s.cached : s.uncached, cached); },
      [&] {
        theirs_ok = 0;
        for (int i = 0; i < kObjects; ++i) {
          for (size_t k = 0; k < s.openssl.size(); ++k) {
            const openssl_signature& signature = s.openssl[k];
            theirs_ok += EVP_PKEY_verify(contexts[k], signature.der.data(), signature.der.size(),
                                         signature.h.data(), signature.h.size()) == 1;
          }
        }
      });
  for (EVP_PKEY_CTX* context : contexts) EVP_PKEY_CTX_free(context);
  if (!ours_ok || theirs_ok != 3 * kObjects) state.SkipWithError("a signature did not verify");
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_ObjectSync_Verify)
    ->ArgName("cached")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
