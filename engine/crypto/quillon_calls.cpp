/*
 * Binds the engine library's exports into one constant table and publishes a pointer to the table
 * in force. QuillonCalls reads that pointer afresh each time, so a swap reaches later lookups but
 * not a reference already obtained. The pointer is borrowed: an installed table is neither copied
 * nor freed here.
 */
#include "engine/crypto/quillon_calls.h"

#include <atomic>

#include "quillon.h"

namespace vaulder {

namespace {

// Designated initialisers must follow the declaration order in quillon_calls. An entry left out
// still compiles but is null, which CallEngine turns into a fatal error on first use.
const quillon_calls kLibraryCalls = {
    .initialize = QN_Initialize,
    .finalize = QN_Finalize,
    .login = QN_Login,
    .logout = QN_Logout,
    .set_user_passphrase = QN_Set_User_Passphrase,
    .generate_key_material = QN_Generate_Key_Material,
    .seed_random = QN_Seed_Random,
    .generate_random = QN_Generate_Random,
    .generate_key = QN_Generate_Key,
    .generate_key_passphrase = QN_Generate_Key_Passphrase,
    .delete_key = QN_Delete_Key,
    .export_key = QN_Export_Key,
    .import_key = QN_Import_Key,
    .generate_key_pair = QN_Generate_Key_Pair,
    .encrypt_aes_init = QN_Encrypt_AES_Init,
    .encrypt_aes_update = QN_Encrypt_AES_Update,
    .encrypt_aes_finalize = QN_Encrypt_AES_Finalize,
    .decrypt_aes_init = QN_Decrypt_AES_Init,
    .decrypt_aes_update = QN_Decrypt_AES_Update,
    .decrypt_aes_finalize = QN_Decrypt_AES_Finalize,
    .hmac_init = QN_HMAC_Init,
    .hmac_update = QN_HMAC_Update,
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
    .sign = QN_Sign,
    .verify = QN_Verify,
    .prepare_agreement = QN_Prepare_Agreement,
    .generate_tek = QN_Generate_TEK,
    .asymmetric_encrypt_secret = QN_Asymmetric_Encrypt_Secret,
    .asymmetric_decrypt_secret = QN_Asymmetric_Decrypt_Secret,
    .split_secret = QN_Split_Secret,
    .recover_secret = QN_Recover_Secret,
};

std::atomic<const quillon_calls*> g_calls{&kLibraryCalls};

}  // namespace

// The acquire pairs with the release in the setter, so a thread that sees a new table also sees
// the entries filled in before it was installed.
const quillon_calls& QuillonCalls() { return *g_calls.load(std::memory_order_acquire); }

// Bypasses the published pointer, so it gives the library's exports even while another table is
// installed.
const quillon_calls& LibraryQuillonCalls() { return kLibraryCalls; }

void SetQuillonCallsForTesting(const quillon_calls* calls) {
  g_calls.store(calls != nullptr ? calls : &kLibraryCalls, std::memory_order_release);
}

}  // namespace vaulder
