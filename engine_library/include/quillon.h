/*
 * quillon.h - the public C interface of the quillon cryptographic engine library.
 *
 * Every export returns a signed 32-bit status (QN_OK on success). Sessions are small
 * integer indexes returned by QN_Initialize; keys live in per-session key slots and
 * cipher, hash and MAC contexts behind per-session, per-table handles.
 *
 * The library creates no threads. The host serialises every call, with two exceptions:
 * QN_Verify reads only the session table and its session's role, state, method and curve;
 * QN_Prepare_Agreement reads the same and the logged-in user's private key, and writes only
 * its session's table of prepared agreements. Calls of these two may run on several threads
 * at once, and beside one thread's calls of other exports as long as none of those opens or
 * closes a session, logs one in or out, sets its method, generates a key pair or runs a self
 * test (each may change what they read, or wipe the module when a test fails). Neither calls
 * any of the host's callbacks (allocation included), so those are still called from one
 * thread at a time. The table of prepared agreements is the one piece of state that several
 * threads write: it has a lock of its own, which QN_Prepare_Agreement holds while it stores
 * a value and QN_Generate_TEK while it looks one up and takes it, each only for the copy of
 * one entry; the library takes no other lock.
 * No C++ exception ever leaves an export.
 */
#ifndef QUILLON_H
#define QUILLON_H

#include <stddef.h>
#include <stdint.h>

#if defined(QUILLON_BUILD)
#define QN_API __attribute__((visibility("default")))
#else
#define QN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ---------------------------------------------------------------- */

enum QN_Status_Code {
  QN_OK = 0,
  QN_RSA_SIGNATURE_MISMATCH = 1,     /* an RSA signature that does not match */
  QN_OAEP_DECODING_ERROR = 5,        /* RSA hybrid decryption: OAEP decoding error */
  QN_BASIS_SETUP_FAILED = 6,         /* the binary field's basis cannot be set up */
  QN_BAD_ARGUMENT = 7,               /* length, size, count, mode, type or id not accepted */
  QN_OUT_OF_MEMORY = 8,              /* memory ran out inside login, blob writing or key wrap */
  QN_CALLBACK_MISSING = 18,          /* callback table, buffer or callback missing */
  QN_LENGTH_BELOW_ONE = 21,          /* requested length below 1 */
  QN_UNWRAP_INTEGRITY_MISMATCH = 26, /* key unwrap integrity value mismatch (wrong key) */
  QN_WRAP_BAD_KEY_LENGTH = 27,       /* key wrap/unwrap: AES key length not 16, 24 or 32 */
  QN_WRAP_ENCRYPT_FAILED = 28,       /* key wrap: block encryption failed */
  QN_UNWRAP_DECRYPT_FAILED = 29,     /* key unwrap: block decryption failed */
  QN_HYBRID_MAC_MISMATCH = 30,       /* hybrid decryption: the MAC does not match */
  QN_NOT_IN_USE = 33,                /* session index, handle or key slot not in use */
  QN_POINT_NOT_ON_CURVE = 259,       /* ECC public point not on the session's curve */
  QN_RSA_KEYGEN_FAILED = 514,        /* RSA key generation failed */
  QN_RSA_SERIALIZE_FAILED = 515,     /* a new RSA key could not be serialised */
  QN_UNKNOWN_METHOD = 769,           /* unknown public-key method id */
  QN_NULL_POINTER = 4097,            /* a required pointer argument is null */
  QN_NULL_DATA_POINTER = 4099,       /* a null data pointer (cipher updates) */
  QN_MATH_ERROR = -3,                /* multiprecision error; unknown wrap size code */
  QN_CHECK_FAILED = -4,              /* a signature or integrity check failed */
  QN_NO_RESOURCE = -6,               /* no free index in a table, or memory ran out */
  QN_RSA_INPUT_TOO_LARGE = -8,       /* RSA input not below the modulus */
  QN_PBKDF2_ZERO_LENGTH = -9,        /* PBKDF2 output length 0 */
  QN_WRONG_ROLE = -10,               /* the session's role does not allow the export */
  QN_ALREADY_LOGGED_IN = -11,        /* a user is already logged in on the session */
  QN_BAD_PASSPHRASE = -12,           /* passphrase length outside 8..255, or mismatch */
  QN_NOT_LOGGED_IN = -13,            /* no user is logged in on the session */
  QN_LOGIN_LOCKED_OUT = -15,         /* eleventh failed login; the session was closed */
  QN_PAIRWISE_TEST_FAILED = -17,     /* a new key pair failed its consistency test */
  QN_RNG_TEST_FAILED = -18,          /* continuous RNG test failed; module wiped */
  QN_SELF_TEST_FAILED = -19,         /* the self test failed; module wiped */
  QN_SESSION_NOT_ACTIVE = -20,       /* the session is not active */
  QN_BUFFER_TOO_SMALL = -21          /* output buffer too small; needed size written back */
};

