// Packages other members seal reach the crypto manager's soft opening path: shapes that
// authenticate but are malformed inside, composed here with OpenSSL and zlib from the format's
// rules under a key whose bytes the test knows, are refused with a log line and never stop
// the process.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/testing/library_manager_test.h"
#include "engine/serialization/testing/serialization_test_support.h"
#include "testing/support/engine_oracle.h"
#include "testing/support/log_capture.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using Bytes = std::vector<uint8_t>;
using vaulder::test_support::log_capture;

constexpr char kUnwrapPrefix[] = "vaulder_crypto_manager::unwrap_package: can't unwrap package: ";
constexpr uint8_t kIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void PutLe32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The clear encrypted part: [16 salt bytes] P, P pad bytes, u32 LE claimed length, `stored`;
// P pads the whole to a multiple of 16.
Bytes ClearPart(bool salted, uint32_t claimed, const Bytes& stored) {
  const size_t s = salted ? 16 : 0;
  const uint8_t pad = static_cast<uint8_t>((16 - (s + 5 + stored.size()) % 16) % 16);
  Bytes clear(s, 0x5A);
  clear.push_back(pad);
  clear.insert(clear.end(), pad, 0xA5);
  PutLe32(clear, claimed);
  clear.insert(clear.end(), stored.begin(), stored.end());
  return clear;
}

Bytes Compressed(const Bytes& data) {
  Bytes out(compressBound(data.size()));
  uLongf n = out.size();
  EXPECT_EQ(compress2(out.data(), &n, data.data(), data.size(), Z_DEFAULT_COMPRESSION), Z_OK);
  out.resize(n);
  return out;
}

Bytes Text(size_t n) {
  Bytes data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>("a member's document "[i % 20]);
  return data;
}

ClearBuffer Buffer(const Bytes& bytes) {
  ClearBuffer out;
  out.Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return out;
}

// The process's current address-space size in bytes (VmSize).
uint64_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

class CryptoManagerUnwrapTest : public recording_quillon::library_manager_test {
 protected:
  void SetUp() override {
    library_manager_test::SetUp();
    key_ = KnownKey(0, key_bytes_);
  }
  Bytes Seal(uint8_t format, const Bytes& clear) {
    return test_support::openssl_seal_package(0, key_bytes_, format, kIv, clear);
  }
  // "" when the package opens to `expected`, else the reason logged.
  std::string Open(const Bytes& package, const Bytes& expected = {}) {
    log_capture log;
    ClearBuffer plain;
    if (m_.check_decrypt_buffer_with_symmetric_key(key_, Buffer(package), plain)) {
      EXPECT_EQ(Bytes(plain.GetData(), plain.GetData() + plain.GetSize()), expected);
      return "";
    }
    EXPECT_EQ(plain.GetSize(), 0u);
    EXPECT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines().empty() ? "" : log.lines().back();
    return line.rfind(kUnwrapPrefix, 0) == 0 ? line.substr(sizeof(kUnwrapPrefix) - 1) : line;
  }

  Bytes key_bytes_;
  sym_ref key_;
};

TEST_F(CryptoManagerUnwrapTest, AuthenticatedMalformedPackagesAreRefusedWithTheirReason) {
  const Bytes text = Text(300);
  const Bytes stream = Compressed(text);
  struct Case {
    const char* name;
    uint8_t format;
    Bytes clear;
    std::string reason;
    bool decrypts;
  };
  const Case cases[] = {
      {"well formed, compressed and salted", 0xC0, ClearPart(true, 300, stream), "", true},
      {"nothing to decrypt", 0x00, {}, "missing pad", false},
      {"nothing after the salt", 0x40, Bytes(16, 0x5A), "missing pad", false},
      {"claims 0xFFFFFFF0 bytes", 0x80, ClearPart(false, 0xFFFFFFF0, stream),
       "unexpected data size", true},
      {"claims one byte more than it holds", 0x80, ClearPart(false, 301, stream),
       "unexpected data size", true},
      {"claims one byte less than it holds", 0x80, ClearPart(false, 299, stream),
       "uncompress error (-5)", true},
  };
  for (const Case& c : cases) {
    record_->calls.clear();
    EXPECT_EQ(Open(Seal(c.format, c.clear), text), c.reason) << c.name;
    // The engine refuses an empty decryption as a broken call: it must never see one.
    EXPECT_EQ(Calls("decrypt_aes_init"), c.decrypts ? 1 : 0) << c.name;
  }
}

// Our own packages keep the fatal form: the stop names the operation that found its own
// data broken, not an engine status.
TEST_F(CryptoManagerUnwrapTest, TheFatalFormStopsInItsOwnName) {
  const ClearBuffer empty = Buffer(Seal(0x00, {}));
  ClearBuffer plain;
  EXPECT_EXIT(
      {
        SetLogSink(&vaulder::test_support::log_to_stderr);
        m_.decrypt_buffer_with_symmetric_key(key_, empty, plain);
      },
      ::testing::ExitedWithCode(255),
      "can't unwrap package: missing pad\n.*Function: "
      "vaulder_crypto_manager::decrypt_buffer_with_symmetric_key\n");
}

// A claim of 0xFFFFFFF0 bytes sizes nothing: the refusal fits in 256 MiB more address space
// than the process already holds (under the sanitizers the process itself reserves
// terabytes of shadow, so the limit is set above what is in use when the test starts).
TEST_F(CryptoManagerUnwrapTest, AHugeClaimIsRefusedWithin256MiB) {
  const ClearBuffer package =
      Buffer(Seal(0x80, ClearPart(false, 0xFFFFFFF0, Compressed(Text(300)))));
  const auto limited = [&] {
    const uint64_t limit = AddressSpaceInUse() + (256ull << 20);
    const rlimit address_space = {limit, limit};
    if (setrlimit(RLIMIT_AS, &address_space) != 0) _exit(2);
    // The limit bites: 512 MiB more cannot be mapped.
    void* probe =
        mmap(nullptr, 512ull << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe != MAP_FAILED) _exit(3);
    log_capture log;
    ClearBuffer plain;
    const bool opened = m_.check_decrypt_buffer_with_symmetric_key(key_, package, plain);
    const bool refused = !opened && log.lines().size() == 1 &&
                         log.lines()[0] == std::string(kUnwrapPrefix) + "unexpected data size";
    _exit(refused ? 0 : 1);
  };
  EXPECT_EXIT(limited(), ::testing::ExitedWithCode(0), "");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
