#include "app/core/backup_state_port.h"

#include <gtest/gtest.h>

#include <string>

namespace vaulder_app {
namespace {

// The texts a run report shows for each failure code; code 7 is the one the report's own table
// lacks.
TEST(BackupFileStatusTextTest, EveryCodeHasItsReportTextAndOthersNone) {
  const struct {
    int32_t code;
    const char* text;
  } rows[] = {
      {0, "Error: Unknown error"},
      {1, "Error: File locked"},
      {2, "Error: File not found"},
      {3, "Error: File access failed"},
      {4, "Error: Document object not locked"},
      {5, "Error: Document content not downloaded"},
      {6, "Error: Document object duplicate id"},
      {7, "Error: Insufficient permissions"},
      {8, "Error: Document object access failed"},
  };
  for (const auto& row : rows) {
    ASSERT_NE(BackupFileStatusText(row.code), nullptr) << row.code;
    EXPECT_EQ(std::string(BackupFileStatusText(row.code)), row.text);
  }
  EXPECT_EQ(BackupFileStatusText(-1), nullptr);
  EXPECT_EQ(BackupFileStatusText(9), nullptr);
}

}  // namespace
}  // namespace vaulder_app
