// User blobs from arbitrary bytes, as login meets them in stored records.
//
// The input is read three ways: as a whole blob (header, salt and wrapped part split against
// the input's length), as an inner record (every length field checked before it is read; a
// record that parses must write back to the same bytes), and, sealed under a known
// passphrase, through QN_Login itself, so that every field of the record reaches the key
// installation and method set-up; a login that succeeds must log out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "quillon.h"
#include "user/blob_key.h"
#include "user/user_blob.h"

namespace {

constexpr std::uint8_t kUserId[] = {'f', 'u', 'z', 'z'};
constexpr std::uint8_t kPassphrase[] = {'p', 'a', 's', 's', 'p', 'h', 'r', 'a', 's', 'e'};
constexpr std::uint8_t kSizeCode = QN_KEY_TYPE_AES128;  // AES-128 wrap
constexpr std::uint8_t kHashId = QN_HASH_SHA1;

// A session without a user, opened again when an earlier input closed or wiped it.
std::int32_t session() {
  static std::int32_t index = -1;
  std::uint8_t role = 0;
  if (index >= 0 && QN_Get_Role(index, &role) == QN_NOT_LOGGED_IN) return index;
  std::uint32_t opened = 0;
  if (QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &opened) != QN_OK) {
    std::abort();
  }
  index = static_cast<std::int32_t>(opened);
  return index;
}

void login_sealed(const std::uint8_t* inner, std::size_t length) {
  const quillon::user::Password password(kPassphrase, sizeof kPassphrase, kUserId, sizeof kUserId);
  std::uint8_t key[quillon::user::kBlobKeyLength];
  if (quillon::user::derive_blob_key(password, nullptr, 0, kHashId, key) != QN_OK) std::abort();
  std::vector<std::uint8_t> blob(quillon::user::blob_length(0, length));
  if (quillon::user::seal_blob(kSizeCode, kHashId, nullptr, 0, key, inner, length, blob.data()) !=
      QN_OK) {
    std::abort();
  }
  const std::int32_t s = session();
  if (QN_Login(s, kUserId, sizeof kUserId, kPassphrase, sizeof kPassphrase, blob.data(),
               static_cast<std::uint32_t>(blob.size())) != QN_OK) {
    return;
  }
  std::uint32_t written = 0;
  static_cast<void>(QN_Logout(s, nullptr, &written));
  std::vector<std::uint8_t> out(written);
  // A user whose keys cannot be written back (a private scalar below 2, say) stays logged in:
  // the session is closed then.
  if (QN_Logout(s, out.data(), &written) != QN_OK) static_cast<void>(QN_Finalize(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillon::user::BlobHeader header{};
  static_cast<void>(quillon::user::parse_blob_header(data, size, &header));

  quillon::user::InnerRecord record{};
  if (quillon::user::parse_inner_record(data, size, &record) == QN_OK) {
    std::vector<std::uint8_t> written(quillon::user::inner_record_length(record));
    quillon::user::write_inner_record(record, written.data());
    if (written.size() != size || std::memcmp(written.data(), data, size) != 0) std::abort();
  }
  login_sealed(data, size);
  return 0;
}
