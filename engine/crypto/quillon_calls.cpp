#include "engine/crypto/quillon_calls.h"

#include <atomic>

#include "quillon.h"

namespace {

// Exports still missing from the library stay null until they land.
const quillon_calls kLibraryCalls = {
    .initialize = QN_Initialize,
    .finalize = QN_Finalize,
    .login = nullptr,
    .seed_random = nullptr,
    .generate_random = nullptr,
    .generate_key = nullptr,
    .delete_key = nullptr,
    .export_key = nullptr,
    .import_key = nullptr,
    .generate_key_pair = nullptr,
    .generate_key_material = nullptr,
    .encrypt_aes_finalize = QN_Encrypt_AES_Finalize,
    .hmac_finalize = QN_HMAC_Finalize,
    .sha1_init = QN_Hash_SHA1_Init,
    .sha1_update = QN_Hash_SHA1_Update,
    .sha1_finalize = QN_Hash_SHA1_Finalize,
    .sha256_init = QN_Hash_SHA256_Init,
    .sha256_update = QN_Hash_SHA256_Update,
    .sha256_finalize = QN_Hash_SHA256_Finalize,
    .sha384_init = QN_Hash_SHA384_Init,
    .sha384_update = QN_Hash_SHA384_Update,
    .sha384_finalize = QN_Hash_SHA384_Finalize,
    .sha512_init = QN_Hash_SHA512_Init,
    .sha512_update = QN_Hash_SHA512_Update,
    .sha512_finalize = QN_Hash_SHA512_Finalize,
};

std::atomic<const quillon_calls*> g_calls{&kLibraryCalls};

}  // namespace

const quillon_calls& QuillonCalls() { return *g_calls.load(std::memory_order_acquire); }

const quillon_calls& LibraryQuillonCalls() { return kLibraryCalls; }

void SetQuillonCallsForTesting(const quillon_calls* calls) {
  g_calls.store(calls != nullptr ? calls : &kLibraryCalls, std::memory_order_release);
}
