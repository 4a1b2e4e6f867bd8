// The catalogue as a table: every type once, the kind its class name's prefix says, each
// response answering the request just before it, the notifications, and version 2 only.
#include "engine/messages/message_catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "engine/messages/msg.h"
#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/serialization/engine_object_builder.h"

namespace vaulder {

namespace {

using vaulder::message_kind;

// rfind with position 0 can match only at the very start, so this is a prefix test that does not
// search the rest of the name. A name with none of the three prefixes fails the expectation but
// still returns notification, since EXPECT does not leave the function.
message_kind kind_of_prefix(const std::string& name) {
  if (name.rfind("msg_cr_", 0) == 0) return message_kind::request;
  if (name.rfind("msg_sr_", 0) == 0) return message_kind::response;
  EXPECT_EQ(name.rfind("msg_sn_", 0), 0u) << name;
  return message_kind::notification;
}

TEST(MessageCatalogueTest, SixtyFiveTypesWithTheKindOfTheirPrefix) {
  const auto catalogue = vaulder::message_catalogue();
  ASSERT_EQ(catalogue.size(), 65u);
  std::set<uint32_t> types;
  uint32_t previous = 0;
  for (const auto& row : catalogue) {
    // Strictly greater than the row before, starting from 0: this proves both that no type appears
    // twice and that the order is the one the binary search needs.
    EXPECT_GT(row.type, previous) << row.class_name;
    previous = row.type;
    types.insert(row.type);
    EXPECT_EQ(row.kind, kind_of_prefix(row.class_name)) << row.class_name;
    // Compares addresses, not contents. That works because the loop variable is a reference into
    // the same static table; a copy would have an address of its own.
    EXPECT_EQ(vaulder::find_message_type(row.type), &row);
    EXPECT_EQ(vaulder::is_accepted_from_server(row.type), row.kind != message_kind::request);
  }
  EXPECT_EQ(*types.begin(), 27u);
  EXPECT_EQ(*types.rbegin(), 96u);
  // The numbers in the gaps, those just outside both ends (26 and 97), 0, and 2, which is the tag
  // of a user record and not of a message.
  for (uint32_t not_a_message : {0u, 2u, 26u, 70u, 71u, 83u, 89u, 90u, 97u}) {
    EXPECT_EQ(vaulder::find_message_type(not_a_message), nullptr) << not_a_message;
    EXPECT_FALSE(vaulder::is_accepted_from_server(not_a_message));
  }
}

TEST(MessageCatalogueTest, EveryResponseAnswersTheRequestBeforeItAndEveryRequestIsAnswered) {
  for (const auto& row : vaulder::message_catalogue()) {
    // Null when the following number has no row, as after 69 or 96. Only the request case reads
    // it, and it asserts that it is not null first.
    const auto* next = vaulder::find_message_type(row.type + 1);
    switch (row.kind) {
      case message_kind::response: {
        EXPECT_EQ(row.answers, row.type - 1) << row.class_name;
        const auto* request = vaulder::find_message_type(row.answers);
        ASSERT_NE(request, nullptr) << row.class_name;
        EXPECT_EQ(request->kind, message_kind::request);
        // Cutting seven characters removes the prefix, so types 28 and 29 both leave "login". A
        // response thus has to share its request's name as well as follow its number.
        EXPECT_EQ(std::string(request->class_name).substr(7),
                  std::string(row.class_name).substr(7));
        break;
      }
      case message_kind::request:
        EXPECT_EQ(row.answers, 0u);
        ASSERT_NE(next, nullptr) << row.class_name;
        EXPECT_EQ(next->kind, message_kind::response) << row.class_name;
        break;
      case message_kind::notification:
        EXPECT_EQ(row.answers, 0u);
        break;
    }
  }
}

// The set is written out by number, so adding a notification or changing a row's kind has to be
// matched here.
TEST(MessageCatalogueTest, TheThirteenNotifications) {
  std::set<uint32_t> notifications;
  for (const auto& row : vaulder::message_catalogue()) {
    if (row.kind == message_kind::notification) notifications.insert(row.type);
  }
  EXPECT_EQ(notifications,
            (std::set<uint32_t>{27, 32, 35, 38, 45, 48, 59, 62, 65, 74, 77, 80, 86}));
}

TEST(MessageCatalogueTest, EveryTypeHasItsClassReadingAndWritingVersionTwoOnly) {
  for (const auto& row : vaulder::message_catalogue()) {
    const auto* registry_row = vaulder_engine_serializer::find_class(row.type);
    ASSERT_NE(registry_row, nullptr) << row.class_name;
    // With the lowest and the current version both 2, no other version is readable; the handshake
    // tests show a version 3 message being refused.
    EXPECT_EQ(registry_row->minimum_version, 2u);
    EXPECT_EQ(registry_row->current_version, 2u);
    ASSERT_NE(row.register_class, nullptr) << row.class_name;
    // Builds an object from the number alone, as decoding must, and then asks the object itself
    // for its tag and versions.
    const auto object = vaulder_engine_serializer::object_builder(row.type);
    EXPECT_EQ(object->get_class_tag(), row.type) << row.class_name;
    EXPECT_EQ(object->get_minimum_version(), 2u);
    EXPECT_EQ(object->get_current_version(), 2u);
  }
}

TEST(MessageCatalogueTest, TheDecodeCorpusHoldsEveryMessageClassThatReadsAndWritesBack) {
  for (const auto& row : vaulder::message_catalogue()) {
    char prefix[8];
    // Gives the number at least two digits, so type 27 looks for message_decode/27_msg_sn_init. A
    // new message type needs a corpus file named this way.
    std::snprintf(prefix, sizeof prefix, "%02u_", static_cast<unsigned>(row.type));
    const std::filesystem::path path = std::filesystem::path(VAULDER_FUZZ_CORPUS_DIR) /
                                       "message_decode" / (prefix + std::string(row.class_name));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // A file that is absent or cannot be opened also reads as empty, so it stops the test here
    // with its path.
    ASSERT_FALSE(input.empty()) << path;
    std::unique_ptr<vaulder_serialized_object> object;
    ASSERT_TRUE(msg::recv(input.data(), static_cast<uint32_t>(input.size()), object)) << path;
    EXPECT_EQ(object->get_class_tag(), row.type) << path;
    // Writing the object back must give the very same bytes, so a member that is read but not
    // written, or written in another form, is caught even though the decode succeeded.
    EXPECT_EQ(crypto_objects_test::write_object(*object), input) << path;
  }
}

}  // namespace

}  // namespace vaulder