/* ---- Identifiers ----------------------------------------------------------------- */

/* Hash ids, as the HMAC, PBKDF2, key material and blob exports take them. */
#define QN_HASH_MD5 1
#define QN_HASH_SHA1 2
#define QN_HASH_SHA512 3
#define QN_HASH_SHA256 4
#define QN_HASH_SHA384 8

/* Public-key method ids: the curves of FIPS 186-2 (x00 Koblitz, x01 random binary, x05
 * prime) and RSA modulus sizes. 205 and 215 have sizes but no set-up: no session can use
 * them (769). */
#define QN_METHOD_K163 100
#define QN_METHOD_B163 101
#define QN_METHOD_P192 105
#define QN_METHOD_K233 110
#define QN_METHOD_B233 111
#define QN_METHOD_P224 115
#define QN_METHOD_K283 120
#define QN_METHOD_B283 121
#define QN_METHOD_P256 125
#define QN_METHOD_K409 130
#define QN_METHOD_B409 131
#define QN_METHOD_P384 135
#define QN_METHOD_K571 140
#define QN_METHOD_B571 141
#define QN_METHOD_P521 145
#define QN_METHOD_RSA512 200
#define QN_METHOD_RSA768 205
#define QN_METHOD_RSA1024 210
#define QN_METHOD_RSA1536 215
#define QN_METHOD_RSA2048 220
#define QN_METHOD_RSA4096 225

/* Roles of a logged-in user (QN_Get_Role): 'U' every cryptographic operation, 'D' method
 * changes and key material for a given public key, 'S' certifying public keys and key
 * material with its own public key; 'Z' no user (after the self test and every logout). */
#define QN_ROLE_USER 'U'
#define QN_ROLE_DOMAIN 'D'
#define QN_ROLE_SIGNER 'S'
#define QN_ROLE_NONE 'Z'

/* ---- Module context and sessions ------------------------------------------------- */

/* The process's module context; opaque to the host. */
typedef struct QN_Module_Context QN_Module_Context;

/* Number of entries of the capacities array of QN_Initialize: sessions of the module, then
 * AES, TDES, SHA-1, SHA-256, SHA-384, SHA-512, MD5, asymmetric and HMAC contexts, then key
 * slots. A zero entry, or one beyond count, takes its default (100, ten times 10, 20). */
#define QN_CAPACITY_ENTRIES 11

/* Gives the module context, building it (session capacity `capacity`) when none exists.
 * With reset 1 it only forgets the context. */
QN_API int32_t QN_GetContext(QN_Module_Context** context, int32_t reset, uint32_t capacity);
/* Opens a session and writes its index. The six arguments between count and session are
 * opaque and ignored. */
QN_API int32_t QN_Initialize(const uint32_t* capacities, uint32_t count, void* opaque1,
                             void* opaque2, uint32_t opaque3, uint32_t opaque4, void* opaque5,
                             uint32_t opaque6, uint32_t* session);
/* Closes a session, wiping every key, context and user field it holds. */
QN_API int32_t QN_Finalize(int32_t session);
/* Closes every session and releases the module context. */
QN_API int32_t QN_Zeroize(void);

/* The compression exports do nothing and return QN_OK whatever they are given. */
#ifdef __cplusplus
#define QN_ANY_ARGUMENTS ...
#else
#define QN_ANY_ARGUMENTS
#endif
QN_API int32_t QN_Compress_Init(QN_ANY_ARGUMENTS);
QN_API int32_t QN_Compress_Update(QN_ANY_ARGUMENTS);
QN_API int32_t QN_Compress_Finalize(QN_ANY_ARGUMENTS);
QN_API int32_t QN_Decompress_Init(QN_ANY_ARGUMENTS);
QN_API int32_t QN_Decompress_Update(QN_ANY_ARGUMENTS);

/* ---- Host callback table --------------------------------------------------------- */

/* Every callback receives the table's user context as its last argument. */
typedef void* (*QN_Malloc_Callback)(uint32_t size, void* user_context);
typedef void* (*QN_Calloc_Callback)(uint32_t size, void* user_context);
typedef void (*QN_Free_Callback)(void* block, void* user_context);
typedef int32_t (*QN_Memcmp_Callback)(const void* a, const void* b, uint32_t length,
                                      void* user_context);
