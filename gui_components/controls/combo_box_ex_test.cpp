/*
 * Checks appending items with and without an image, up to the box's maximum count.
 */
#include "gui_components/controls/combo_box_ex.h"

#include <gtest/gtest.h>

#include "gui_components/images/vaulder_image_list.h"

namespace vaulder_gui {
namespace {

TEST(ComboBoxExTest, ItemsAreAppendedWithOrWithoutImage) {
  VaulderImageList images(0);
  CComboBoxEx box;
  box.SetImageList(&images);
  // Three items fit, so the fourth append must return -1.
  box.setMaxCount(3);
  EXPECT_EQ(AddComboBoxExItem(box, 2, "Red"), 0);
  EXPECT_EQ(AddComboBoxExItem(box, -1, "None"), 1);
  EXPECT_EQ(AddComboBoxExItem(box, 0, "Blue"), 2);
  EXPECT_EQ(AddComboBoxExItem(box, 1, "Refused"), -1);

  EXPECT_EQ(box.itemText(1), QStringLiteral("None"));
  EXPECT_EQ(box.itemData(0, CComboBoxEx::kImageRole), QVariant(2));
  EXPECT_FALSE(box.itemIcon(0).isNull());
  EXPECT_FALSE(box.itemData(1, CComboBoxEx::kImageRole).isValid());
  EXPECT_TRUE(box.itemIcon(1).isNull());
  // The default role holds the 0 every item gets; the image index lives apart under kImageRole.
  EXPECT_EQ(box.itemData(1), QVariant(0));
}

}  // namespace
}  // namespace vaulder_gui
