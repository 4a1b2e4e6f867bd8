// The record classes the engine's object builder makes, and the records the deserialize fuzz
// corpus holds for them: each reads back as its class and writes the same bytes again.
#include "engine/records/record_classes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serializer.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

// Binary mode keeps the bytes exact on platforms that translate line ends. A file that cannot be
// opened yields an empty vector, which the caller has to check.
std::vector<uint8_t> corpus_file(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(VAULDER_FUZZ_CORPUS_DIR) / "deserialize" / name;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

TEST(RecordClassesTest, TheCorpusHoldsOneRecordOfEachClassThatReadsAndWritesBack) {
  // Each row pairs a corpus file with the class tag its bytes must produce. The tags are fixed by
  // stored data, so a mismatch means the format changed.
  const struct {
    const char* file;
    uint32_t tag;
  } rows[] = {
      {"record_share_list_entry", 5},
      {"record_share_list", 6},
      {"record_share_list_change", 7},
      {"record_share_group", 8},
      {"record_share_groups", 9},
      {"record_object_audit", 10},
      {"record_object_key", 11},
      {"record_object_unique_id", 12},
      {"record_object_version", 13},
      {"record_cached_reconstructed_version", 14},
      {"record_object", 15},
      {"record_deleted_object", 16},
      {"record_object_private_data", 17},
      {"record_persistent_state", 18},
      {"record_chat_session", 71},
      {"record_office_data", 83},
  };
  for (const auto& row : rows) {
    const std::vector<uint8_t> input = corpus_file(row.file);
    // Also catches a missing corpus file, since corpus_file returns no bytes for it.
    ASSERT_FALSE(input.empty()) << row.file;
    vaulder_serialization_buffer buffer;
    buffer.assign_for_reading(input.data(), input.size());
    // The reader gets the object builder because the class is not known in advance: the bytes
    // decide which one is made. The writer below starts from an existing object and needs no
    // builder.
    vaulder_serializer reader(buffer, &vaulder_engine_serializer::object_builder);
    std::unique_ptr<vaulder_serialized_object> object;
    reader.deserialize();
    reader.dynamic_debufferize(object);
    // Stops the test here, as the next lines dereference the object.
    ASSERT_NE(object, nullptr) << row.file;
    EXPECT_EQ(object->get_class_tag(), row.tag) << row.file;
    vaulder_serialization_buffer written;
    vaulder_serializer writer(written);
    writer.serialize(*object);
    // Comparing whole byte strings also catches a member that is read but not written back, or
    // written in another order.
    EXPECT_EQ(std::vector<uint8_t>(written.data(), written.data() + written.used_size()), input)
        << row.file;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