typedef void (*QN_Memcpy_Callback)(void* destination, const void* source, uint32_t length,
                                   void* user_context);
typedef void (*QN_Memset_Callback)(void* destination, uint32_t value, uint32_t length,
                                   void* user_context);
typedef int32_t (*QN_Entropy_Callback)(void* buffer, uint32_t length, uint32_t* produced,
                                       void* user_context);
typedef int32_t (*QN_Random_Callback)(void* buffer, uint32_t length, uint32_t a, uint32_t b,
                                      void* user_context);
typedef uint32_t (*QN_Clock_Callback)(void* user_context);
typedef uint32_t (*QN_Time_Callback)(void* user_context);
typedef void (*QN_Yield_Callback)(void* user_context);
typedef void (*QN_Printf_Callback)(const char* text, void* user_context);

/* Thirteen pointer-sized entries in this order; any callback may be null. */
typedef struct QN_Callback_Table {
  QN_Malloc_Callback malloc_fn;
  QN_Calloc_Callback calloc_fn;
  QN_Free_Callback free_fn;
  QN_Memcmp_Callback memcmp_fn;
  QN_Memcpy_Callback memcpy_fn;
  QN_Memset_Callback memset_fn;
  QN_Entropy_Callback entropy_fn;
  QN_Random_Callback random_fn;
  QN_Clock_Callback clock_fn;
  QN_Time_Callback time_fn;
  QN_Yield_Callback yield_fn;
  QN_Printf_Callback printf_fn;
  void* user_context;
} QN_Callback_Table;

QN_API int32_t QN_InitializeCallbackFunctions(
    QN_Callback_Table* table, QN_Malloc_Callback malloc_fn, QN_Calloc_Callback calloc_fn,
    QN_Free_Callback free_fn, QN_Memcmp_Callback memcmp_fn, QN_Memcpy_Callback memcpy_fn,
    QN_Memset_Callback memset_fn, QN_Entropy_Callback entropy_fn, QN_Random_Callback random_fn,
    QN_Clock_Callback clock_fn, QN_Time_Callback time_fn, QN_Yield_Callback yield_fn,
    QN_Printf_Callback printf_fn, void* user_context);
QN_API int32_t QN_LoadDefaultCallbackFunctions(QN_Callback_Table* table, void* user_context);
QN_API void* QN_GetMemRef(uint32_t which, const QN_Callback_Table* table);

/* Forwarders: call the table's entry with its user context, or give a neutral result when
 * the table, the entry or an argument is missing. Lengths below 1 (as signed values) are
 * refused. */
QN_API void* QN_malloc(uint32_t size, const QN_Callback_Table* table);
QN_API void* QN_calloc(uint32_t size, const QN_Callback_Table* table);
QN_API void QN_free(void* block, const QN_Callback_Table* table);
QN_API int32_t QN_memcmp(const void* a, const void* b, uint32_t length,
                         const QN_Callback_Table* table);
QN_API void QN_memcpy(void* destination, const void* source, uint32_t length,
                      const QN_Callback_Table* table);
QN_API void QN_memset(void* destination, uint32_t value, uint32_t length,
                      const QN_Callback_Table* table);
QN_API int32_t QN_entropy(void* buffer, uint32_t length, uint32_t* produced,
                          const QN_Callback_Table* table);
QN_API int32_t QN_random(void* buffer, uint32_t length, uint32_t a, uint32_t b,
                         const QN_Callback_Table* table);
QN_API uint32_t QN_clock(const QN_Callback_Table* table);
QN_API uint32_t QN_time(const QN_Callback_Table* table);
QN_API void QN_yield(const QN_Callback_Table* table);
QN_API void QN_printf(const char* text, const QN_Callback_Table* table);

/* Debugging output to standard output: each byte as "%c " or "0x%X,", then a line end.
 * Return the flush's result. */
QN_API int32_t display_char(const uint8_t* bytes, uint32_t length);
QN_API int32_t display_char_hex(const uint8_t* bytes, uint32_t length);

/* ---- Hash functions -------------------------------------------------------------- */

/* Init opens a context and writes its handle; Update absorbs length bytes (data must not be
 * null); Finalize writes the digest (*length: buffer size in, digest length out; -21 with
 * the digest length when short, the handle staying open) and closes the handle. */
