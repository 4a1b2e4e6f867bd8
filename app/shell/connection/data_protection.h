// DataProtection: the protection of the passwords a connection profile remembers.
//
// 64 random bytes live in a file of mode 0600 in the user's data folder: two master keys of
// 32 bytes, from which the crypto manager derives a package key and a MAC key (level 2:
// AES-256, HMAC-SHA-512). A protected value is
//   package || HMAC-SHA-512(MAC key, package)
// where the package is the crypto manager's wrap_package (salted) under the package key of
//   description bytes, NUL, text bytes
// The outer MAC covers the whole package: the package's own MAC leaves its IV out, and a
// changed IV changes only the discarded salt, so without it a flipped IV byte would go
// unnoticed. A value opens only under the description it was made for ("Remember Password"
// or "Proxy Password"): a value copied from one entry to the other reads as nothing.
//
// What it guards against: a settings file copied off the machine or read by another user
// without the key file. What it does not: the user's own processes, which can read the key
// file as well as the settings.
#ifndef APP_SHELL_CONNECTION_DATA_PROTECTION_H
#define APP_SHELL_CONNECTION_DATA_PROTECTION_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/secure/obfuscated_string.h"
#include "platform/file_system_interface.h"

namespace vaulder_app {

// GUI thread only.
class DataProtection {
 public:
  static constexpr uint32_t kKeyLength = 64;

  // The key is read from `key_file`, or made and written there when the file is missing, at
  // the first question asked.
  explicit DataProtection(std::filesystem::path key_file,
                          platform::FileSystem& file_system = platform::GetLinuxFileSystem());
  ~DataProtection();
  DataProtection(const DataProtection&) = delete;
  DataProtection& operator=(const DataProtection&) = delete;

  // Whether values can be protected: the key was read or made. A key file of another length,
  // or one that can be neither read nor made, leaves protection unavailable (logged once).
  bool IsAvailable();
  // `text` sealed for `description`; false (out emptied) when protection is unavailable.
  [[nodiscard]] bool Protect(const std::string& description, const ObfuscatedString& text,
                             std::vector<uint8_t>& out);
  // The text of a value made for `description`; false, with `out` empty, for a value that does
  // not open under this key (damaged, another key's, another description's).
  [[nodiscard]] bool Unprotect(const std::string& description, const std::vector<uint8_t>& value,
                               ObfuscatedString& out);

  // The key file's name in the user's data folder.
  static constexpr const char* kKeyFileName = "Data Protection Key";

 private:
  bool LoadOrMakeKey(ClearBuffer& key);
  void Mac(const uint8_t* data, uint32_t length, ClearBuffer& mac);

  std::filesystem::path key_file_;
  platform::FileSystem& file_system_;
  bool asked_ = false;
  // Declared before the key, which is released first.
  std::unique_ptr<vaulder_crypto_manager> manager_;
  vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data> key_;
  vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data> mac_key_;
};

// The application's protection, over the key file in the default data folder (none when that
// folder cannot be made). A test or the gallery installs its own (not owned; nullptr returns
// to the default). GUI thread only.
DataProtection* ApplicationDataProtection();
void SetApplicationDataProtection(DataProtection* protection);

}  // namespace vaulder_app

#endif  // APP_SHELL_CONNECTION_DATA_PROTECTION_H
