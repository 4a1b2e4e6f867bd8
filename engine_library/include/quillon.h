/*
 * quillon.h - the public C interface of the quillon cryptographic engine library.
 *
 * Every export returns a signed 32-bit status (QN_OK on success). Sessions are small
 * integer indexes returned by QN_Initialize; keys live in per-session key slots and
 * cipher, hash and MAC contexts behind per-session, per-table handles.
 *
 * The library creates no threads and takes no locks: the host serialises every call.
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
  QN_RSA_SIGNATURE_MISMATCH = 1,      /* an RSA signature that does not match */
  QN_OAEP_DECODING_ERROR = 5,         /* RSA hybrid decryption: OAEP decoding error */
  QN_BASIS_SETUP_FAILED = 6,          /* the binary field's basis cannot be set up */
  QN_BAD_ARGUMENT = 7,                /* length, size, count, mode, type or id not accepted */
  QN_OUT_OF_MEMORY = 8,               /* memory ran out inside login, blob writing or key wrap */
  QN_CALLBACK_MISSING = 18,           /* callback table, buffer or callback missing */
  QN_LENGTH_BELOW_ONE = 21,           /* requested length below 1 */
  QN_UNWRAP_INTEGRITY_MISMATCH = 26,  /* key unwrap integrity value mismatch (wrong key) */
  QN_WRAP_BAD_KEY_LENGTH = 27,        /* key wrap/unwrap: AES key length not 16, 24 or 32 */
  QN_WRAP_ENCRYPT_FAILED = 28,        /* key wrap: block encryption failed */
  QN_UNWRAP_DECRYPT_FAILED = 29,      /* key unwrap: block decryption failed */
  QN_HYBRID_MAC_MISMATCH = 30,        /* hybrid decryption: the MAC does not match */
  QN_NOT_IN_USE = 33,                 /* session index, handle or key slot not in use */
  QN_POINT_NOT_ON_CURVE = 259,        /* ECC public point not on the session's curve */
  QN_RSA_KEYGEN_FAILED = 514,         /* RSA key generation failed */
  QN_RSA_SERIALIZE_FAILED = 515,      /* a new RSA key could not be serialised */
  QN_UNKNOWN_METHOD = 769,            /* unknown public-key method id */
  QN_NULL_POINTER = 4097,             /* a required pointer argument is null */
  QN_NULL_DATA_POINTER = 4099,        /* a null data pointer (cipher updates) */
  QN_MATH_ERROR = -3,                 /* multiprecision error; unknown wrap size code */
  QN_CHECK_FAILED = -4,               /* a signature or integrity check failed */
  QN_NO_RESOURCE = -6,                /* no free index in a table, or memory ran out */
  QN_RSA_INPUT_TOO_LARGE = -8,        /* RSA input not below the modulus */
  QN_PBKDF2_ZERO_LENGTH = -9,         /* PBKDF2 output length 0 */
  QN_WRONG_ROLE = -10,                /* the session's role does not allow the export */
  QN_ALREADY_LOGGED_IN = -11,         /* a user is already logged in on the session */
  QN_BAD_PASSPHRASE = -12,            /* passphrase length outside 8..255, or mismatch */
  QN_NOT_LOGGED_IN = -13,             /* no user is logged in on the session */
  QN_LOGIN_LOCKED_OUT = -15,          /* eleventh failed login; the session was closed */
  QN_PAIRWISE_TEST_FAILED = -17,      /* a new key pair failed its consistency test */
  QN_RNG_TEST_FAILED = -18,           /* continuous RNG test failed; module wiped */
  QN_SELF_TEST_FAILED = -19,          /* the self test failed; module wiped */
  QN_SESSION_NOT_ACTIVE = -20,        /* the session is not active */
  QN_BUFFER_TOO_SMALL = -21           /* output buffer too small; needed size written back */
};

/* ---- Module context and sessions ------------------------------------------------- */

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

/* ---- Hash functions -------------------------------------------------------------- */

/* ---- AES cipher contexts --------------------------------------------------------- */

/* ---- Triple DES cipher contexts -------------------------------------------------- */

/* ---- HMAC and PBKDF2 ------------------------------------------------------------- */

/* ---- Padding and key wrap -------------------------------------------------------- */

/* ---- Random generator ------------------------------------------------------------ */

/* ---- Users, roles and login ------------------------------------------------------ */

/* ---- Key slots and key management ------------------------------------------------ */

/* ---- Public-key methods ---------------------------------------------------------- */

/* ---- Signatures and public-key validation ---------------------------------------- */

/* ---- Shared secrets and transport keys ------------------------------------------- */

/* ---- Hybrid asymmetric encryption ------------------------------------------------ */

/* ---- Threshold secret sharing ---------------------------------------------------- */

/* ---- Self test ------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_H */
