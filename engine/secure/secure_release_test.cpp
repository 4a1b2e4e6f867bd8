// Every block that held secrets or serialized bytes is wiped before it is freed: a release
// observer sees each block after its wipe and checks that no byte survived.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/secure_memory.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/clear_string.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/secure/protected_buffer.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

// Counts blocks, not bytes: g_released goes up once per observed release and g_unwiped at most
// once per block. Tests set them back to zero just before the step they measure.
size_t g_released = 0;
size_t g_unwiped = 0;
// Kept for address comparison only; the block is freed after the observer returns, so it must not
// be read through this pointer.
const uint8_t* g_last_block = nullptr;

void observe(const uint8_t* block, size_t n) {
  ++g_released;
  g_last_block = block;
  for (size_t i = 0; i < n; ++i) {
    if (block[i] != 0) {
      ++g_unwiped;
      // One surviving byte is enough to fail the block, so the scan stops there and the block
      // counts once.
      return;
    }
  }
}

// Installs the observer for the length of one test and removes it afterwards, so releases in other
// tests are not counted.
class SecureReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_released = g_unwiped = 0;
    set_secure_release_observer(&observe);
  }
  void TearDown() override { set_secure_release_observer(nullptr); }
};

// Holds no zero byte, so a byte that escapes the wipe cannot pass for a wiped one.
const uint8_t kSecret[40] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                             0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05,
                             0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                             0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05};

// Returns by value; a move hands over the block, so the caller holds the storage that was filled
// here.
ClearBuffer filled() {
  ClearBuffer b;
  b.Set(kSecret, sizeof kSecret);
  return b;
}

