/*
 * Stacks the search form over the document list and controls the height of the form's row.
 * InitializeView makes both panes and must run before Initialize, which links them and starts with
 * the row collapsed; a second InitializeView returns at once. Tab in the list is caught by an
 * event filter on the list control and passed to a callback.
 */
#include "app/documents/list/doc_view.h"

#include <QEvent>
#include <QKeyEvent>

#include "engine/base/fatal_error.h"
#include "gui_components/list/cipher_list_ctrl.h"

namespace vaulder_app {

CDocView::CDocView(QWidget* parent) : vaulder_gui::CFrozenSplitterWnd(Qt::Vertical, parent) {
  setChildrenCollapsible(true);
}

void CDocView::InitializeView() {
  if (search_ != nullptr) return;
  search_ = new CDocSearchView(this);
  list_ = new CDocListView(this);
  addWidget(search_);
  addWidget(list_);
  if (widget(0) != search_ || widget(1) != list_) VAULDER_FATAL("CDocView::InitializeView");
  search_->SetSizes(CDocSearchView::kFormHeight, CDocSearchView::kBasicRatio);
  search_->Initialize();
  setStretchFactor(0, 0);
  setStretchFactor(1, 1);
}

void CDocView::Initialize(DocListActions list_actions, DocSearchFormServices form_services) {
  if (search_ == nullptr) VAULDER_FATAL("CDocView::Initialize");
  list_->Initialize(std::move(list_actions));
  search_->Link(std::move(form_services));
  search_->GetSizes();
  list_->List()->installEventFilter(this);
  SetSearchRowHeight(0);
  search_->ShowAdvanced(false);
}

void CDocView::SetSearchRowHeight(int height) {
  // At least one pixel is left for the list, even in a pane shorter than the row: height 120 in a
  // pane of 100 gives total 121 and sizes {120, 1}, in a pane of 600 {120, 480}.
  const int total = std::max(height + 1, this->height());
  search_->setMinimumHeight(0);
  search_->setVisible(height > 0);
  setSizes({height, std::max(0, total - height)});
  if (height > 0) search_->resize(search_->width(), height);
}

// isVisible is also false while a parent is hidden, so the row then reads as 0 whatever height was
// set.
int CDocView::SearchRowHeight() const { return search_->isVisible() ? sizes().value(0) : 0; }

bool CDocView::IsLabelEditing() const {
  return (list_ != nullptr && list_->IsLabelEditing()) ||
         (search_ != nullptr && search_->IsEditing());
}

bool CDocView::eventFilter(QObject* watched, QEvent* event) {
  if (list_ != nullptr && watched == list_->List() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // With no callback set, the key goes on to the list; Backtab is what Qt reports for Shift+Tab.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && focus_filter_tree) {
      focus_filter_tree();
      return true;
    }
  }
  return false;
}

}  // namespace vaulder_app
