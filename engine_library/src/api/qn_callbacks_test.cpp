// The callback table exports: setter, defaults, forwarder guards, display helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "quillon.h"

namespace {

// Checks the callback table by putting small stubs into it and watching what reaches them. The
// stubs record their calls in one global, which the fixture clears before each test. The fixture
// also loads the default table with the address of its own member as user context, so seeing that
// address in a stub proves that the forwarder passed the context on. Tests change single entries
// in a copy of that table, or use an empty one to reach the guards for missing entries.
struct Calls {
  int count = 0;
  void* last_user = nullptr;
};
Calls g_calls;

// Hands out real heap memory, so the block has to go back through counting_free or std::free.
void* counting_malloc(uint32_t size, void* user) {
  ++g_calls.count;
  g_calls.last_user = user;
  return std::malloc(size);
}
void counting_free(void* p, void* user) {
  ++g_calls.count;
  g_calls.last_user = user;
  std::free(p);
}
// Records the context but leaves the count alone, so the count covers only malloc and free.
uint32_t fixed_clock(void* user) {
  g_calls.last_user = user;
  return 1234;
}
// Writes 4 bytes whatever length was asked for, so a test must pass a buffer of at least 4.
int32_t entropy_four(void* buffer, uint32_t, uint32_t* produced, void*) {
  std::memset(buffer, 0xEE, 4);
  *produced = 4;
  return 0;
}

class CallbackTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = Calls{};
    ASSERT_EQ(QN_LoadDefaultCallbackFunctions(&defaults_, &user_), QN_OK);
  }
  // Only the address matters; the value is never read.
  int user_ = 0;
  QN_Callback_Table defaults_{};
};

