// Exports called the way a careless or hostile host program can call them through quillon.h:
// sizes near the 32-bit limit, arrays shorter than their count, handles of the other
// direction, overlapping buffers, a callback table without entries, a forged padding. One
// row per case; under the sanitizers an over-read or overflow fails the row.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hybrid/ecc_hybrid_oracle_test.h"
#include "hybrid/labels.h"
#include "quillon.h"
#include "user/login_test_util.h"

namespace quillon::api {
namespace {
namespace VAULDER_UNITY_ID {

using agree::testing::BigInt;
using agree::testing::Bytes;

// Also the first byte of the key blobs. Coordinates of a 283-bit field take 36 bytes, so a point
// is 72 bytes and a public key blob 73. The Sign_Public_Key rows have these sizes worked into
// their lengths, so another curve here means new figures there.
constexpr std::uint8_t kMethod = 120;  // K-283, the client's first security level

// A user logged in through QN_Login with role 'U' and a signer with role 'S' on the same
// curve, and the user's own public key blob.
struct Env {
  // Negative until SetUp has logged the session in, and a negative index is never a session in
  // use.
  std::int32_t user = -1;
  std::int32_t signer = -1;
  Bytes blob;
  // The private scalar behind blob; decrypt_composed needs the two to match.
  BigInt d;
  agree::testing::EcOracle oracle{kMethod};
};

std::uint32_t size32(const Bytes& b) { return static_cast<std::uint32_t>(b.size()); }

// The row's call returns the status to compare with expected; whatever else a row promises, such
// as an untouched buffer, it checks itself before returning.
struct Row {
  std::string name;
  std::function<std::int32_t(Env&)> call;
  std::int32_t expected;
};

// Opens a fresh context that the caller does not close; it stays in the user's session until
// TearDown. EXPECT is used because gtest's ASSERT macros need a function returning void, so a
// failed open still returns 0 and the row goes on.
std::uint32_t decrypting_context(Env& e) {
  std::uint32_t h = 0;
  EXPECT_EQ(QN_Asymmetric_Decrypt_Init(e.user, &h), QN_OK);
  return h;
}

// Both key arguments are the user's own blob, so no second key pair is needed. Like the decrypting
// one, this context stays open until TearDown.
std::uint32_t encrypting_context(Env& e) {
  std::uint32_t h = 0;
  EXPECT_EQ(QN_Asymmetric_Encrypt_Init(e.user, e.blob.data(), size32(e.blob), e.blob.data(),
                                       size32(e.blob), &h),
            QN_OK);
  return h;
}

// A one-shot ciphertext from the user to itself of the 15-byte secret 01..0f whose only
// block decrypts to `block`, with the MAC over its first 15 ciphertext bytes.
std::int32_t decrypt_composed(Env& e, const Bytes& block) {
  const Bytes ct = hybrid::testing::compose_ecc_one_chunk(
      e.oracle, e.d, e.blob, e.blob, block, 15, hybrid::label_text(hybrid::Label::kEccSecret));
  std::uint32_t slot = 0;
  return QN_Asymmetric_Decrypt_Secret(e.user, -1, ct.data(), size32(ct), 32, &slot);
}

// One byte short of a 16-byte block, which leaves exactly one byte of padding for a row to choose.
const Bytes kSecret15 = vaulder::test_support::from_hex("01d48cdad26677e15e1fa1513d3ac8");

std::vector<Row> rows() {
  return {
      {"Generate_Random: a bit count near 2^32 against a 16-byte buffer",
       [](Env& e) {
         // 0xFFFFFFFF bits round up to 2^32 / 8 = 0x20000000 bytes. Adding 7 in 32 bits before
         // dividing would wrap to 6 and ask for 0 bytes, so the reported length proves the
         // rounding as well as the refusal. The 0xEE fill shows whether anything was written.
         Bytes out(16, 0xEE);
         std::uint32_t length = size32(out);
         const std::int32_t s = QN_Generate_Random(e.user, 0xFFFFFFFFu, out.data(), &length);
         EXPECT_EQ(length, 0x20000000u);
         EXPECT_EQ(out, Bytes(16, 0xEE));
         return s;
       },
       QN_BUFFER_TOO_SMALL},
      {"Sign_Public_Key: a signed key longer than 2^32 - 1 bytes",
       [](Env& e) {
         // The 73-byte blob plus 0xFFFFFFF0 is 2^32 + 57. Wrapped to 32 bits, and with a 72-byte
         // signature added, that would be 129 bytes and seem to fit the 512 here, so the sum has
         // to be refused before the room is compared.
         Bytes out(512, 0xEE);
         std::uint32_t length = size32(out);
         const std::int32_t s = QN_Sign_Public_Key(e.signer, e.blob.data(), size32(e.blob),
                                                   e.blob.data(), 0xFFFFFFF0u, out.data(), &length);
         EXPECT_EQ(out, Bytes(512, 0xEE));
         return s;
       },
       QN_BAD_ARGUMENT},
      {"Sign_Public_Key: an extra part just below the limit asks for its whole size",
       [](Env& e) {
         Bytes out(512, 0xEE);
         std::uint32_t length = size32(out);
         // What is left of 0xFFFFFFFF after the method byte, the 72-byte point and the 72-byte
         // signature. The total is then exactly 0xFFFFFFFF, the largest that a 32-bit length can
         // report, so the answer is a size request and not a bad argument. The extra part is far
         // longer than the blob passed for it, so it must not be read before the room check.
         const std::uint32_t extra = 0xFFFFFFFFu - 1 - 72 - 72;
         const std::int32_t s = QN_Sign_Public_Key(e.signer, e.blob.data(), size32(e.blob),
                                                   e.blob.data(), extra, out.data(), &length);
         EXPECT_EQ(length, 0xFFFFFFFFu);
         return s;
       },
       QN_BUFFER_TOO_SMALL},
      {"Self_Test: exported by the shared library",
       [](Env&) -> std::int32_t {
         // The exports are looked up by name in the built library, because a direct call would
         // link without showing that the name is exported. -1000 means the library did not load,
         // -1001 that a name was not found or no session opened.
         void* library = dlopen(QUILLON_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
         if (library == nullptr) return -1000;
         using Initialize = int32_t (*)(const uint32_t*, uint32_t, void*, void*, uint32_t, uint32_t,
                                        void*, uint32_t, uint32_t*);
         using SelfTest = int32_t (*)(int32_t);
         using Zeroize = int32_t (*)();
         const auto initialize = reinterpret_cast<Initialize>(dlsym(library, "QN_Initialize"));
         const auto self_test = reinterpret_cast<SelfTest>(dlsym(library, "QN_Self_Test"));
         const auto zeroize = reinterpret_cast<Zeroize>(dlsym(library, "QN_Zeroize"));
         std::int32_t s = -1001;
         std::uint32_t session = 0;
         if (initialize != nullptr && self_test != nullptr && zeroize != nullptr &&
             initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &session) == QN_OK) {
           s = self_test(static_cast<std::int32_t>(session));
           // Called through the library's own pointer and before dlclose, while its code is still
           // mapped.
           static_cast<void>(zeroize());
         }
         dlclose(library);
         return s;
       },
       QN_OK},
      {"Recover_Secret: a share count above 255 over a one-entry array",
       [](Env& e) {
         // The one entry lies on the heap, so a read of a second one is caught by the address
         // sanitizer. The count must be refused before the array is walked.
         const std::vector<std::uint32_t> one(1, 0);
         std::uint32_t slot = 0;
         return QN_Recover_Secret(e.user, one.data(), 256, &slot);
       },
       QN_BAD_ARGUMENT},
      {"Asymmetric_Decrypt_Secret: a tail garbled into padding only a lenient reading takes",
       [](Env& e) {
         Bytes block = kSecret15;
         // Differs from the next row only in this last byte, 0x02 against 0x80. As that row
         // succeeds, the refusal here comes from the padding and not from the way the message was
         // composed.
         block.push_back(0x02);
         return decrypt_composed(e, block);
       },
       QN_BAD_ARGUMENT},
      {"Asymmetric_Decrypt_Secret: the same composition with the padding a sender writes",
       [](Env& e) {
         Bytes block = kSecret15;
         block.push_back(0x80);
         return decrypt_composed(e, block);
       },
       QN_OK},
      {"Asymmetric_Encrypt_Update on a decrypting context",
       [](Env& e) {
         // The handle is open, but for the other direction, and the encrypting export has to
         // answer as if it were not in use and leave the output alone.
         const auto h = static_cast<std::int32_t>(decrypting_context(e));
         const std::uint8_t in[5] = {1, 2, 3, 4, 5};
         Bytes out(256, 0xEE);
         std::uint32_t length = size32(out);
         const std::int32_t s = QN_Asymmetric_Encrypt_Update(e.user, h, in, 5, out.data(), &length);
         EXPECT_EQ(out, Bytes(256, 0xEE));
         return s;
       },
       QN_NOT_IN_USE},
      {"Asymmetric_Encrypt_Finalize on a decrypting context",
       [](Env& e) {
         const auto h = static_cast<std::int32_t>(decrypting_context(e));
         std::uint8_t mac[20] = {};
         std::uint32_t length = sizeof mac;
         return QN_Asymmetric_Encrypt_Finalize(e.user, h, mac, &length);
       },
       QN_NOT_IN_USE},
      {"Asymmetric_Decrypt_Finalize on an encrypting context",
       [](Env& e) {
         const auto h = static_cast<std::int32_t>(encrypting_context(e));
         const std::uint8_t mac[20] = {};
         return QN_Asymmetric_Decrypt_Finalize(e.user, h, mac, sizeof mac);
       },
       QN_NOT_IN_USE},
      {"Asymmetric_Encrypt_Update in place",
       [](Env& e) {
         const auto h = static_cast<std::int32_t>(encrypting_context(e));
         Bytes buffer(256, 7);
         std::uint32_t length = size32(buffer);
         return QN_Asymmetric_Encrypt_Update(e.user, h, buffer.data(), 32, buffer.data(), &length);
       },
       QN_BAD_ARGUMENT},
      {"Asymmetric_Encrypt_Update into an output overlapping the input's end",
       [](Env& e) {
         const auto h = static_cast<std::int32_t>(encrypting_context(e));
         Bytes buffer(256, 7);
         // Input covers bytes 0 to 31 and output starts at 31, so they share a single byte. From
         // there 225 bytes remain, so the stated 200 is true and room cannot be the reason for the
         // refusal.
         std::uint32_t length = 200;
         return QN_Asymmetric_Encrypt_Update(e.user, h, buffer.data(), 32, buffer.data() + 31,
                                             &length);
       },
       QN_BAD_ARGUMENT},
      {"Get_Public_Key without a callback table",
       [](Env& e) {
         Bytes out(e.blob.size());
         return QN_Get_Public_Key(nullptr, e.blob.data(), out.data());
       },
       QN_NULL_POINTER},
      {"Get_Public_Key with a table that has no copy entry",
       [](Env& e) {
         // Value-initialised, so its entries are null; the table pointer itself is valid, unlike
         // in the row before.
         const QN_Callback_Table empty{};
         Bytes out(e.blob.size());
         return QN_Get_Public_Key(&empty, e.blob.data(), out.data());
       },
       QN_NULL_POINTER},
      {"Import_Key: a stated length of 0x7FFFFFF0 over 48 bytes",
       [](Env& e) {
         std::uint32_t wrapping = 0;
         EXPECT_EQ(QN_Generate_Key(e.user, QN_KEY_TYPE_AES256, &wrapping), QN_OK);
         // 0x7FFFFFF0 is a multiple of 16 and still positive as a signed 32-bit number, so neither
         // a block-size nor a sign check would stop it. A read beyond these 48 heap bytes shows up
         // under the address sanitizer.
         const Bytes wrapped(48, 0x5A);
         std::uint32_t slot = 0;
         return QN_Import_Key(e.user, static_cast<std::int32_t>(wrapping), wrapped.data(),
                              0x7FFFFFF0u, QN_KEY_TYPE_AES256, &slot);
       },
       QN_BAD_ARGUMENT},
  };
}

class ExportMisuseTest : public ::testing::Test {
 protected:
  // The scalar and the public blob come from the same test key, and both sessions are logged in
  // before a row runs. If an ASSERT fails here, gtest skips the test body but still runs TearDown.
  void SetUp() override {
    using namespace user::testing;  // NOLINT(build/namespaces)
    const Bytes d = test_scalar(kMethod);
    ASSERT_TRUE(env_.d.set_bytes(d));
    // The braces assign one byte of value 120, not 120 bytes; the point is appended after it.
    env_.blob = {kMethod};
    append(env_.blob, openssl_public_point(kMethod, d));
    env_.user = open_logged_in_session(ecc_inner(kMethod, 'U', counting(20, 3)));
    ASSERT_GE(env_.user, 0);
    std::uint32_t signer = 0;
    ASSERT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &signer), QN_OK);
    env_.signer = static_cast<std::int32_t>(signer);
    ASSERT_EQ(login_with(env_.signer, user_blob(ecc_inner(kMethod, 'S', counting(20, 9)))), QN_OK);
  }
  // Drops the module, and with it both sessions and the contexts and key slots the rows left
  // behind.
  void TearDown() override { static_cast<void>(QN_Zeroize()); }

  Env env_;
};

TEST_F(ExportMisuseTest, EveryRowGetsItsStatusAndTouchesNothingElse) {
  // The rows share one environment and run in order, so what a row leaves open is still there for
  // the next. EXPECT lets the remaining rows run after a mismatch, and the trace also names the
  // row for checks that fail inside its call.
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(env_), row.expected);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::api