QN_API int32_t QN_Hash_MD5_Init(int32_t session, uint32_t* handle);
QN_API int32_t QN_Hash_MD5_Update(int32_t session, int32_t handle, const void* data,
                                  uint32_t length);
QN_API int32_t QN_Hash_MD5_Finalize(int32_t session, int32_t handle, uint8_t* digest,
                                    uint32_t* length);
QN_API int32_t QN_Hash_SHA1_Init(int32_t session, uint32_t* handle);
QN_API int32_t QN_Hash_SHA1_Update(int32_t session, int32_t handle, const void* data,
                                   uint32_t length);
QN_API int32_t QN_Hash_SHA1_Finalize(int32_t session, int32_t handle, uint8_t* digest,
                                     uint32_t* length);
QN_API int32_t QN_Hash_SHA256_Init(int32_t session, uint32_t* handle);
QN_API int32_t QN_Hash_SHA256_Update(int32_t session, int32_t handle, const void* data,
                                     uint32_t length);
QN_API int32_t QN_Hash_SHA256_Finalize(int32_t session, int32_t handle, uint8_t* digest,
                                       uint32_t* length);
QN_API int32_t QN_Hash_SHA384_Init(int32_t session, uint32_t* handle);
QN_API int32_t QN_Hash_SHA384_Update(int32_t session, int32_t handle, const void* data,
                                     uint32_t length);
QN_API int32_t QN_Hash_SHA384_Finalize(int32_t session, int32_t handle, uint8_t* digest,
                                       uint32_t* length);
QN_API int32_t QN_Hash_SHA512_Init(int32_t session, uint32_t* handle);
QN_API int32_t QN_Hash_SHA512_Update(int32_t session, int32_t handle, const void* data,
                                     uint32_t length);
QN_API int32_t QN_Hash_SHA512_Finalize(int32_t session, int32_t handle, uint8_t* digest,
                                       uint32_t* length);

/* ---- AES cipher contexts --------------------------------------------------------- */

/* Init opens a context on the key of a key slot (16, 24 or 32 bytes) and writes its handle.
 * mode: 0 ECB, 1 CBC; in CBC the IV (16, 24 or 32 bytes; its first 16 are used) is required,
 * in ECB it is not read. Update processes whole 16-byte blocks (length a multiple of 16,
 * in == out allowed), keeping the chaining value between calls; *out_length: buffer size in,
 * length out (-21 with the length when short). Finalize wipes and closes the context. */
#define QN_MODE_ECB 0
#define QN_MODE_CBC 1
QN_API int32_t QN_Encrypt_AES_Init(int32_t session, int32_t mode, int32_t key_slot,
                                   const uint8_t* iv, uint32_t iv_length, uint32_t* handle);
QN_API int32_t QN_Decrypt_AES_Init(int32_t session, int32_t mode, int32_t key_slot,
                                   const uint8_t* iv, uint32_t iv_length, uint32_t* handle);
QN_API int32_t QN_Encrypt_AES_Update(int32_t session, uint32_t handle, const uint8_t* in,
                                     uint32_t length, uint8_t* out, uint32_t* out_length);
QN_API int32_t QN_Decrypt_AES_Update(int32_t session, uint32_t handle, const uint8_t* in,
                                     uint32_t length, uint8_t* out, uint32_t* out_length);
QN_API int32_t QN_Encrypt_AES_Finalize(int32_t session, int32_t handle);
QN_API int32_t QN_Decrypt_AES_Finalize(int32_t session, int32_t handle);

/* ---- Triple DES cipher contexts -------------------------------------------------- */

/* Three-key TDES (EDE) on the 24-byte key of a key slot, 8-byte blocks, IV of exactly 8
 * bytes in CBC; otherwise as the AES contexts. */
QN_API int32_t QN_Encrypt_TDES_Init(int32_t session, int32_t mode, int32_t key_slot,
                                    const uint8_t* iv, uint32_t iv_length, uint32_t* handle);
QN_API int32_t QN_Decrypt_TDES_Init(int32_t session, int32_t mode, int32_t key_slot,
                                    const uint8_t* iv, uint32_t iv_length, uint32_t* handle);
QN_API int32_t QN_Encrypt_TDES_Update(int32_t session, uint32_t handle, const uint8_t* in,
                                      uint32_t length, uint8_t* out, uint32_t* out_length);
QN_API int32_t QN_Decrypt_TDES_Update(int32_t session, uint32_t handle, const uint8_t* in,
                                      uint32_t length, uint8_t* out, uint32_t* out_length);
QN_API int32_t QN_Encrypt_TDES_Finalize(int32_t session, int32_t handle);
QN_API int32_t QN_Decrypt_TDES_Finalize(int32_t session, int32_t handle);