TEST_F(CallbackTableTest, SetterStoresEveryEntryOrRefusesANullTable) {
  EXPECT_EQ(QN_InitializeCallbackFunctions(nullptr, counting_malloc, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr),
            QN_CALLBACK_MISSING);
  QN_Callback_Table t;
  // Filling the table with 0xFF first means that an entry which the setter skipped would not
  // compare as null.
  std::memset(&t, 0xFF, sizeof(t));
  EXPECT_EQ(
      QN_InitializeCallbackFunctions(&t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      QN_OK);
  const QN_Callback_Table zero{};
  EXPECT_EQ(std::memcmp(&t, &zero, sizeof(t)), 0);
  // Thirteen pointers and no padding: this is what makes the byte comparison above meaningful.
  static_assert(sizeof(QN_Callback_Table) == 13 * sizeof(void*));
  EXPECT_EQ(QN_GetMemRef(7, &defaults_), &user_);
  EXPECT_EQ(QN_GetMemRef(0, nullptr), nullptr);
  EXPECT_EQ(QN_LoadDefaultCallbackFunctions(nullptr, nullptr), QN_CALLBACK_MISSING);
  // The defaults leave the clock empty, and the guard test relies on that.
  EXPECT_EQ(defaults_.clock_fn, nullptr);
}

TEST_F(CallbackTableTest, ForwardersCallTheEntryWithTheUserContext) {
  QN_Callback_Table t = defaults_;
  t.malloc_fn = counting_malloc;
  t.free_fn = counting_free;
  t.clock_fn = fixed_clock;
  void* p = QN_malloc(8, &t);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(g_calls.last_user, &user_);
  QN_free(p, &t);
  // One malloc and one free.
  EXPECT_EQ(g_calls.count, 2);
  EXPECT_EQ(QN_clock(&t), 1234u);
  t.entropy_fn = entropy_four;
  std::uint8_t buffer[8] = {};
  std::uint32_t produced = 99;
  EXPECT_EQ(QN_entropy(buffer, 8, &produced, &t), QN_OK);
  // The stub delivered 4 of the 8 bytes asked for, and the forwarder reports that shorter count
  // unchanged.
  EXPECT_EQ(produced, 4u);
}

TEST_F(CallbackTableTest, GuardsGiveNeutralResults) {
  QN_Callback_Table t = defaults_;
  // With the counting stub in place, a size that slipped past the guard would raise the count
  // checked after the loop.
  t.malloc_fn = counting_malloc;
  const QN_Callback_Table empty{};
  // Sizes and lengths of 0 and of 0x80000000 or more count as below 1.
  for (uint32_t bad : {0u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(QN_malloc(bad, &t), nullptr);
    EXPECT_EQ(QN_calloc(bad, &t), nullptr);
    std::uint8_t a[1] = {1}, b[1] = {1};
    // The bytes are equal, so a real comparison would give 0; -1 can come only from the guard.
    EXPECT_EQ(QN_memcmp(a, b, bad, &t), -1);
    std::uint8_t produced_buffer[1];
    std::uint32_t produced = 7;
    EXPECT_EQ(QN_entropy(produced_buffer, bad, &produced, &t), QN_LENGTH_BELOW_ONE);
    // The count started at 7, so 0 shows that it is cleared before the length is judged.
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(QN_random(produced_buffer, bad, 0, 1, &t), QN_LENGTH_BELOW_ONE);
    // Here the length is fine and the fourth argument alone causes the refusal.
    EXPECT_EQ(QN_random(produced_buffer, 1, 0, bad, &t), QN_LENGTH_BELOW_ONE);
  }
  EXPECT_EQ(g_calls.count, 0);
  EXPECT_EQ(QN_malloc(8, nullptr), nullptr);
  EXPECT_EQ(QN_malloc(8, &empty), nullptr);
  std::uint8_t x[2] = {1, 2};
  EXPECT_EQ(QN_memcmp(nullptr, x, 2, &t), -1);
  EXPECT_EQ(QN_memcmp(x, x, 2, &empty), -1);
  std::uint32_t produced = 5;
  EXPECT_EQ(QN_entropy(x, 2, nullptr, &t), QN_CALLBACK_MISSING);
  EXPECT_EQ(QN_entropy(nullptr, 2, &produced, &t), QN_CALLBACK_MISSING);
  // Of the two calls since the count was set to 5, only the one with the null buffer received it,
  // so that refusal did the clearing.
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(QN_entropy(x, 2, &produced, nullptr), QN_CALLBACK_MISSING);
  EXPECT_EQ(QN_entropy(x, 2, &produced, &empty), QN_CALLBACK_MISSING);
  EXPECT_EQ(QN_random(nullptr, 2, 0, 1, &t), QN_CALLBACK_MISSING);
  EXPECT_EQ(QN_random(x, 2, 0, 1, &empty), QN_CALLBACK_MISSING);
  EXPECT_EQ(QN_clock(&t), 0u);  // the default table has no clock
  EXPECT_EQ(QN_clock(nullptr), 0u);
  EXPECT_EQ(QN_time(&empty), 0u);
  // These calls return nothing, so the test is that none of them crashes and that x keeps its
  // bytes 1 and 2.
  QN_memcpy(x, nullptr, 2, &t);
  QN_memset(x, 9, 0, &t);
  QN_memset(nullptr, 9, 2, &t);
  QN_free(nullptr, &t);
  QN_yield(&empty);
  QN_printf(nullptr, &t);
  EXPECT_EQ(x[0], 1);
  EXPECT_EQ(x[1], 2);
}

TEST_F(CallbackTableTest, DefaultEntries) {
  std::uint8_t a[3] = {1, 2, 3}, b[3] = {1, 2, 3};
  EXPECT_EQ(QN_memcmp(a, b, 3, &defaults_), 0);
  b[1] = 0x80;  // compared as unsigned bytes
  // The second bytes are 2 and 128, so a is smaller. Read as signed, 128 would be -128 and the
  // sign would flip.
  EXPECT_EQ(QN_memcmp(a, b, 3, &defaults_), -1);
  EXPECT_EQ(QN_memcmp(b, a, 3, &defaults_), 1);
  a[2] = 0xFF;  // only the first difference counts
  // The third bytes, 255 against 3, would favour a, but 2 against 128 has already decided.
  EXPECT_EQ(QN_memcmp(a, b, 3, &defaults_), -1);
  QN_memset(a, 0x1AB, 3, &defaults_);  // low byte of the value
  EXPECT_EQ(a[0], 0xAB);
  EXPECT_EQ(a[2], 0xAB);
  QN_memcpy(b, a, 2, &defaults_);
  EXPECT_EQ(b[1], 0xAB);
  std::uint32_t produced = 9;
  EXPECT_EQ(QN_entropy(a, 3, &produced, &defaults_), QN_OK);
  // The default entropy entry reports success yet delivers nothing: the count goes from 9 to 0. A
  // caller has to look at the count as well as the status.
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(QN_random(a, 3, 0, 1, &defaults_), QN_OK);
  auto* z = static_cast<std::uint8_t*>(QN_calloc(16, &defaults_));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[15], 0);
  QN_free(z, &defaults_);
  EXPECT_NE(QN_time(&defaults_), 0u);
}

// Runs one display helper with standard output redirected; the printed text is returned and the
// helper's own status goes out through the pointer.
std::string capture_stdout(int32_t (*display)(const uint8_t*, uint32_t), const uint8_t* bytes,
                           uint32_t n, int32_t* result) {
  ::testing::internal::CaptureStdout();
  *result = display(bytes, n);
  return ::testing::internal::GetCapturedStdout();
}

TEST_F(CallbackTableTest, DefaultPrintfWritesTheTextAsItIs) {
  ::testing::internal::CaptureStdout();
  // If the text were used as a format, the double percent would shrink to one and %d and %s would
  // look for arguments that do not exist.
  QN_printf("100%d %s%%\n", &defaults_);
  // Pushes out text still held in the stdio buffer before the capture is read.
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "100%d %s%%\n");
}

TEST(DisplayTest, WritesBytesThenLineEnd) {
  // 0xAB has its top bit set, so the expected output also shows that bytes print unsigned, not
  // sign-extended to 0xFFFFFFAB.
  const std::uint8_t bytes[3] = {'A', 'z', 0xAB};
  // Starts at -1 so that the 0 seen later must come from the helper.
  int32_t result = -1;
  EXPECT_EQ(capture_stdout(display_char_hex, bytes, 3, &result), "0x41,0x7A,0xAB,\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(capture_stdout(display_char, bytes, 2, &result), "A z \n");
  EXPECT_EQ(capture_stdout(display_char, bytes, 0, &result), "\n");
  EXPECT_EQ(result, 0);
}

}  // namespace
