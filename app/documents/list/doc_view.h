// CDocView: the documents pane of the main window: the search form above the document list,
// on a splitter whose bar the user cannot move. The search row has no height until the
// "Search Documents" filter is selected; the documents area then gives it the form's basic or
// full height. GUI thread only.
#ifndef APP_DOCUMENTS_LIST_DOC_VIEW_H
#define APP_DOCUMENTS_LIST_DOC_VIEW_H

#include "app/documents/list/doc_list_view.h"
#include "app/documents/list/doc_search_view.h"
#include "gui_components/controls/flat_splitter_wnd.h"

namespace vaulder_app {

class CDocView final : public vaulder_gui::CFrozenSplitterWnd {
 public:
  explicit CDocView(QWidget* parent = nullptr);

  // Makes the two panes, gives the form its sizes and initialises both.
  void InitializeView();
  // Links the panes to the area, hides the pane until a session shows it and collapses the
  // search row.
  void Initialize(DocListActions list_actions, DocSearchFormServices form_services);

  CDocListView* List() const { return list_; }
  CDocSearchView* Search() const { return search_; }

  // The search row's height (0 hides the form).
  void SetSearchRowHeight(int height);
  int SearchRowHeight() const;
  // The list is renaming in place or the keyboard focus is in the search form.
  bool IsLabelEditing() const;

  // Tab on the list moves the focus here (the filter tree); Shift makes no difference.
  std::function<void()> focus_filter_tree;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CDocListView* list_ = nullptr;
  CDocSearchView* search_ = nullptr;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LIST_DOC_VIEW_H
