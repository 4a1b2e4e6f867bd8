#include "gui_components/controls/sz_list_ctrl.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <vector>

#include "gui_components/qt_platform/application_profile.h"

namespace vaulder_gui {
namespace {

// Little-endian 32-bit values, composed byte by byte.
std::vector<uint8_t> Le32(const std::vector<uint32_t>& values) {
  std::vector<uint8_t> bytes;
  for (const uint32_t v : values) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return bytes;
}

class ListWidthsTest : public ::testing::Test {
 protected:
  ListWidthsTest() {
    SetApplicationProfile(&profile);
    list.setHeaderLabels({"Name", "Rights", "Date", "Size"});
    for (int i = 0; i < 4; ++i) list.header()->resizeSection(i, 50 + 10 * i);
  }
  ~ListWidthsTest() override { SetApplicationProfile(nullptr); }
  std::vector<int> Widths() const {
    std::vector<int> widths;
    for (int i = 0; i < 4; ++i) widths.push_back(list.header()->sectionSize(i));
    return widths;
  }
  platform::InMemoryProfileSettings profile;
  CszListCtrl list;
};

TEST_F(ListWidthsTest, OnlyAValueOfFourBytesPerColumnSetsTheWidths) {
  const struct {
    const char* name;
    std::optional<std::vector<uint8_t>> stored;
    std::vector<int> widths;
  } cases[] = {
      {"nothing stored", std::nullopt, {50, 60, 70, 80}},
      {"12 bytes", Le32({100, 110, 120}), {50, 60, 70, 80}},
      {"16 bytes", Le32({100, 110, 120, 130}), {100, 110, 120, 130}},
      {"20 bytes", Le32({100, 110, 120, 130, 140}), {50, 60, 70, 80}},
      {"high bits are dropped", Le32({0x00010064, 0xFFFF006E, 120, 130}), {100, 110, 120, 130}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 4; ++i) list.header()->resizeSection(i, 50 + 10 * i);
    if (c.stored) {
      ASSERT_TRUE(profile.WriteProfileBinary("Dialog Settings", c.name, *c.stored));
    }
    LoadListColumnWidths(list, kDialogSettingsSection, c.name);
    EXPECT_EQ(Widths(), c.widths);
  }
}

TEST_F(ListWidthsTest, WidthsGoBackToTheirColumnsAfterAReorder) {
  list.header()->moveSection(0, 3);  // Name is shown last
  list.header()->resizeSection(0, 140);
  SaveListColumnWidths(list, kDialogSettingsSection, "Audit List");
  EXPECT_EQ(profile.GetProfileBinary("Dialog Settings", "Audit List"), Le32({140, 60, 70, 80}));

  for (int i = 0; i < 4; ++i) list.header()->resizeSection(i, 33);
  LoadListColumnWidths(list, kDialogSettingsSection, "Audit List");
  EXPECT_EQ(Widths(), std::vector<int>({140, 60, 70, 80}));
  EXPECT_EQ(list.header()->visualIndex(0), 3);
}

}  // namespace
}  // namespace vaulder_gui