/* ---- HMAC and PBKDF2 ------------------------------------------------------------- */

/* HMAC with 64-byte pad blocks for every hash id (1 MD5, 2 SHA-1, 3 SHA-512, 4 SHA-256,
 * 8 SHA-384); for SHA-384 and SHA-512 this differs from RFC 4231. Init keys a context from a
 * key slot; Finalize writes the MAC (*length: buffer size in, MAC length out; -21 with the
 * MAC length when short, the handle staying open) and closes the context. */
QN_API int32_t QN_HMAC_Init(int32_t session, int32_t key_slot, int32_t hash_id, uint32_t* handle);
QN_API int32_t QN_HMAC_Update(int32_t session, int32_t handle, const void* data, uint32_t length);
QN_API int32_t QN_HMAC_Finalize(int32_t session, int32_t handle, uint8_t* mac, uint32_t* length);

/* PBKDF2 over that HMAC with iterations + 1 HMACs per output block (RFC 8018 PBKDF2 with
 * one iteration more). Needs no session: allocates and yields (once per iteration) through
 * the given table. iterations 0 -> 7, output_length 0 -> -9. */
QN_API int32_t QN_pbkdf2(const void* password, uint32_t password_length, const void* salt,
                         uint32_t salt_length, int32_t iterations, int32_t output_length,
                         int32_t hash_id, const QN_Callback_Table* table, uint8_t* out);

/* ---- Padding and key wrap -------------------------------------------------------- */

/* Pads to the next multiple of block_size (a non-zero multiple of 8) above length: an even
 * last byte gets its lowest bit set, an odd one is followed by 0x80; zeros follow. out holds
 * length + block_size bytes. */
QN_API int32_t QN_pad(uint32_t block_size, const uint8_t* in, uint32_t length, uint8_t* out,
                      uint32_t* out_length);
/* Reverses QN_pad; out holds length bytes. Data without a non-zero byte -> 7. */
QN_API int32_t QN_unpad(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* out_length);

/* Key wrap of data_length bytes (a multiple of 8) into data_length + 8 bytes at out.
 * wrap_type: 16 three-key TDES (24-byte key), 32, 64 or 128 AES (16-, 24- or 32-byte key).
 * integrity: 8 bytes, or null for eight bytes 0xA6. Allocates through the given table. */
QN_API int32_t QN_wrapData(uint32_t wrap_type, const uint8_t* key, uint32_t key_length,
                           const uint8_t* data, int32_t data_length, const uint8_t* integrity,
                           const QN_Callback_Table* table, uint8_t* out);

/* ---- Random generator ------------------------------------------------------------ */

/* Mixes `length` (at least 8) bytes of host seed material into the session's generator. */
QN_API int32_t QN_Seed_Random(int32_t session, const void* seed, uint32_t length);
/* Draws `bits` (at least 8) random bits into out, whose size *length gives on entry (at least
 * bits / 8 rounded up; -21 with that size when short); *length receives the number of bytes
 * reported. A failed continuous test wipes the whole module and returns QN_RNG_TEST_FAILED. */
QN_API int32_t QN_Generate_Random(int32_t session, uint32_t bits, uint8_t* out, uint32_t* length);

/* ---- Users, roles and login ------------------------------------------------------ */

/* Logs a user in from a user blob (passphrase 8 to 255 bytes, user id 1 to 255). 26 for a
 * wrong passphrase or user id; the eleventh failed unwrap closes the session (-15). */
QN_API int32_t QN_Login(int32_t session, const uint8_t* user_id, uint32_t user_id_length,
                        const uint8_t* passphrase, uint32_t passphrase_length, const uint8_t* blob,
                        uint32_t blob_length);
/* Writes the user's blob under a fresh seed, then frees every key slot and the user. */
QN_API int32_t QN_Logout(int32_t session, uint8_t* blob, uint32_t* length);
QN_API int32_t QN_Set_User_Passphrase(int32_t session, const uint8_t* user_id,
                                      uint32_t user_id_length, const uint8_t* current,
                                      uint32_t current_length, const uint8_t* replacement,
                                      uint32_t replacement_length, uint8_t* blob, uint32_t* length);
/* A blob for another user from a private key slot; salt (and seed) length 16 to 255. */
QN_API int32_t QN_Generate_Key_Material(int32_t session, uint32_t private_slot, uint8_t role,
                                        uint8_t hash_id, const uint8_t* public_key_blob,
                                        uint32_t public_key_blob_length, const uint8_t* user_id,
                                        uint32_t user_id_length, const uint8_t* passphrase,
                                        uint32_t passphrase_length, uint32_t salt_length,
                                        uint8_t* blob, uint32_t* length);
