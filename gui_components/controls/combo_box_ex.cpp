/*
 * A combo box whose items may carry an index into an image list it does not own, with a function
 * that appends such items.
 */
#include "gui_components/controls/combo_box_ex.h"

#include "gui_components/images/vaulder_image_list.h"

namespace vaulder_gui {

CComboBoxEx::CComboBoxEx(QWidget* parent) : QComboBox(parent) {}

int AddComboBoxExItem(CComboBoxEx& box, int image, const QString& text) {
  const int position = box.count();
  box.insertItem(position, text, 0);
  // insertItem reports nothing, so an unchanged count is the only sign of refusal.
  if (box.count() == position) return -1;
  if (image >= 0) {
    box.setItemData(position, image, CComboBoxEx::kImageRole);
    if (box.ImageList() != nullptr) box.setItemIcon(position, box.ImageList()->GetIcon(image));
  }
  return position;
}

}  // namespace vaulder_gui
