/*
 * Runs the known-answer steps of the self test one after another on an open session and stops at
 * the first that does not return QN_OK. The steps call the library's exported functions, so they
 * cover handles, key slots and sessions as well as the algorithms. They share the session's
 * generator and a SelfTestUsers object that the user cycle receives first and the signature step
 * receives last, which ties them to their order. Test keys are placed in ordinary key slots and
 * removed when their step ends. Two fault switches let tests force a status or damage one chosen
 * answer.
 */
#include "selftest/self_test_runner.h"

#include <cstddef>

#include "core/callbacks.h"
#include "core/fault_switches.h"
#include "core/module.h"
#include "quillon.h"
#include "selftest/self_test_user_cycle.h"

namespace quillon::selftest {
namespace {

using core::compare;
using core::copy;
using core::find_session;
using core::KeySlotTable;

// AESAVS variable-text known answer, count 0: all-zero AES-128 key, block 0x80 then zeros.
const std::uint8_t kAesKey[16] = {};
const std::uint8_t kAesPlain[16] = {0x80};
const std::uint8_t kAesCipher[16] = {0x3a, 0xd7, 0x8e, 0x72, 0x6c, 0x1e, 0xc0, 0x2b,
                                     0x7e, 0xbf, 0xe9, 0x2b, 0x23, 0xd9, 0xec, 0x34};
// NBS SP 500-20 DES variable-key known answer, key 80 01 .. 01, repeated for three-key TDES.
const std::uint8_t kTdesKey[24] = {0x80, 1, 1, 1, 1,    1, 1, 1, 0x80, 1, 1, 1,
                                   1,    1, 1, 1, 0x80, 1, 1, 1, 1,    1, 1, 1};
const std::uint8_t kTdesPlain[8] = {};
// This is a single-DES answer, and it holds for three-key TDES because the three key parts are
// equal: encrypting, decrypting and encrypting again under one key leaves a single encryption.
const std::uint8_t kTdesCipher[8] = {0x95, 0xa8, 0xd7, 0x28, 0x13, 0xda, 0xa9, 0x4d};

// Published answers for the message "abc": RFC 1321 appendix A.5; FIPS 180-2 appendices
// A.1, B.1, C.1 (SHA-1, SHA-256, SHA-512) and D.1 (SHA-384).
const std::uint8_t kAbc[3] = {'a', 'b', 'c'};
const std::uint8_t kMd5Abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                  0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
const std::uint8_t kSha1Abc[20] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                   0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
const std::uint8_t kSha256Abc[32] = {
    0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
    0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
const std::uint8_t kSha384Abc[48] = {
    0xcb, 0x00, 0x75, 0x3f, 0x45, 0xa3, 0x5e, 0x8b, 0xb5, 0xa0, 0x3d, 0x69, 0x9a, 0xc6, 0x50, 0x07,
    0x27, 0x2c, 0x32, 0xab, 0x0e, 0xde, 0xd1, 0x63, 0x1a, 0x8b, 0x60, 0x5a, 0x43, 0xff, 0x5b, 0xed,
    0x80, 0x86, 0x07, 0x2b, 0xa1, 0xe7, 0xcc, 0x23, 0x58, 0xba, 0xec, 0xa1, 0x34, 0xc8, 0x25, 0xa7};
const std::uint8_t kSha512Abc[64] = {
    0xdd, 0xaf, 0x35, 0xa1, 0x93, 0x61, 0x7a, 0xba, 0xcc, 0x41, 0x73, 0x49, 0xae, 0x20, 0x41, 0x31,
    0x12, 0xe6, 0xfa, 0x4e, 0x89, 0xa9, 0x7e, 0xa2, 0x0a, 0x9e, 0xee, 0xe6, 0x4b, 0x55, 0xd3, 0x9a,
    0x21, 0x92, 0x99, 0x2a, 0x27, 0x4f, 0xc1, 0xa8, 0x36, 0xba, 0x3c, 0x23, 0xa3, 0xfe, 0xeb, 0xbd,
    0x45, 0x4d, 0x44, 0x23, 0x64, 0x3c, 0xe8, 0x0e, 0x2a, 0x9a, 0xc9, 0x4f, 0xa5, 0x4c, 0xa4, 0x9f};

// Key 0xAA x 20 over 0xDD x 50 (RFC 2202 and RFC 4231 test case 3). This HMAC pads every
// hash to 64-byte blocks, so the SHA-384 and SHA-512 answers are those of 64-byte pads.
const std::uint8_t kHmacSha1[20] = {0x12, 0x5d, 0x73, 0x42, 0xb9, 0xac, 0x11, 0xcd, 0x91, 0xa3,
                                    0x9a, 0xf4, 0x8a, 0xa1, 0x7b, 0x4f, 0x63, 0xf1, 0x75, 0xd3};
const std::uint8_t kHmacSha256[32] = {
    0x77, 0x3e, 0xa9, 0x1e, 0x36, 0x80, 0x0e, 0x46, 0x85, 0x4d, 0xb8, 0xeb, 0xd0, 0x91, 0x81, 0xa7,
    0x29, 0x59, 0x09, 0x8b, 0x3e, 0xf8, 0xc1, 0x22, 0xd9, 0x63, 0x55, 0x14, 0xce, 0xd5, 0x65, 0xfe};
const std::uint8_t kHmacSha384[48] = {
    0x43, 0xaa, 0x39, 0x69, 0x01, 0xab, 0xf6, 0xfa, 0x3a, 0x5e, 0x85, 0x07, 0x4e, 0xa6, 0x5d, 0x61,
    0x91, 0xed, 0x86, 0x20, 0x6e, 0xe0, 0x40, 0x23, 0x97, 0x48, 0xe1, 0x35, 0xd5, 0xc6, 0xc1, 0x90,
    0x9f, 0x1a, 0x39, 0x68, 0xcd, 0x44, 0xa0, 0xb0, 0x48, 0xfe, 0x7c, 0x68, 0x65, 0x44, 0x18, 0x98};
const std::uint8_t kHmacSha512[64] = {
    0x57, 0xd1, 0xe0, 0xb1, 0x1e, 0xe0, 0x8d, 0xf8, 0x9e, 0x3c, 0xdc, 0xd4, 0xb7, 0xd3, 0xa9, 0x2c,
    0x42, 0x30, 0x75, 0x24, 0xdb, 0x89, 0xd0, 0xc3, 0x1a, 0xca, 0xbd, 0x41, 0x58, 0xf5, 0x19, 0xaa,
    0xc2, 0x2e, 0x0c, 0xa5, 0xbf, 0x05, 0x37, 0xf1, 0x0b, 0xd8, 0x3b, 0xde, 0x43, 0x07, 0xd6, 0x4d,
    0xe1, 0x91, 0xa2, 0xcf, 0x12, 0x01, 0x8f, 0x49, 0x95, 0x1c, 0xf5, 0x99, 0xff, 0x8a, 0xd1, 0x68};

// The generator step: the host seed text mixed into the second user's generator, then 128
// bits. The answer follows from the whole deterministic history of the test session (the
// built-in blob's seed and every draw of the steps before) under the FIPS 186-2 generator.
const std::uint8_t kGeneratorSeed[17] = {'k', 'a', 't', ' ', 'g', 'e', 'n', 'e', 'r',
                                         'a', 't', 'o', 'r', ' ', 's', 'e', 'd'};
const std::uint8_t kGeneratorAnswer[16] = {0x95, 0xab, 0xa6, 0xe6, 0xe7, 0xed, 0xf6, 0x55,
                                           0x4d, 0xc1, 0x0b, 0x96, 0x58, 0xe4, 0x5d, 0x4b};

// One row of the HMAC check: the hash passed to QN_HMAC_Init and the answer to compare. The length
// must match the array behind the pointer and may not exceed 64, the size of the copy in
// check_answer.
struct HmacAnswer {
  std::int32_t hash_id;
  const std::uint8_t* expected;
  std::uint32_t length;
};
const HmacAnswer kHmacAnswers[] = {{QN_HASH_SHA1, kHmacSha1, 20},
                                   {QN_HASH_SHA256, kHmacSha256, 32},
                                   {QN_HASH_SHA384, kHmacSha384, 48},
                                   {QN_HASH_SHA512, kHmacSha512, 64}};

// Compares a result with its known answer; the answer named by the test seam is taken with
// its first bit flipped.
std::int32_t check_answer(KnownAnswer which, const std::uint8_t* result,
                          const std::uint8_t* expected, std::uint32_t length) {
  // Holds the longest answer in use, the 64 bytes of SHA-512; a longer one would need a larger
  // array, since length is not checked here.
  std::uint8_t answer[64];
  for (std::uint32_t i = 0; i < length; ++i) answer[i] = expected[i];
  // The flip is made on the copy, so the constant tables stay intact and the next run without the
  // fault passes. With kAes damaged, the first expected byte 3a becomes ba.
  if (known_answer_corrupted(which)) answer[0] ^= 0x80;
  // Zero means equal. A difference gives 1 or -1, which the steps hand on unchanged as their
  // result, next to the negative QN statuses.
  return compare(result, answer, length);
}

// A key made by QN_Generate_Key whose bytes are then replaced by a test key (at most the
// generated length); deleted when it goes out of scope.
class TestKey {
 public:
  // Generates a key of the given type for its slot, then overwrites the slot's bytes with the test
  // key. The constructor cannot return a failure, so callers must check status() before they use
  // slot().
  TestKey(std::int32_t session, const std::uint8_t* key, std::uint32_t length, std::int32_t type)
      : session_(session) {
    std::uint32_t slot = 0;
    status_ = QN_Generate_Key(session, type, &slot);
    if (status_ != QN_OK) return;
    // Set before the length is checked, so that a key refused for its length is still deleted by
    // the destructor.
    slot_ = static_cast<std::int32_t>(slot);
    KeySlotTable& keys = find_session(session)->keys;
    // The slot has room for the generated length and no more, so a longer test key is refused
    // before anything is copied. A shorter one is allowed: the HMAC check puts 20 bytes into a
    // 24-byte key.
    if (length > keys.length(slot_) || !keys.set_length(slot_, length)) {
      status_ = QN_BAD_ARGUMENT;
      return;
    }
    copy(keys.bytes(slot_), key, length);
  }
  // Runs on each way out of a step, including early returns on failure, so no test key stays in
  // the session. A failed deletion is ignored, as a destructor has no way to report it.
  ~TestKey() {
    if (slot_ >= 0) static_cast<void>(QN_Delete_Key(session_, slot_));
  }
  // A copy would hold the same slot, and the second destructor would delete a slot that may have
  // been given to another key by then.
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;
  [[nodiscard]] std::int32_t status() const { return status_; }
  [[nodiscard]] std::int32_t slot() const { return slot_; }
  // Gives the key its generated length back (the HMAC key is used shortened).
  void set_length(std::uint32_t length) const {
    // Changes the session's key table and not this object, which is why it can be called on a
    // const TestKey.
    static_cast<void>(find_session(session_)->keys.set_length(slot_, length));
  }

 private:
  std::int32_t session_;
  std::int32_t status_ = QN_OK;
  // Stays -1 when generation fails, which tells the destructor that there is nothing to delete.
  std::int32_t slot_ = -1;
};

// The Init, Update and Finalize of one cipher in one direction, so that AES and TDES go through
// the same code. Update takes the handle unsigned and Finalize takes it signed, hence the cast in
// run_ecb.
struct CipherExports {
  int32_t (*init)(int32_t, int32_t, int32_t, const uint8_t*, uint32_t, uint32_t*);
  int32_t (*update)(int32_t, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t*);
  int32_t (*finalize)(int32_t, int32_t);
};

// One ECB pass of `length` bytes through Init, Update and Finalize.
std::int32_t run_ecb(std::int32_t session, const CipherExports& c, std::int32_t slot,
                     const std::uint8_t* in, std::uint32_t length, std::uint8_t* out) {
  std::uint32_t handle = 0;
  if (const std::int32_t s = c.init(session, QN_MODE_ECB, slot, nullptr, 0, &handle); s != QN_OK) {
    return s;
  }
  std::uint32_t out_length = length;
  const std::int32_t s = c.update(session, handle, in, length, out, &out_length);
  // Called even when the update failed, so that the handle is closed and does not stay taken in
  // the session. The update's status is reported first, because it is the earlier failure.
  const std::int32_t f = c.finalize(session, static_cast<std::int32_t>(handle));
  return s != QN_OK ? s : f;
}

// Encrypts the plain block to the known cipher block and decrypts it back.
std::int32_t check_block_cipher(std::int32_t session, KnownAnswer which, const CipherExports& enc,
                                const CipherExports& dec, const std::uint8_t* key,
                                std::uint32_t key_length, std::int32_t key_type,
                                const std::uint8_t* plain, const std::uint8_t* cipher,
                                std::uint32_t block) {
  const TestKey k(session, key, key_length, key_type);
  if (k.status() != QN_OK) return k.status();
  // Sized for the larger of the two blocks, 16 bytes for AES; TDES uses the first 8.
  std::uint8_t out[16];
  if (const std::int32_t s = run_ecb(session, enc, k.slot(), plain, block, out); s != QN_OK) {
    return s;
  }
  if (const std::int32_t c = check_answer(which, out, cipher, block); c != 0) return c;
  // Decrypts the published cipher block rather than the output of the encryption, so each
  // direction is judged against the known pair on its own. Two matching errors that cancel out
  // would otherwise pass.
  if (const std::int32_t s = run_ecb(session, dec, k.slot(), cipher, block, out); s != QN_OK) {
    return s;
  }
  // Compares directly and not through check_answer, so a damaged answer shows in the encryption
  // half.
  return compare(out, plain, block);
}

std::int32_t check_ciphers(std::int32_t session) {
  const CipherExports aes_enc{QN_Encrypt_AES_Init, QN_Encrypt_AES_Update, QN_Encrypt_AES_Finalize};
  const CipherExports aes_dec{QN_Decrypt_AES_Init, QN_Decrypt_AES_Update, QN_Decrypt_AES_Finalize};
  const CipherExports tdes_enc{QN_Encrypt_TDES_Init, QN_Encrypt_TDES_Update,
                               QN_Encrypt_TDES_Finalize};
  const CipherExports tdes_dec{QN_Decrypt_TDES_Init, QN_Decrypt_TDES_Update,
                               QN_Decrypt_TDES_Finalize};
  // The numbers after the key are its length in bytes, 16, and the key type given to
  // QN_Generate_Key, 32; the last argument is the block size. The two are separate values and must
  // not be swapped.
  if (const std::int32_t s = check_block_cipher(session, KnownAnswer::kAes, aes_enc, aes_dec,
                                                kAesKey, 16, 32, kAesPlain, kAesCipher, 16);
      s != QN_OK) {
    return s;
  }
  // Here the key is 24 bytes long, its type is 16 and the block is 8 bytes.
  return check_block_cipher(session, KnownAnswer::kTdes, tdes_enc, tdes_dec, kTdesKey, 24, 16,
                            kTdesPlain, kTdesCipher, 8);
}

std::int32_t check_hmacs(std::int32_t session) {
  // As long as the generated key, although the test key is the first 20 bytes: sizeof(key) serves
  // below as the length to restore.
  std::uint8_t key[24];
  for (std::uint8_t& b : key) b = 0xaa;
  // One key serves all four hashes; each pass opens its own handle on the same slot.
  const TestKey k(session, key, 20, 16);
  if (k.status() != QN_OK) return k.status();
  std::uint8_t data[50];
  for (std::uint8_t& b : data) b = 0xdd;
  for (const HmacAnswer& a : kHmacAnswers) {
    std::uint32_t handle = 0;
    if (const std::int32_t s = QN_HMAC_Init(session, k.slot(), a.hash_id, &handle); s != QN_OK) {
      return s;
    }
    const auto hd = static_cast<std::int32_t>(handle);
    if (const std::int32_t s = QN_HMAC_Update(session, hd, data, sizeof(data)); s != QN_OK) {
      return s;
    }
    std::uint8_t mac[64];
    std::uint32_t length = sizeof(mac);
    if (const std::int32_t s = QN_HMAC_Finalize(session, hd, mac, &length); s != QN_OK) return s;
    // Compares as many bytes as the answer has, 20 for SHA-1 up to 64 for SHA-512. The kHmac fault
    // damages all four answers, so with it set the loop already ends at SHA-1.
    if (const std::int32_t c = check_answer(KnownAnswer::kHmac, mac, a.expected, a.length);
        c != 0) {
      return c;
    }
  }
  // Has to run while k still exists, so that the slot is back at 24 bytes when the destructor
  // deletes it.
  k.set_length(sizeof(key));
  return QN_OK;
}

// The three calls of one hash with its answer for "abc". As in HmacAnswer, length must match the
// array behind expected and stay within 64.
struct HashExports {
  int32_t (*init)(int32_t, uint32_t*);
  int32_t (*update)(int32_t, int32_t, const void*, uint32_t);
  int32_t (*finalize)(int32_t, int32_t, uint8_t*, uint32_t*);
  const std::uint8_t* expected;
  std::uint32_t length;
};

const HashExports kHashAnswers[] = {
    {QN_Hash_SHA1_Init, QN_Hash_SHA1_Update, QN_Hash_SHA1_Finalize, kSha1Abc, 20},
    {QN_Hash_SHA256_Init, QN_Hash_SHA256_Update, QN_Hash_SHA256_Finalize, kSha256Abc, 32},
    {QN_Hash_SHA384_Init, QN_Hash_SHA384_Update, QN_Hash_SHA384_Finalize, kSha384Abc, 48},
    {QN_Hash_SHA512_Init, QN_Hash_SHA512_Update, QN_Hash_SHA512_Finalize, kSha512Abc, 64},
    {QN_Hash_MD5_Init, QN_Hash_MD5_Update, QN_Hash_MD5_Finalize, kMd5Abc, 16},
};

std::int32_t check_hashes(std::int32_t session) {
  for (const HashExports& h : kHashAnswers) {
    std::uint32_t handle = 0;
    if (const std::int32_t s = h.init(session, &handle); s != QN_OK) return s;
    const auto hd = static_cast<std::int32_t>(handle);
    if (const std::int32_t s = h.update(session, hd, kAbc, sizeof(kAbc)); s != QN_OK) return s;
    // Large enough for SHA-512, the longest digest in the table; its size is passed to Finalize
    // through length.
    std::uint8_t digest[64];
    std::uint32_t length = sizeof(digest);
    if (const std::int32_t s = h.finalize(session, hd, digest, &length); s != QN_OK) return s;
    if (const std::int32_t c = check_answer(KnownAnswer::kHash, digest, h.expected, h.length);
        c != 0) {
      return c;
    }
  }
  return QN_OK;
}

// Seeds the generator with the seed text and draws 128 bits.
std::int32_t check_generator(std::int32_t session) {
  // The seed array has no terminating zero, so sizeof gives exactly the 17 characters. One byte
  // more would lead to a different answer.
  if (const std::int32_t s = QN_Seed_Random(session, kGeneratorSeed, sizeof(kGeneratorSeed));
      s != QN_OK) {
    return s;
  }
  std::uint8_t out[16];
  std::uint32_t length = sizeof(out);
  // The amount is given in bits: 128 bits fill the 16 bytes of out.
  if (const std::int32_t s = QN_Generate_Random(session, 128, out, &length); s != QN_OK) return s;
  return check_answer(KnownAnswer::kGenerator, out, kGeneratorAnswer, sizeof(out));
}

}  // namespace

// The switch holds 0 when no answer is damaged, and that is also the value of kNone. Without the
// first test, asking about kNone would report damage whenever the switch is off.
bool known_answer_corrupted(KnownAnswer which) {
  return which != KnownAnswer::kNone &&
         core::fault(core::FaultSwitch::kKnownAnswer) == static_cast<std::int32_t>(which);
}

std::int32_t run_self_test(std::int32_t index) {
  // A forced status is returned before any step runs, so the session is left as it was; 0 means
  // that nothing is forced.
  if (const std::int32_t injected = core::fault(core::FaultSwitch::kSelfTestStatus);
      injected != 0) {
    return injected;
  }
  // Lives for the whole run because it carries the users from the first step to the signature
  // step.
  SelfTestUsers users{};
  using Step = std::int32_t (*)(std::int32_t, SelfTestUsers&);
  // The order is part of the test. The signatures need what the user cycle leaves in users, and
  // the generator's answer depends on the draws made before it, so adding, removing or moving a
  // step that draws ahead of check_generator calls for a new kGeneratorAnswer. The lambdas capture
  // nothing and so convert to plain function pointers, which gives steps with different parameters
  // one type.
  const Step steps[] = {
      [](std::int32_t s, SelfTestUsers& u) { return run_user_cycle(s, u); },
      [](std::int32_t s, SelfTestUsers&) { return check_ciphers(s); },
      [](std::int32_t s, SelfTestUsers&) { return check_generator(s); },
      [](std::int32_t s, SelfTestUsers&) { return check_hashes(s); },
      [](std::int32_t s, SelfTestUsers&) { return check_hmacs(s); },
      [](std::int32_t s, SelfTestUsers& u) { return check_signatures(s, u); },
  };
  for (const Step step : steps) {
    if (const std::int32_t status = step(index, users); status != QN_OK) return status;
  }
  return QN_OK;
}

}  // namespace quillon::selftest
