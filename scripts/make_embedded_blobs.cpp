// Makes the user blobs of the three embedded accounts (engine/crypto/embedded_account_blobs.cpp)
// with the engine library's own key-material operation. Run by make_embedded_blobs.sh.
//
// An embedded account has role 'S' on the Koblitz curve of its level and logs in with its
// level's user id and the embedded-account password. The library writes key material only
// from a logged-in session of role 'D' or 'S', so for each level:
//   1. a one-time role 'D' blob on the level's curve is put together here in the user-blob
//      layout (header byte, salt length, salt, then the padded and wrapped inner record
//      method | role | d | x | y | N | seed) with the library's session-free exports
//      QN_pbkdf2, QN_pad and QN_wrapData; its key pair is d = 1 and the curve's base point
//      (FIPS 186-4 appendix D.1.3), and it is never stored;
//   2. a session logs in with it and QN_Generate_Key_Pair makes the account's key pair;
//   3. QN_Generate_Key_Material writes that pair as a role 'S' blob for the user id and
//      password, with the level's hash id and a 32-byte salt.
// The output is C++ source on standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quillon.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct level_account {
  uint8_t method;  // public-key method id of the curve
  const char* user_id;
  uint8_t wrap_code;       // wrap size code: the level's AES key type
  uint8_t hash_id;         // the level's hash id
  const char* base_point;  // x | y, hex
};

// K-283, K-409 and K-571 base points (FIPS 186-4, D.1.3.2.1, D.1.3.3.1, D.1.3.4.1).
const level_account kLevels[] = {
    {120, "K283", 0x20, 4,
     "0503213f78ca44883f1a3b8162f188e553cd265f23c1567a16876913b0c2ac2458492836"
     "01ccda380f1c9e318d90f95d07e5426fe87e45c0e8184698e45962364e34116177dd2259"},
    {130, "K409", 0x40, 8,
     "0060f05f658f49c1ad3ab1890f7184210efd0987e307c84c27accfb8f9f67cc2c460189eb5aaaa62ee222eb1b3554"
     "0cfe9023746"
     "01e369050b7c4e42acba1dacbf04299c3460782f918ea427e6325165e9ea10e3da5f6c42e9c55215aa9ca27a5863e"
     "c48d8e0286b"},
    {140, "K571", 0x80, 3,
     "026eb7a859923fbc82189631f8103fe4ac9ca2970012d5d46024804801841ca44370958493b205e647da304db4ceb"
     "08cbbd1ba39494776fb988b47174dca88c7e2945283a01c8972"
     "0349dc807f4fbf374f4aeade3bca95314dd58cec9f307a54ffc61efc006d8a2c9d4979c0ac44aea74fbebbb9f772a"
     "edcb620b01a7ba7af1b320430c8591984f601cd4c143ef1c7a3"},
};

constexpr char kPassword[] = "BrindleFawn";
constexpr char kBootstrapUserId[] = "bootstrap";
constexpr char kBootstrapPassphrase[] = "one-time bootstrap passphrase";
constexpr uint32_t kSaltLength = 32;

[[noreturn]] void Fail(const char* what, int32_t status) {
  std::fprintf(stderr, "make_embedded_blobs: %s failed: %d\n", what, status);
  std::exit(1);
}

void Check(const char* what, int32_t status) {
  if (status != QN_OK) Fail(what, status);
}

Bytes FromHex(const char* hex) {
  Bytes out;
  for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  }
  return out;
}

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// The one-time role 'D' blob of step 1.
Bytes BootstrapBlob(const level_account& level, const QN_Callback_Table& table) {
  const Bytes point = FromHex(level.base_point);
  const size_t l = point.size() / 2;
  Bytes inner = {level.method, 'D'};
  Bytes d(l, 0);
  d.back() = 1;
  inner.insert(inner.end(), d.begin(), d.end());
  inner.insert(inner.end(), point.begin(), point.end());
  const Bytes seed(kSaltLength, 0x5C);
  inner.push_back(static_cast<uint8_t>(seed.size()));
  inner.insert(inner.end(), seed.begin(), seed.end());

  const Bytes salt(kSaltLength, 0xA3);
  Bytes password = Text(kBootstrapPassphrase);
  const Bytes user = Text(kBootstrapUserId);
  password.insert(password.end(), user.begin(), user.end());
  Bytes key(32);
  Check("QN_pbkdf2",
        QN_pbkdf2(password.data(), static_cast<uint32_t>(password.size()), salt.data(),
                  static_cast<uint32_t>(salt.size()), 1024, 32, level.hash_id, &table, key.data()));
  Bytes padded(inner.size() + 8);
  uint32_t padded_length = 0;
  Check("QN_pad", QN_pad(8, inner.data(), static_cast<uint32_t>(inner.size()), padded.data(),
                         &padded_length));
  Bytes blob = {static_cast<uint8_t>(level.wrap_code | level.hash_id),
                static_cast<uint8_t>(salt.size())};
  blob.insert(blob.end(), salt.begin(), salt.end());
  const size_t wrapped_at = blob.size();
  blob.resize(wrapped_at + padded_length + 8);
  const uint32_t key_length = level.wrap_code == 0x20 ? 16 : level.wrap_code == 0x40 ? 24 : 32;
  Check("QN_wrapData", QN_wrapData(level.wrap_code, key.data(), key_length, padded.data(),
                                   static_cast<int32_t>(padded_length), nullptr, &table,
                                   blob.data() + wrapped_at));
  return blob;
}

