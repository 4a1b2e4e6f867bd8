/*
 * Exercises DataProtection on real key files in temporary folders: making and reusing the key,
 * refusing values that were changed or belong elsewhere, and working without a usable key file. An
 * object reads its key file once, so a test makes a new object when the file is to be read again.
 * Output variables are often filled beforehand, so that content left over from before a failed
 * call would show.
 */
#include "app/shell/connection/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/secure/clear_string.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

std::string ClearText(const ObfuscatedString& text) {
  ClearString clear;
  text.GetClearString(clear);
  return clear.text;
}

TEST(DataProtectionTest, TheKeyFileIsMadeOnceReadableByTheOwnerAloneAndOpensEveryValue) {
  platform::testing::TempDir dir;
  const std::filesystem::path key_file = dir / DataProtection::kKeyFileName;
  std::vector<uint8_t> value;
  {
    // The inner scope ends this object, so opening the value later proves that the key came from
    // the file and not from memory.
    DataProtection protection(key_file);
    ASSERT_TRUE(protection.IsAvailable());
    // The last character is two bytes above 0x7F, which must survive the casts between char and
    // uint8_t.
    ASSERT_TRUE(
        protection.Protect("Remember Password", ObfuscatedString("s3cret \xc3\xa9"), value));
  }
  struct stat info {};
  ASSERT_EQ(stat(key_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, DataProtection::kKeyLength);
  // Only the key file is left in the folder: the temporary it was written under is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // The clear text is nowhere in the value.
  const std::string bytes(value.begin(), value.end());
  EXPECT_EQ(bytes.find("s3cret"), std::string::npos);

  DataProtection reopened(key_file);
  // Unprotect appends byte by byte, so the old text would stay in front if it were not emptied
  // first.
  ObfuscatedString text("left over");
  ASSERT_TRUE(reopened.Unprotect("Remember Password", value, text));
  EXPECT_EQ(ClearText(text), "s3cret \xc3\xa9");
  std::vector<uint8_t> again;
  ASSERT_TRUE(reopened.Protect("Remember Password", ObfuscatedString("s3cret \xc3\xa9"), again));
  EXPECT_NE(again, value);  // a fresh IV and salt each time

  // Another key (the settings file copied to another account) opens nothing.
  std::filesystem::remove(key_file);
  // With the file gone, this object makes a new random key, and the MAC of the old value no longer
  // matches.
  DataProtection other(key_file);
  ASSERT_TRUE(other.IsAvailable());
  EXPECT_FALSE(other.Unprotect("Remember Password", value, text));
  EXPECT_EQ(text.GetLength(), 0);
}

TEST(DataProtectionTest, ADamagedValueOrAnotherDescriptionGivesNothing) {
  platform::testing::TempDir dir;
  DataProtection protection(dir / DataProtection::kKeyFileName);
  std::vector<uint8_t> value;
  ASSERT_TRUE(protection.Protect("Proxy Password", ObfuscatedString("proxy pass"), value));
  ObfuscatedString text;
  ASSERT_TRUE(protection.Unprotect("Proxy Password", value, text));
  EXPECT_EQ(ClearText(text), "proxy pass");

  // Every byte flipped in turn: the length, the format byte, the IV, the MAC, the cipher text.
  for (size_t i = 0; i < value.size(); ++i) {
    // A fresh copy each time, so exactly one bit is wrong. A flip in the package changes the
    // computed MAC, one in the tail changes the stored MAC.
    std::vector<uint8_t> damaged = value;
    damaged[i] ^= 0x01;
    text = "left over";
    EXPECT_FALSE(protection.Unprotect("Proxy Password", damaged, text)) << "byte " << i;
    EXPECT_EQ(text.GetLength(), 0) << "byte " << i;
  }
  struct Case {
    const char* what;
    std::string description;
    std::vector<uint8_t> value;
  };
  // The first three values are intact and pass the MAC, so the description check has to refuse
  // them: "Proxy" fails where its NUL meets a space, the empty one where its NUL meets 'P'.
  // Cutting a byte shifts the border between package and MAC, and the empty value fails the size
  // test.
  const Case cases[] = {
      {"the other description", "Remember Password", value},
      {"a description that the real one begins with", "Proxy", value},
      {"an empty description", "", value},
      {"cut short", "Proxy Password", std::vector<uint8_t>(value.begin(), value.end() - 1)},
      {"empty", "Proxy Password", {}},
  };
  for (const Case& c : cases) {
    text = "left over";
    EXPECT_FALSE(protection.Unprotect(c.description, c.value, text)) << c.what;
    EXPECT_EQ(text.GetLength(), 0) << c.what;
  }
}

TEST(DataProtectionTest, WithoutAUsableKeyFileNothingIsProtected) {
  platform::testing::TempDir dir;
  // The temporary stream closes at the end of the statement, so the file is complete before a case
  // reads it.
  std::ofstream(dir / "short") << std::string(32, 'k');
  struct Case {
    const char* what;
    std::filesystem::path key_file;
  };
  // The short file fails the size test. The missing folder gets as far as making a key, but the
  // temporary file cannot be created there.
  const Case cases[] = {
      {"a key file of 32 bytes", dir / "short"},
      {"a folder that does not exist", dir / "missing" / DataProtection::kKeyFileName},
      {"a folder in the key file's place", dir.path()},
  };
  for (const Case& c : cases) {
    DataProtection protection(c.key_file);
    EXPECT_FALSE(protection.IsAvailable()) << c.what;
    // Starts with a byte in it, to show that a refused Protect still empties its output.
    std::vector<uint8_t> value = {1};
    EXPECT_FALSE(protection.Protect("Remember Password", ObfuscatedString("x"), value)) << c.what;
    EXPECT_TRUE(value.empty()) << c.what;
  }
  // The unusable file keeps its length, so no new key was written over it.
  EXPECT_EQ(std::filesystem::file_size(dir / "short"), 32u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
