/*
 * Seals short texts with two keys derived from a random key file and opens them again. IsAvailable
 * loads or makes that file at the first question and keeps the answer; Protect and Unprotect ask
 * it before they use the manager or the keys, so callers need no set-up call. Unprotect undoes
 * Protect's steps in reverse and checks the outer MAC before it unwraps. ApplicationDataProtection
 * shares one instance between its callers unless another is installed.
 */
#include "app/shell/connection/data_protection.h"

#include <cerrno>
#include <cstring>

#include "app/shell/connection/connection_profiles.h"
#include "engine/base/log.h"
#include "engine/secure/clear_string.h"
#include "engine/secure/protected_buffer.h"
#include "platform/system_random.h"

namespace vaulder_app {
namespace {

// Stored values depend on this level; after a change they would no longer open.
constexpr int32_t kLevel = 2;

void Log(const std::string& text) { vaulder::WriteLogLine("DataProtection: " + text); }

// Compares without stopping at the first difference.
bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint8_t difference = 0;
  for (uint32_t i = 0; i < n; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

DataProtection::DataProtection(std::filesystem::path key_file, platform::FileSystem& file_system)
    : key_file_(std::move(key_file)), file_system_(file_system) {}

DataProtection::~DataProtection() {
  key_.reset();
  mac_key_.reset();
}

// An existing file that is not a key is never replaced, because values sealed under a lost key
// cannot be opened again. After false, the content of `key` must not be used.
bool DataProtection::LoadOrMakeKey(ClearBuffer& key) {
  key.SetSize(kKeyLength);
  if (std::unique_ptr<platform::File> file =
          file_system_.Open(key_file_, platform::OpenMode::kReadExisting)) {
    uint64_t size = 0;
    size_t read = 0;
    if (!file->GetSize(&size) || size != kKeyLength ||
        !file->ReadAt(0, key.GetData(), kKeyLength, &read) || read != kKeyLength) {
      Log("the key file " + key_file_.string() + " is not a key");
      return false;
    }
    return true;
  }
  // errno still belongs to the failed Open. Errors other than a missing file stop here, since a
  // key may exist that cannot be read just now.
  if (errno != ENOENT) {
    Log("cannot read " + key_file_.string() + ": " + vaulder::GetLastErrorText());
    return false;
  }
  // Written whole under a name of its own, then moved into place without replacing: a
  // second instance making its key at the same moment keeps the first one's, and no reader
  // ever sees half a key.
  if (!platform::GetSystemRandom(key.GetData(), kKeyLength)) return false;
  uint8_t suffix[8];
  if (!platform::GetSystemRandom(suffix, sizeof(suffix))) return false;
  std::string temporary = key_file_.string() + ".";
  for (uint8_t byte : suffix) temporary += "0123456789abcdef"[byte & 0xF];
  std::unique_ptr<platform::File> file =
      file_system_.Open(temporary, platform::OpenMode::kCreateNew);
  if (!file) {
    Log("cannot make " + temporary + ": " + vaulder::GetLastErrorText());
    return false;
  }
  // Synced and closed before the rename, so the final name does not appear ahead of its 64 bytes.
  const bool written = file->WriteAt(0, key.GetData(), kKeyLength) && file->Sync() && file->Close();
  file.reset();
  if (written && file_system_.RenameNoReplace(temporary, key_file_)) {
    static_cast<void>(file_system_.SyncDirectory(key_file_.parent_path()));
    return true;
  }
  // Taken before Log and DeleteFile can change errno. EEXIST means another instance placed its key
  // first; the call below then reads that key over the bytes made here.
  const bool taken = written && errno == EEXIST;
  if (!taken) Log("cannot write " + key_file_.string() + ": " + vaulder::GetLastErrorText());
  static_cast<void>(file_system_.DeleteFile(temporary));
  return taken && LoadOrMakeKey(key);
}

bool DataProtection::IsAvailable() {
  if (asked_) return !key_.empty();
  // Set before the attempt, so a failure is kept too and this object does not try the file again.
  asked_ = true;
  ClearBuffer bytes;
  if (!LoadOrMakeKey(bytes)) return false;
  manager_ = std::make_unique<vaulder_crypto_manager>(0);
  manager_->initialize_session();
  const uint32_t half = kKeyLength / 2;
  for (auto* out : {&key_, &mac_key_}) {
    ClearBuffer part;
    // Bytes 0 to 31 lead to the package key, 32 to 63 to the MAC key. Another split would make
    // stored values unreadable.
    part.Set(bytes.GetData() + (out == &key_ ? 0 : half), half);
    vaulder_crypto_manager::reference<vaulder_crypto_manager::master_key_data> master;
    manager_->hand_out(manager_->new_master_key_data(kLevel, ProtectedBuffer(part)), master);
    manager_->make_master_symmetric_key(master, *out);
  }
  return true;
}

void DataProtection::Mac(const uint8_t* data, uint32_t length, ClearBuffer& mac) {
  vaulder_crypto_manager::reference<vaulder_crypto_manager::hmac_context_data> context;
  manager_->initialize_hmac(mac_key_, context);
  manager_->hmac_chunk(context, data, length);
  manager_->finalize_hmac(context, mac);
}

bool DataProtection::Protect(const std::string& description, const ObfuscatedString& text,
                             std::vector<uint8_t>& out) {
  out.clear();
  if (!IsAvailable()) return false;
  ClearString clear;
  text.GetClearString(clear);
  ClearBuffer plain;
  // The extra byte is the string's closing NUL, which marks where the description ends: "Proxy
  // Password" takes 15 bytes, and a text of 10 makes 25 in all.
  plain.Append(reinterpret_cast<const uint8_t*>(description.data()),
               static_cast<uint32_t>(description.size()) + 1);
  plain.Append(reinterpret_cast<const uint8_t*>(clear.text),
               static_cast<uint32_t>(text.GetLength()));
  ClearBuffer package;
  manager_->wrap_package(key_, false, true, 0, plain.GetData(), plain.GetSize(), package);
  ClearBuffer mac;
  Mac(package.GetData(), package.GetSize(), mac);
  out.assign(package.GetData(), package.GetData() + package.GetSize());
  out.insert(out.end(), mac.GetData(), mac.GetData() + mac.GetSize());
  return true;
}

bool DataProtection::Unprotect(const std::string& description, const std::vector<uint8_t>& value,
                               ObfuscatedString& out) {
  out.Empty();
  if (!IsAvailable()) return false;
  const uint32_t mac_size =
      static_cast<uint32_t>(manager_->get_expected_hmac_digest_size(mac_key_));
  // Also keeps the subtraction below from wrapping. With a 64-byte MAC, 64 bytes are refused and
  // 65 leave a package of one.
  if (value.size() <= mac_size) return false;
  const uint32_t package_size = static_cast<uint32_t>(value.size()) - mac_size;
  ClearBuffer mac;
  Mac(value.data(), package_size, mac);
  if (mac.GetSize() != mac_size ||
      !SameBytes(mac.GetData(), value.data() + package_size, mac_size)) {
    return false;
  }
  ClearBuffer plain;
  if (!manager_->unwrap_package(key_, 0, value.data(), package_size, plain)) return false;
  const uint32_t prefix = static_cast<uint32_t>(description.size()) + 1;
  // The length test keeps memcmp inside the buffer. Comparing the NUL as well refuses "Proxy" for
  // a "Proxy Password" value, which has a space in that place.
  if (plain.GetSize() < prefix || std::memcmp(plain.GetData(), description.c_str(), prefix) != 0) {
    return false;
  }
  for (uint32_t i = prefix; i < plain.GetSize(); ++i) out.Append(static_cast<char>(plain[i]));
  return true;
}

namespace {

DataProtection* g_installed = nullptr;  // GUI thread only

}  // namespace

DataProtection* ApplicationDataProtection() {
  if (g_installed != nullptr) return g_installed;
  // Runs once, at the first call with nothing installed, so an installed protection keeps the
  // default folder from being made. If the folder is missing then, the result stays null for the
  // rest of the run.
  static std::unique_ptr<DataProtection> standard = [] {
    const std::string folder = DefaultDataDirectory();
    return folder.empty() ? nullptr
                          : std::make_unique<DataProtection>(std::filesystem::path(folder) /
                                                             DataProtection::kKeyFileName);
  }();
  return standard.get();
}

void SetApplicationDataProtection(DataProtection* protection) { g_installed = protection; }

}  // namespace vaulder_app
