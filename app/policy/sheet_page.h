// SheetPage: the base of the pages of the security policy editor and of the Options sheet. A page
// builds its controls when it is made and fills them from the policy when it is first shown
// (OnInitDialog); the changes that filling causes mark nothing, as the initialising flag is
// cleared only by a queued call after it. From then on any click (but on a button kept
// unwatched), edit change, spin or combo box choice marks the page changed once, which marks
// the sheet changed. A page that was never shown is never checked nor harvested.
#ifndef APP_POLICY_SHEET_PAGE_H
#define APP_POLICY_SHEET_PAGE_H

#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/policy/office_options_page_rules.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

class QAbstractButton;

namespace vaulder_app {

// The sheet or wizard the pages sit in.
class PageSheet {
 public:
  virtual ~PageSheet() = default;
  // Marks the sheet changed: in sheet mode OK turns on and the title gets " *" once.
  virtual void SetSheetChanged() = 0;
  virtual bool IsWizard() const = 0;
};

class SheetPage : public QWidget {
 public:
  explicit SheetPage(PageSheet& sheet);

  // The tab's caption and the wizard's step name.
  virtual QString Caption() const = 0;
  virtual QString StepName() const = 0;
  // The first bad value of the controls, or none.
  virtual PageCheck Problem() const = 0;
  // Checks the controls; false after pointing at the first bad value.
  bool Validate() { return Check(Problem()); }
  // Copies the controls into the policy (change-tracked); after a failed Validate a fatal
  // stop.
  virtual void HarvestData() = 0;

  // Fills the controls once (also done by the first showing).
  void EnsureInitialised();
  bool IsInitialised() const { return initialised_; }
  bool IsInitialising() const { return initialising_; }
  bool IsPageChanged() const { return page_changed_; }
  void MarkPageChanged();
  // The control of a resource id, or null.
  QWidget* Control(int id) const;
  template <class T>
  T* Get(int id) const {
    return static_cast<T*>(Control(id));
  }
  // The last bad value pointed at (none after a check that passed).
  const PageCheck& LastProblem() const { return last_problem_; }

 protected:
  virtual void OnInitDialog() = 0;
  // Runs when the end of the initialisation arrives.
  virtual void OnInitialisationEnded() {}
  void showEvent(QShowEvent* event) override;
  // Keeps `control` under `id` and, for buttons, edits, spins and combo boxes, lets its
  // changes mark the page.
  template <class T>
  T* Keep(int id, T* control) {
    controls_.emplace_back(id, control);
    Watch(control);
    return control;
  }
  // Keeps a button whose click stores nothing itself (a sound's Test, a file's Browse: what it
  // brings into another control marks the page there), so that its click marks nothing.
  QAbstractButton* KeepUnwatched(int id, QAbstractButton* button);
  // Shows the problem (balloon on its control, or a message box) and focuses the control;
  // true when there is none.
  bool Check(const PageCheck& problem);
  bool IsWizard() const { return sheet_.IsWizard(); }

  PageSheet& sheet_;

 private:
  void Watch(QWidget* control);

  bool initialised_ = false;
  bool initialising_ = false;
  bool page_changed_ = false;
  PageCheck last_problem_;
  std::vector<std::pair<int, QWidget*>> controls_;
};

// The tabbed sheet of such pages (no Apply): OK off until the first change, which also marks
// the title with " *"; leaving a page, and OK, check it first and keep it in front when it
// refuses; OK then has every page that was opened write its controls; Cancel and closing ask
// before discarding changes.
class CheckedPropertySheet : public vaulder_gui::CResizePropertySheet,
                             public vaulder_gui::RegisteredPropertySheet,
                             public PageSheet {
 public:
  CheckedPropertySheet(const QString& caption, QWidget* parent);

  void SetSheetChanged() override;
  bool IsWizard() const override { return false; }
  bool IsChanged() const { return changed_; }
  QPushButton* OkButton() const;
  // A Help button beside OK and Cancel that runs `open`; before AddPages, which places them.
  void AddHelpButton(std::function<void()> open);

  void accept() override;
  void reject() override;

 protected:
  // Adds the pages, in tab order, and sizes the tab area to `page_size`.
  void AddPages(const std::vector<SheetPage*>& pages, QSize page_size);
  void OnInitDialog() override;

 private:
  void OnTabChanged(int index);
  void Front(int index);

  std::vector<SheetPage*> pages_;
  bool changed_ = false;
  int current_tab_ = 0;
  bool returning_ = false;
};

}  // namespace vaulder_app

#endif  // APP_POLICY_SHEET_PAGE_H
