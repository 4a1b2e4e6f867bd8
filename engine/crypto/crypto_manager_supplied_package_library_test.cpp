// The non-fatal reads of what others sealed, on the engine library: a data key that does not
// unwrap and a package that does not open each answer false after their log lines, with
// nothing handed out; what does open comes back whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/crypto/crypto_manager.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using vaulder::test_support::log_capture;
using sym_ref = vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>;

// Walks every level with one good opening followed by five refused ones. The first three rows fail
// while the data key is unwrapped, the last two only when the package itself is opened, and the
// expected log prefix tells the two stages apart.
TEST(CryptoManagerSuppliedPackageTest, IndirectDecryptionRefusesWhatDoesNotOpen) {
  vaulder_crypto_manager manager(0);
  manager.initialize_session();
  for (int32_t level = 0; level < 3; ++level) {
    vaulder_crypto_manager::reference<vaulder_crypto_manager::asymmetric_key_data> common;
    manager.get_common_asymmetric_key(level, common);
    sym_ref key;
    // A second key under the same common key, so it shares the engine session with the first and
    // the refusal comes from the key itself.
    sym_ref other;
    manager.make_symmetric_key(common, key);
    manager.make_symmetric_key(common, other);
    const ClearBuffer plain("what another member sealed for the office");
    ClearBuffer wrapped;
    ClearBuffer package;
    manager.indirect_encrypt_buffer_with_symmetric_key(key, plain, wrapped, package);
    // Taken once both keys exist, so any later difference is a record left behind by an attempt.
    const std::vector<int> before = manager.table_sizes();

    // Filled beforehand so that a result left untouched would show.
    ClearBuffer opened("stale");
    ASSERT_TRUE(
        manager.check_indirect_decrypt_buffer_with_symmetric_key(key, wrapped, package, opened));
    EXPECT_TRUE(opened == plain);

    ClearBuffer bad_wrapped = wrapped;
    // A single flipped bit in the middle leaves the length as it was.
    bad_wrapped[bad_wrapped.GetSize() / 2] ^= 0x01;
    ClearBuffer bad_package = package;
    bad_package[bad_package.GetSize() - 1] ^= 0x01;
    // The members are references, and the empty temporaries in the rows live as long as the array
    // because they are bound in its braces.
    const struct {
      const char* name;
      const sym_ref& key;
      const ClearBuffer& wrapped;
      const ClearBuffer& package;
      const char* line_prefix;
    } rows[] = {
        {"another key", other, wrapped, package,
         "vaulder_crypto_manager::check_decrypt_symmetric_key_with_symmetric_key: "},
        {"a damaged wrapped key", key, bad_wrapped, package,
         "vaulder_crypto_manager::check_decrypt_symmetric_key_with_symmetric_key: "},
        {"no wrapped key", key, ClearBuffer(), package,
         "vaulder_crypto_manager::check_decrypt_symmetric_key_with_symmetric_key: "},
        {"a damaged package", key, wrapped, bad_package,
         "vaulder_crypto_manager::unwrap_package: "},
        {"no package", key, wrapped, ClearBuffer(), "vaulder_crypto_manager::unwrap_package: "},
    };
    for (const auto& row : rows) {
      // A fresh capture for each row, so the count below covers one call only.
      log_capture log;
      opened = ClearBuffer("stale");
      EXPECT_FALSE(manager.check_indirect_decrypt_buffer_with_symmetric_key(row.key, row.wrapped,
                                                                            row.package, opened))
          << row.name;
      EXPECT_EQ(opened.GetSize(), 0u) << row.name;
      // An assertion rather than an expectation, because the next line reads the first entry.
      ASSERT_EQ(log.lines().size(), 1u) << row.name;
      EXPECT_EQ(log.lines()[0].rfind(row.line_prefix, 0), 0u) << row.name << ": " << log.lines()[0];
    }
    // The data keys of every attempt were released.
    EXPECT_EQ(manager.table_sizes(), before) << level;
  }
  manager.close_session();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