QN_API int32_t QN_Get_Role(int32_t session, uint8_t* role);
QN_API int32_t QN_Get_Public_Key_Method(int32_t session, uint32_t* method_id);

/* ---- Key slots and key management ------------------------------------------------ */

/* Key types of symmetric keys: 16 three-key TDES (24 bytes), 32 AES-128, 64 AES-192,
 * 128 AES-256. A key pair's private key has its method id as type. */
#define QN_KEY_TYPE_TDES 16
#define QN_KEY_TYPE_AES128 32
#define QN_KEY_TYPE_AES192 64
#define QN_KEY_TYPE_AES256 128

/* Key part length P of a public key blob (method byte, then P bytes): 2L for ECC methods,
 * modulus bytes + 6 for RSA methods; 0 for an unknown method byte. Not a status. */
QN_API uint32_t QN_Get_Public_Size(const uint8_t* public_key_blob);
/* Copies the P key-part bytes after the method byte to out through the table's copy entry;
 * 4097 when the table, its copy entry, the blob or out is null; 7 for an unknown method
 * byte. */
QN_API int32_t QN_Get_Public_Key(const QN_Callback_Table* table, const uint8_t* public_key_blob,
                                 uint8_t* out);
/* Derives a key of a symmetric type (16, 32, 64, 128; else 7) into a new slot: PBKDF2 of the
 * passphrase and salt with 1024 iterations (1025 HMACs per block), the type's key length and
 * the hash id (1, 2, 3, 4 or 8; else 7). */
QN_API int32_t QN_Generate_Key_Passphrase(int32_t session, const void* passphrase,
                                          uint32_t passphrase_length, const void* salt,
                                          uint32_t salt_length, int32_t key_type, int32_t hash_id,
                                          uint32_t* key_slot);
/* Wipes and frees a key slot. Needs a logged-in user, no role. */
QN_API int32_t QN_Delete_Key(int32_t session, int32_t key_slot);
/* Pads key_slot's key (block 8) and wraps it under wrapping_slot's key: writes
 * (key length / 8) * 8 + 16 bytes and the key's type. A wrapping key longer than 32 bytes
 * is refused (7). */
QN_API int32_t QN_Export_Key(int32_t session, int32_t wrapping_slot, int32_t key_slot, uint8_t* out,
                             uint32_t* length, uint32_t* key_type);
/* Unwraps and unpads an exported key into a new slot with the given type; 26 under a wrong
 * wrapping key; 7, before anything is allocated, for a length that is not a whole number of
 * 8-byte blocks, at least two, or that is longer than any exported key of the type (or share
 * of one) can be. */
QN_API int32_t QN_Import_Key(int32_t session, int32_t wrapping_slot, const uint8_t* wrapped,
                             uint32_t length, uint32_t key_type, uint32_t* key_slot);

/* Role 'U': a new slot with a random key of type 16, 32, 64 or 128 (7 for another type). */
QN_API int32_t QN_Generate_Key(int32_t session, int32_t key_type, uint32_t* key_slot);
/* A key pair of the session's method: the private key to a new slot (type = method id), the
 * public key blob (1 + P bytes) to public_key_blob. Needs a logged-in user, no role; under
 * role 'D' or 'S' a pair-wise consistency test runs, and its failure wipes the module (-17). */
QN_API int32_t QN_Generate_Key_Pair(int32_t session, uint32_t* key_slot, uint8_t* public_key_blob,
                                    uint32_t* length);

/* ---- Public-key methods ---------------------------------------------------------- */

/* Role 'D': sets the session's public-key method up anew (keys in slots stay as they are,
 * the generator continues its sequence). QN_UNKNOWN_METHOD for ids without a set-up. */
QN_API int32_t QN_Set_Public_Key_Method(int32_t session, int32_t method_id);

/* ---- Signatures and public-key validation ---------------------------------------- */

/* Signs a digest with the logged-in user's private key: ECDSA r | s (2L bytes) on the
 * session's curve, or RSA PKCS#1 v1.5 (modulus bytes; digests of 16, 20, 32, 48 or 64 bytes
 * choose MD5, SHA-1, SHA-256, SHA-384 or SHA-512 DigestInfo). Role 'U'. */
QN_API int32_t QN_Sign(int32_t session, const void* digest, uint32_t digest_length,
                       uint8_t* signature, uint32_t* signature_length);
