// The front-end object builder with the application's classes registered: each registered
// tag and each engine tag builds an object of its class; a tag nobody registered gives no
// object and a log line, and the engine's own read (envelope, class tag, members) refuses
// such an object as malformed input, with no fatal stop. Envelopes are made with zlib's
// Adler-32, not by the serializer under test.
#include "app/shell/front_end_classes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/front_end_object_builder.h"
#include "app/records/backup_job.h"
#include "app/records/backup_state.h"
#include "app/records/chat_state.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "app/records/export_files.h"
#include "app/records/file_iterator.h"
#include "app/records/inter_office_documents.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::serialization_test::bytes;
using vaulder::serialization_test::envelope;
using vaulder::serialization_test::log_capture;

class FrontEndClassesTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFrontEndClasses(); }
};

// The class tag as the format writes it: seven bits a byte, lowest first.
bytes Varint(uint32_t value) {
  bytes out;
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
  return out;
}

// Reads `input` as the engine reads a stored polymorphic object, with the front-end builder.
std::unique_ptr<vaulder_serialized_object> Read(const bytes& input, bool& refused) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(input.data(), input.size());
  vaulder_serializer serializer(buffer, &VaulderFrontEndObjectBuilder);
  std::unique_ptr<vaulder_serialized_object> out;
  refused = false;
  try {
    serializer.deserialize();
    serializer.dynamic_debufferize(out);
  } catch (const vaulder_serialization_exception&) {
    refused = true;
  }
  return out;
}

template <class T>
bool Is(const vaulder_serialized_object& object) {
  return dynamic_cast<const T*>(&object) != nullptr;
}

TEST_F(FrontEndClassesTest, EachRegisteredAndEngineTagBuildsItsClass) {
  struct Row {
    uint32_t tag;
    const char* name;
    bool (*is_class)(const vaulder_serialized_object&);
  };
  const Row rows[] = {
      {0xFFFF, "COptions", &Is<COptions>},
      {0x10014, "COfficeOptions", &Is<COfficeOptions>},
      {0x10000, "VaulderDocument", &Is<VaulderDocument>},
      {0x10001, "VaulderDocumentMetadata", &Is<VaulderDocumentMetadata>},
      {0x10002, "CNote", &Is<CNote>},
      {0x10003, "CTask", &Is<CTask>},
      {0x10004, "VaulderDocumentVersionMetadata", &Is<VaulderDocumentVersionMetadata>},
      {0x10005, "VaulderDocumentPrivateData", &Is<VaulderDocumentPrivateData>},
      {0x10015, "VaulderInterOfficeDocument", &Is<VaulderInterOfficeDocument>},
      {0x10016, "VaulderInterOfficeDocuments", &Is<VaulderInterOfficeDocuments>},
      {0x10006, "CDocState", &Is<CDocState>},
      {0x10011, "VaulderFileIterator", &Is<VaulderFileIterator>},
      {0x10012, "VaulderChat", &Is<VaulderChat>},
      {0x10013, "CChatState", &Is<CChatState>},
      {0x1000C, "VaulderBackupJob", &Is<VaulderBackupJob>},
      {0x1000D, "VaulderBackupJobMetadata", &Is<VaulderBackupJobMetadata>},
      {0x1000E, "VaulderBackupJobRunMetadata", &Is<VaulderBackupJobRunMetadata>},
      {0x1000F, "VaulderBackupJobRunReport", &Is<VaulderBackupJobRunReport>},
      {0x10010, "CBackupState", &Is<CBackupState>},
      {0x10017, "VaulderExportUser", &Is<VaulderExportUser>},
      {0x10018, "VaulderExportUsers", &Is<VaulderExportUsers>},
      {0x10019, "VaulderExportShareGroup", &Is<VaulderExportShareGroup>},
      {0x1001A, "VaulderExportShareGroups", &Is<VaulderExportShareGroups>},
      {2, "vaulder_user", &Is<vaulder_user>},
      {9, "vaulder_share_groups", &Is<vaulder_share_groups>},
      {89, "ClearBuffer", &Is<ClearBuffer>},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<vaulder_serialized_object> object = VaulderFrontEndObjectBuilder(row.tag);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->get_class_tag(), row.tag);
    EXPECT_TRUE(row.is_class(*object));
  }
}

TEST_F(FrontEndClassesTest, TagsWithoutAClassGiveNoObjectAndALogLine) {
  // Beside the registered records (0x10000 to 0x1001A hold no gap since the backup classes
  // landed), above them, far above them, and past the engine's last tag.
  for (const uint32_t tag : {0xFFFEu, 0x1001Bu, 0x1001Cu, 0x20000u, 99u}) {
    SCOPED_TRACE(tag);
    log_capture log;
    EXPECT_EQ(VaulderFrontEndObjectBuilder(tag), nullptr);
    EXPECT_EQ(log_capture::lines(),
              (std::vector<std::string>{"VaulderFrontEndObjectBuilder: unknown class tag " +
                                        std::to_string(tag)}));
  }
}

TEST_F(FrontEndClassesTest, TheEnginesReadBuildsRecordsAndRefusesUnknownTags) {
  COptions options;
  options.SetReplyPrefix("Antw: ");
  vaulder_serialization_buffer written;
  vaulder_serializer writer(written);
  writer.serialize(options);
  // Past the envelope's five bytes: the class tag (0xFFFF, three bytes), then the rest.
  const bytes object(written.data() + 5, written.data() + written.used_size());
  ASSERT_EQ(bytes(object.begin(), object.begin() + 3), Varint(0xFFFF));
  const bytes rest(object.begin() + 3, object.end());

  bool refused = true;
  std::unique_ptr<vaulder_serialized_object> read = Read(envelope(object), refused);
  EXPECT_FALSE(refused);
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(Is<COptions>(*read));
  EXPECT_EQ(static_cast<COptions&>(*read).GetReplyPrefix(), "Antw: ");

  struct Row {
    const char* name;
    uint32_t tag;
    std::vector<std::string> log;
  };
  const Row rows[] = {
      {"a tag beside the user's options",
       0xFFFE,
       {"VaulderFrontEndObjectBuilder: unknown class tag 65534",
        "vaulder_serializer::dynamic_debufferize: no object for the class tag"}},
      {"a newer client's tag",
       0x1001B,
       {"VaulderFrontEndObjectBuilder: unknown class tag 65563",
        "vaulder_serializer::dynamic_debufferize: no object for the class tag"}},
      {"the gap in the engine's tags",
       70,
       {"VaulderFrontEndObjectBuilder: unknown class tag 70",
        "vaulder_serializer::dynamic_debufferize: no object for the class tag"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bytes changed = Varint(row.tag);
    changed.insert(changed.end(), rest.begin(), rest.end());
    log_capture log;
    read = Read(envelope(changed), refused);
    EXPECT_TRUE(refused);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(log_capture::lines(), row.log);
  }
}

TEST_F(FrontEndClassesTest, RegisteringTheSameClassAgainChangesNothing) {
  RegisterFrontEndClasses();
  RegisterFrontEndClass<COptions>();
  const std::unique_ptr<vaulder_serialized_object> object = VaulderFrontEndObjectBuilder(0xFFFF);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(Is<COptions>(*object));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