Bytes AccountBlob(const level_account& level, const QN_Callback_Table& table) {
  static const uint32_t kCapacities[11] = {};
  uint32_t session = 0;
  Check("QN_Initialize",
        QN_Initialize(kCapacities, 44, nullptr, nullptr, 0, 0, nullptr, 0, &session));
  const int32_t s = static_cast<int32_t>(session);
  const Bytes bootstrap = BootstrapBlob(level, table);
  const Bytes user = Text(kBootstrapUserId);
  const Bytes pass = Text(kBootstrapPassphrase);
  Check("QN_Login", QN_Login(s, user.data(), static_cast<uint32_t>(user.size()), pass.data(),
                             static_cast<uint32_t>(pass.size()), bootstrap.data(),
                             static_cast<uint32_t>(bootstrap.size())));
  // Generator state beyond the bootstrap's fixed seed.
  Bytes entropy(64);
  FILE* urandom = std::fopen("/dev/urandom", "rb");
  if (urandom == nullptr || std::fread(entropy.data(), 1, entropy.size(), urandom) != 64) {
    Fail("/dev/urandom", 0);
  }
  std::fclose(urandom);
  Check("QN_Seed_Random", QN_Seed_Random(s, entropy.data(), static_cast<uint32_t>(entropy.size())));

  uint32_t slot = 0;
  Bytes public_key(1 + 2 * 72);
  uint32_t public_length = static_cast<uint32_t>(public_key.size());
  Check("QN_Generate_Key_Pair", QN_Generate_Key_Pair(s, &slot, public_key.data(), &public_length));
  public_key.resize(public_length);

  const Bytes account = Text(level.user_id);
  const Bytes password = Text(kPassword);
  uint32_t length = 0;
  int32_t status = QN_Generate_Key_Material(
      s, slot, 'S', level.hash_id, public_key.data(), public_length, account.data(),
      static_cast<uint32_t>(account.size()), password.data(),
      static_cast<uint32_t>(password.size()), kSaltLength, nullptr, &length);
  if (status != QN_BUFFER_TOO_SMALL) Fail("QN_Generate_Key_Material size", status);
  Bytes blob(length);
  Check("QN_Generate_Key_Material",
        QN_Generate_Key_Material(s, slot, 'S', level.hash_id, public_key.data(), public_length,
                                 account.data(), static_cast<uint32_t>(account.size()),
                                 password.data(), static_cast<uint32_t>(password.size()),
                                 kSaltLength, blob.data(), &length));
  blob.resize(length);
  Check("QN_Finalize", QN_Finalize(s));
  return blob;
}

}  // namespace

int main() {
  QN_Callback_Table table;
  Check("QN_LoadDefaultCallbackFunctions", QN_LoadDefaultCallbackFunctions(&table, nullptr));
  std::printf(
      "// The user blobs of the embedded accounts, one per security level: role 'S', the\n"
      "// level's Koblitz curve, its user id and the embedded-account password, wrapped with\n"
      "// the level's hash id and a 32-byte salt. Made by scripts/make_embedded_blobs.sh with\n"
      "// the engine library's own key-material operation (see scripts/make_embedded_blobs.cpp);\n"
      "// embedded_account_blobs_test.cpp logs in with each. Generated: do not edit.\n"
      "#include \"engine/crypto/embedded_account_blobs.h\"\n\n");
  std::printf("namespace {\n\n");
  for (int i = 0; i < 3; ++i) {
    const Bytes blob = AccountBlob(kLevels[i], table);
    std::printf("// %s\nconst uint8_t kBlob%d[%zu] = {", kLevels[i].user_id, i, blob.size());
    for (size_t j = 0; j < blob.size(); ++j) {
      std::printf("%s0x%02x,", j % 12 == 0 ? "\n    " : " ", blob[j]);
    }
    std::printf("\n};\n\n");
  }
  std::printf(
      "}  // namespace\n\n"
      "const embedded_account_blob kEmbeddedAccountBlobs[3] = {\n"
      "    {kBlob0, sizeof(kBlob0)}, {kBlob1, sizeof(kBlob1)}, {kBlob2, sizeof(kBlob2)}};\n");
  return 0;
}
