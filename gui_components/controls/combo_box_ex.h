// A combo box whose items carry an image of an image list (the document flag colours, the
// note types).
#ifndef GUI_COMPONENTS_CONTROLS_COMBO_BOX_EX_H
#define GUI_COMPONENTS_CONTROLS_COMBO_BOX_EX_H

#include <QComboBox>

namespace vaulder_gui {

class VaulderImageList;

// GUI thread only.
class CComboBoxEx : public QComboBox {
 public:
  // The item's image index; absent for an item without image.
  static constexpr int kImageRole = Qt::UserRole + 1;

  explicit CComboBoxEx(QWidget* parent = nullptr);
  // The images the items index (not owned; must outlive the box).
  void SetImageList(const VaulderImageList* images) { images_ = images; }
  const VaulderImageList* ImageList() const { return images_; }

 private:
  const VaulderImageList* images_ = nullptr;
};

// Appends an item with `text` and item data 0; an image index of 0 or more gives it that image
// (shown and selected alike), -1 none. The new item's index, or -1 when the box refuses it
// (it holds its maximum count).
int AddComboBoxExItem(CComboBoxEx& box, int image, const QString& text);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_CONTROLS_COMBO_BOX_EX_H
