// The resizable window kinds: a dialog, a tabbed sheet and a wizard, each joined to CResize.
//
// The usual initialisation of a resizable dialog, in OnInitDialog: the base's OnInitDialog
// (which runs CResize::Initialize), the popup registry's killed test, the dialog's own set-up,
// the anchors, and last LoadPlacement with the parent as owner, so that the stored size is
// applied after every rule exists and the controls follow it.
#ifndef GUI_COMPONENTS_RESIZE_RESIZE_DIALOG_H
#define GUI_COMPONENTS_RESIZE_RESIZE_DIALOG_H

#include <QDialogButtonBox>
#include <QTabWidget>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/resize/resize.h"

namespace vaulder_gui {

// Children are placed by hand (setGeometry) and follow the window through their anchors.
// The default button is the one the dialog names (QPushButton::setDefault); a dialog that
// names none has no default button, and Enter is OK (accept) unless a push button has the
// focus, which then takes the Enter itself. No button becomes the default by coming first.
class CResizeDialog : public VaulderDialog, public CResize {
 public:
  explicit CResizeDialog(QWidget* parent = nullptr, uint32_t flags = 0);

 protected:
  void OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool initialized_ = false;
};

// A page of a CResizePropertySheet that takes part in Apply: it reports the user's changes
// with SetModified, and the sheet asks it to apply them (OnApply) on Apply and on OK.
class PropertySheetPage : public QWidget {
 public:
  explicit PropertySheetPage(QWidget* parent = nullptr) : QWidget(parent) {}

  // Marks the page changed (its sheet's Apply turns on) or unchanged.
  void SetModified(bool changed = true);
  bool IsModified() const { return modified_; }
  // Applies the changes; false leaves them pending and the sheet open.
  virtual bool OnApply() { return true; }

 private:
  bool modified_ = false;
};

// A tabbed sheet: the tab widget over OK, Cancel and Apply (and Help when asked for). The tab
// widget stretches with the window and the buttons keep to the bottom-right corner; the pages
// follow the tab widget. Minimize and maximize are offered as the window system offers them.
// OK is the default button. Apply is off until a page reports a change; Apply then applies
// every changed page and turns off again, and OK applies them before the sheet closes.
class CResizePropertySheet : public CResizeDialog {
 public:
  explicit CResizePropertySheet(const QString& caption, QWidget* parent = nullptr,
                                uint32_t flags = 0);

  void AddPage(QWidget* page, const QString& title);
  QTabWidget* tabs() const { return tabs_; }
  QDialogButtonBox* buttons() const { return buttons_; }
  // Applies every changed page in page order; a page that refuses is shown and stops it.
  bool ApplyChanges();
  // Apply follows whether any page holds a change.
  void PageModifiedChanged();

 protected:
  void OnInitDialog() override;

 private:
  QTabWidget* tabs_;
  QDialogButtonBox* buttons_;
};

// A wizard: QWizard lays its pages out itself; CResize adds the minimum size, the grip and
// the placement.
class CResizeWizard : public VaulderWizard, public CResize {
 public:
  explicit CResizeWizard(QWidget* parent = nullptr, uint32_t flags = 0);

 protected:
  void OnInitDialog() override;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_RESIZE_RESIZE_DIALOG_H