/* QN_OK when the signature of the digest is valid for the public key blob (read by its own
 * method byte; a blob shorter than its key part is refused with QN_BAD_ARGUMENT). ECC:
 * QN_CHECK_FAILED for any invalid signature; RSA: QN_RSA_SIGNATURE_MISMATCH. Role 'U'. */
QN_API int32_t QN_Verify(int32_t session, const uint8_t* public_key_blob, uint32_t blob_length,
                         const void* digest, int32_t digest_length, const uint8_t* signature,
                         uint32_t signature_length);
/* Role 'S': writes method byte | key part | signature over SHA-1(key part) | extra data; 7
 * when that size does not fit in 32 bits. */
QN_API int32_t QN_Sign_Public_Key(int32_t session, const uint8_t* public_key_blob,
                                  uint32_t blob_length, const uint8_t* extra, uint32_t extra_length,
                                  uint8_t* out, uint32_t* out_length);
/* Role 'U': QN_OK when a signed public key whose extra data is the signer's public key blob
 * and the certifier's signature over SHA-1 of its key part verifies up to the logged-in
 * user's own public key. */
QN_API int32_t QN_Verify_Signed_Public_Key(int32_t session, const uint8_t* signed_public_key,
                                           uint32_t length);
/* QN_OK when the blob's point is d*G for the private scalar in key_slot (-1: the logged-in
 * user's), QN_POINT_NOT_ON_CURVE when not; always QN_OK on RSA sessions. */
QN_API int32_t QN_Validate_Public_Key(int32_t session, int32_t key_slot,
                                      const uint8_t* public_key_blob, uint32_t length);

/* ---- Shared secrets and transport keys ------------------------------------------- */

/* Agrees a key between the private key in key_slot (-1: the logged-in user's) and the
 * peer's public key blob, and stores it in a new slot: key type 16 (24 bytes), 32 (16), 64
 * (24) or 128 (32). The blob length is not read: the blob is 1 + 2L bytes of the session's
 * method. */
QN_API int32_t QN_Shared_Secret(int32_t session, int32_t key_slot, const uint8_t* blob,
                                uint32_t blob_length, uint32_t key_type, uint32_t* out_slot);

/* Transport encryption key from the field sum of the x-coordinates of two agreements between
 * the slot's key e, the logged-in user's key d and the points B1, B2 of the two blobs:
 * flag A set: e*B1 and (flag B clear) d*B1 or (flag B set) d*B2; flag A clear: d*B2 and
 * (flag B clear) d*B1 or (flag B set) e*B1. The slot is read only when a flag is set, blob 2
 * only when flag B is set or flag A is clear. */
QN_API int32_t QN_Generate_TEK(int32_t session, uint32_t flag_a, uint32_t flag_b,
                               const uint8_t* blob1, uint32_t length1, int32_t key_slot,
                               const uint8_t* blob2, uint32_t length2, uint32_t key_type,
                               uint32_t* out_slot);

/* Role 'U', ECC methods: computes x(d*Q) for the logged-in user's key d and the point Q of a
 * public key blob of the session's method (the blob length is read: at least 1 + 2L bytes),
 * ahead of the transport key that needs it, and keeps it in the session's table of prepared
 * agreements (128 points; a full table replaces its oldest). A later QN_Generate_TEK of the
 * session with both flags clear whose blob 2 has the same point bytes takes the value from
 * the table instead of multiplying; nothing else uses it. Each call stands for one such
 * QN_Generate_TEK: a point prepared n times is taken n times, and wiped with the last. The
 * table is wiped when the user's key is replaced or released. May run on the host's helper
 * threads (see the top of this file). QN_NO_RESOURCE when the session has no table (its login
 * could not allocate one): QN_Generate_TEK then multiplies as before. */
QN_API int32_t QN_Prepare_Agreement(int32_t session, const uint8_t* blob, uint32_t blob_length);

/* ---- Hybrid asymmetric encryption ------------------------------------------------ */

/* Stream encryption for the holder of a public key blob. ECC methods: the output of the
 * updates is u32 LE header length H, the header data (the sender's own public key blob),
 * then per update the chunk padded to a multiple of 16 and AES-128-ECB encrypted; Finalize
 * writes the 20-byte HMAC-SHA1. RSA methods: each update is one RSA-OAEP block. A context
 * serves the direction of the Init that opened it: the exports of the other direction
 * refuse its handle (33). An ECC update whose output overlaps its input is refused (7). */