// Each row runs one operation that gives up at least one block, either by replacing storage or by
// ending an object's life. Temporaries such as filled() die at the end of their statement, inside
// the measured operation, so their final release is checked too.
TEST_F(SecureReleaseTest, EveryReleaseIsPrecededByAWipe) {
  struct row {
    const char* name;
    std::function<void()> operation;
  };
  const row rows[] = {
      {"ClearBuffer destructor", [] { ClearBuffer b = filled(); }},
      {"ClearBuffer::Clear", [] { filled().Clear(); }},
      {"ClearBuffer::Set", [] { filled().Set(kSecret, 3); }},
      {"ClearBuffer::Copy",
       [] {
         ClearBuffer b = filled();
         b.Copy(filled());
       }},
      {"ClearBuffer assignment",
       [] {
         ClearBuffer b = filled();
         b = ClearBuffer("x");
       }},
      {"ClearBuffer::SetSize", [] { filled().SetSize(50); }},
      {"ClearBuffer::Preallocate", [] { filled().Preallocate(100); }},
      {"ClearBuffer::Append growth", [] { filled().Append(kSecret, 10); }},
      {"ClearBuffer::Attach",
       [] {
         ClearBuffer b = filled();
         // The storage comes from secure_allocate because b takes ownership in Attach and releases
         // it in its destructor; freeing it here as well would release it twice.
         uint8_t* storage = secure_allocate(4);
         std::memcpy(storage, kSecret, 4);
         b.Attach(storage, 4);
       }},
      {"ClearBuffer read from bytes",
       [] {
         ClearBuffer b = filled();
         serialization_test::read_members({0x59, 0x02, 0x01, 0x01, 0x42},
                                          [&](vaulder_serializer& s) { s.bufferize(b); });
       }},
      {"ClearString destructor",
       [] {
         ClearString text;
         ObfuscatedString("passphrase").GetClearString(text);
       }},
      {"ObfuscatedString growth and destructor",
       [] {
         ObfuscatedString s;
         // Appending one character at a time makes the string outgrow its storage along the way,
         // so outgrown blocks are observed as well as the last one.
         for (int i = 0; i < 300; ++i) s.Append('p');
       }},
      {"ObfuscatedString reassignment",
       [] {
         ObfuscatedString s("one");
         s = "two";
       }},
      {"ProtectedBuffer, every method",
       [] {
         for (auto method : {ProtectedBuffer::Method::kMemoryProtection,
                             ProtectedBuffer::Method::kFallback, ProtectedBuffer::Method::kMask}) {
           ProtectedBuffer p(method);
           // Under the protection methods 17 bytes are stored as 32, so the wipe has to cover the
           // pad as well as the contents.
           p.Set(kSecret, 17);
           ClearBuffer clear;
           p.GetClearBuffer(clear);
           // The copy owns a block of its own, which makes a separate release when the scope ends.
           ProtectedBuffer copy(p);
           // Replaces the 17-byte contents, so the old block is released by Set and the new one by
           // the destructor.
           p.Set(kSecret, 3);
         }
       }},
      {"serialization buffer reservation",
       [] {
         vaulder_serialization_buffer buffer;
         buffer.append(kSecret, 10);
         // Asks for more than the 10 bytes in use, so the block holding the secret bytes is given
         // up while the buffer lives on.
         buffer.reserve(100);
       }},
      {"serialization buffer growth and destruction",
       [] {
         ClearBuffer b = filled();
         vaulder_serialization_buffer buffer;
         vaulder_serializer serializer(buffer);
         serializer.serialize(b);
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // SetUp runs once per test, not once per row, so the counters are cleared here to charge each
    // release to its own row.
    g_released = g_unwiped = 0;
    r.operation();
    // Without this check, a row that released nothing would pass the wipe check below without
    // testing anything.
    EXPECT_GT(g_released, 0u);
    EXPECT_EQ(g_unwiped, 0u);
  }
}

// A move hands the storage over without a copy: nothing is released by the move itself, the
// source is left with no storage (so no byte of the secret stays behind in it), and the block
// is released exactly once, wiped, by its last holder. A vector of buffers grows by moving.
TEST_F(SecureReleaseTest, AMoveHandsTheStorageOverAndItIsReleasedOnceWiped) {
  // std::vector moves its elements on growth only if the move cannot throw; otherwise it copies a
  // copyable type, and the old blocks would be released during growth, failing the vector check
  // below.
  static_assert(std::is_nothrow_move_constructible_v<ClearBuffer>);
  static_assert(std::is_nothrow_move_assignable_v<ClearBuffer>);
  const auto holds_secret = [](const ClearBuffer& b) {
    return b.GetSize() == sizeof kSecret && std::memcmp(b.GetData(), kSecret, sizeof kSecret) == 0;
  };
  const auto is_empty = [](const ClearBuffer& b) {
    return b.GetData() == nullptr && b.GetSize() == 0 && b.GetCapacity() == 0;
  };
  {
    ClearBuffer source = filled();
    const uint8_t* const block = source.GetData();
    // Cleared after filled() so that only the move on the next line is measured.
    g_released = 0;
    ClearBuffer moved(std::move(source));
    EXPECT_EQ(g_released, 0u);
    EXPECT_TRUE(is_empty(source));
    EXPECT_EQ(moved.GetData(), block);
    EXPECT_TRUE(holds_secret(moved));

    ClearBuffer target("held before");
    const uint8_t* const previous = target.GetData();
    target = std::move(moved);
    EXPECT_EQ(g_released, 1u);  // the target's own block, not the moved one
    EXPECT_EQ(g_last_block, previous);
    EXPECT_TRUE(is_empty(moved));
    EXPECT_EQ(target.GetData(), block);
    EXPECT_TRUE(holds_secret(target));

    ClearBuffer& alias = target;
    // Moving a buffer onto itself must neither release nor empty it: the count stays at 1 and the
    // secret is still there.
    target = std::move(alias);
    EXPECT_EQ(g_released, 1u);
    EXPECT_TRUE(holds_secret(target));
    source = filled();  // a moved-from buffer is usable again
    EXPECT_TRUE(holds_secret(source));
    // From here only the destructors at the closing brace count. Four buffers die there, but moved
    // and the temporaries' storage have already been handed on.
    g_released = 0;
  }
  EXPECT_EQ(g_released, 2u);  // `target` and `source`; the emptied buffers release nothing
  EXPECT_EQ(g_unwiped, 0u);

  std::vector<ClearBuffer> grown;
  grown.push_back(filled());
  const uint8_t* const first = grown.front().GetData();
  g_released = 0;
  // Growing from 1 to 41 elements forces reallocations. Zero releases and an unchanged address for
  // the first element's block show that each one moved the buffers.
  for (int i = 0; i < 40; ++i) grown.push_back(filled());
  EXPECT_EQ(g_released, 0u);
  EXPECT_EQ(grown.front().GetData(), first);
  grown.clear();
  // One release for the first element plus 40 for those added in the loop.
  EXPECT_EQ(g_released, 41u);
  EXPECT_EQ(g_unwiped, 0u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
