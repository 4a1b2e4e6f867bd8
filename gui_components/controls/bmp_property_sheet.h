// The wizard sheet with a banner across its top that changes with the page (the user security
// wizard, the archive wizard).
#ifndef GUI_COMPONENTS_CONTROLS_BMP_PROPERTY_SHEET_H
#define GUI_COMPONENTS_CONTROLS_BMP_PROPERTY_SHEET_H

#include <QLabel>
#include <QWizardPage>
#include <cstdint>

#include "gui_components/popups/init_dialog.h"

namespace vaulder_gui {

// A page names its banner; it draws nothing of the banner itself.
class CbmpPropertyPageFixedSize : public QWizardPage {
 public:
  explicit CbmpPropertyPageFixedSize(QWidget* parent = nullptr) : QWizardPage(parent) {}

  // The low 16 bits name a bitmap resource; 0 at construction, set by the page's constructor.
  uint32_t bitmap_number = 0;
};

// The banner is a label across the top of the sheet, as tall as the first page's bitmap and as
// wide as the sheet; later bitmaps are centred in it. Pages are CbmpPropertyPageFixedSize.
// GUI thread only.
class CbmpPropertySheetFixedSize : public VaulderWizard {
 public:
  static constexpr int kBannerControlId = 0xFFFF;

  // The caption, and the page shown first (its index in the order the pages are added).
  CbmpPropertySheetFixedSize(const QString& caption, QWidget* parent = nullptr, int first_page = 0);

  // Creates the banner from the first page's bitmap. A sheet without pages is a broken
  // invariant. Runs in the sheet's initialisation; once per sheet.
  void CreateBitmapPane();
  // Shows the bitmap of that number in the banner.
  void SetBitmap(uint16_t number);
  QLabel* Banner() const { return banner_; }

  void setVisible(bool visible) override;
  QSize sizeHint() const override;

 protected:
  void OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnPageChanged(int id);
  QWidget* Content() const;
  void PlaceContent();

  QLabel* banner_ = nullptr;  // owned through the Qt parent
  int first_page_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_CONTROLS_BMP_PROPERTY_SHEET_H