QN_API int32_t QN_Asymmetric_Encrypt_Init(int32_t session, const uint8_t* blob,
                                          uint32_t blob_length, const uint8_t* header,
                                          uint32_t header_length, uint32_t* out_context);
QN_API int32_t QN_Asymmetric_Encrypt_Update(int32_t session, int32_t context, const uint8_t* in,
                                            uint32_t length, uint8_t* out, uint32_t* out_length);
QN_API int32_t QN_Asymmetric_Encrypt_Finalize(int32_t session, int32_t context, uint8_t* mac,
                                              uint32_t* mac_length);
QN_API int32_t QN_Asymmetric_Decrypt_Init(int32_t session, uint32_t* out_context);
/* ECC: the first update takes the length field, the header and the first chunk; every
 * update takes one whole chunk of at most 128 bytes, a multiple of 16, whose padding must be
 * exactly what an encrypting update writes (7 otherwise). The last bytes of each chunk lie
 * outside the MAC: a forged tail still passes that check with a chance of about 1 in 256.
 * The output may overlap the input (decrypting in place, at the chunk's own position). */
QN_API int32_t QN_Asymmetric_Decrypt_Update(int32_t session, int32_t context, const uint8_t* in,
                                            uint32_t length, uint8_t* out, uint32_t* out_length);
/* 0 when the MAC is the full 20-byte MAC of what was decrypted, else 30. */
QN_API int32_t QN_Asymmetric_Decrypt_Finalize(int32_t session, int32_t context, const uint8_t* mac,
                                              uint32_t mac_length);

/* One-shot: encrypts the key slot's bytes for the blob's holder; the slot's key type is
 * written to out_key_type. */
QN_API int32_t QN_Asymmetric_Encrypt_Secret(int32_t session, const uint8_t* blob,
                                            uint32_t blob_length, const uint8_t* header,
                                            uint32_t header_length, int32_t key_slot, uint8_t* out,
                                            uint32_t* out_length, uint32_t* out_key_type);
/* One-shot: decrypts with the logged-in user's key into a new slot of the given type. */
QN_API int32_t QN_Asymmetric_Decrypt_Secret(int32_t session, int32_t key_slot, const uint8_t* data,
                                            uint32_t length, uint32_t key_type, uint32_t* out_slot);

/* ---- Threshold secret sharing ---------------------------------------------------- */

/* Splits the key in key_slot (-1: the logged-in user's 32-byte blob key) into n new share
 * slots of which any k recover it (Shamir's scheme over a 256-bit prime field), writing the
 * n slot indexes to share_slots and n to *slot_count. n and k from 1 to 255 with k <= n
 * (else 7); *slot_count below n -> -21 with n. A share keeps the split key's type (-1 for
 * the blob key). */
QN_API int32_t QN_Split_Secret(int32_t session, int32_t key_slot, uint32_t n, uint32_t k,
                               uint32_t* share_slots, uint32_t* slot_count);

/* Recovers a secret from share key slots (any k shares of one split); a count of 0 or above
 * 255 is refused (7) before the array is read. A share of the user's blob key (type byte
 * 0xFF) leaves the key inside the session and writes nothing to key_slot; any other secret
 * goes to a new key slot of the share's secret type, with the length it had when it was split
 * wherever its type fixes that length. Shares that do not belong to one split, repeat an
 * evaluation point or number fewer than k -> 7. */
QN_API int32_t QN_Recover_Secret(int32_t session, const uint32_t* share_slots, uint32_t share_count,
                                 uint32_t* key_slot);
/* Re-wraps a user blob under a new passphrase (with the same user id) using the blob key
 * that QN_Recover_Secret left in the session: the result has the old blob's length, header
 * byte and salt length, a fresh salt, and opens with QN_Login under the new passphrase.
 * *out_length below the blob length or a null out_blob -> -21 with the blob length;
 * passphrase length outside 8..255 -> -12; 26 when the recovered key does not open it. */
QN_API int32_t QN_Recover_Key_Material(int32_t session, const uint8_t* old_blob,
                                       uint32_t blob_length, const uint8_t* user_id,
                                       uint32_t user_id_length, const uint8_t* passphrase,
                                       uint32_t passphrase_length, uint8_t* out_blob,
                                       uint32_t* out_length);

/* ---- Self test ------------------------------------------------------------------- */

/* Runs the known-answer self test on a new session with default capacities and closes it
 * (0); checks only that the session is in use (33). A failure wipes the whole module and
 * gives -19. */
QN_API int32_t QN_Self_Test(int32_t session);

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_H */
