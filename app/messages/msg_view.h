// CMsgView: the messages pane of the main window. A splitter whose bars the user cannot move
// holds the search form (row 0, no height until "Search Messages" is shown) above a splitter
// the user drags: the message list above the preview. The preview is a third splitter: the
// header (From, To, Subject and the attachments button, 53 pixels) above the body. The list's
// share of the list and preview is kept under "Message Type Settings", one ratio while the
// search form is hidden ("Splitter Ratio") and one while it is shown ("Search Splitter
// Ratio"). Other members' names, subjects and bodies are shown as plain text. GUI thread only.
#ifndef APP_MESSAGES_MSG_VIEW_H
#define APP_MESSAGES_MSG_VIEW_H

#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "app/messages/msg_list_view.h"
#include "app/messages/msg_seams.h"
#include "app/messages/msg_search_view.h"
#include "gui_components/controls/flat_splitter_wnd.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace platform {
class ProfileSettings;
}

namespace vaulder_gui {
class CSecureRichEditCtrl;
}

namespace vaulder_app {

class CMsgInterface;

// Where the header's controls go at a width (the Part's size-change rule; a header narrower
// than 200 pixels keeps them where they are).
struct MsgHeaderGeometry {
  QRect button, from_edit, to_label, to_edit, subject_edit;
};
MsgHeaderGeometry LayOutMsgHeader(int width, MsgHeaderGeometry geometry);

// The body's text rectangle across a width: [left, right).
struct MsgBodyRect {
  int left = 0;
  int right = 0;
};
MsgBodyRect MsgBodyFormatRect(int width);

// The ratio as stored: a number from 0 to 1; outside that 0.5; a text that is no number 0.
double ParseMsgSplitterRatio(const std::string& text);

// The preview's header: From, To and Subject (read-only, plain text) and the attachments button.
class CMsgHeaderView final : public QWidget {
 public:
  static constexpr int kHeight = 53;
  explicit CMsgHeaderView(QWidget* parent = nullptr);
  void SetMessage(const MsgPreview& message);
  void Clear();
  uint64_t ShownId() const { return shown_id_; }
  QToolButton* AttachmentsButton() const { return button_; }
  QLineEdit* FromEdit() const { return from_; }
  QLineEdit* ToEdit() const { return to_; }
  QLineEdit* SubjectEdit() const { return subject_; }
  QLabel* ToLabel() const { return to_label_; }
  // Whether the button shows the "held locally" picture.
  bool ShowsHeldLocally() const { return held_locally_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  uint64_t shown_id_ = 0;
  bool held_locally_ = true;
  QToolButton* button_;
  QLineEdit* from_;
  QLabel* to_label_;
  QLineEdit* to_;
  QLineEdit* subject_;
};

// The preview's body: the message's text, read-only, wrapped at the text rectangle.
class CMsgEditView final : public QWidget {
 public:
  explicit CMsgEditView(QWidget* parent = nullptr);
  void SetText(const std::string& text);
  vaulder_gui::CSecureRichEditCtrl* Control() const { return control_; }
  const MsgBodyRect& FormatRect() const { return rect_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void ApplyFormatRect();
  vaulder_gui::CSecureRichEditCtrl* control_;
  MsgBodyRect rect_;
};

class CMsgView final : public vaulder_gui::CFrozenSplitterWnd, public MsgPane {
 public:
  static constexpr char kSettingsSection[] = "Message Type Settings";
  static constexpr int kMinimumRow = 10;

  // `settings` (not owned, may be null: defaults, nothing saved) holds the ratios.
  explicit CMsgView(platform::ProfileSettings* settings, QWidget* parent = nullptr);
  ~CMsgView() override;

  // Makes the panes and gives the search form its sizes.
  void InitializeView();
  // Links the panes to the interface (not null) and hides the search row; null lets go of it.
  void Initialize(CMsgInterface* msg);

  // MsgPane.
  void ShowSearchPane(int32_t show, int32_t advanced) override;
  void ResetViews() override;

  void ShowMessage(const MsgPreview& message);
  // The keyboard focus is in the search form.
  bool IsLabelEditing() const;
  int SearchRowHeight() const;

  CMsgListView* List() const { return list_; }
  CMsgHeaderView* Header() const { return header_; }
  CMsgEditView* Body() const { return body_; }
  CMsgSearchView* Search() const { return search_; }
  vaulder_gui::CFlatSplitterWnd* ListPreview() const { return list_preview_; }
  vaulder_gui::CFrozenSplitterWnd* Preview() const { return preview_; }

  // Tab and Shift+Tab leave the list and the body for the filter tree.
  std::function<void()> focus_filter_tree;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SaveRatio(bool search_shown);
  double ReadRatio(bool search_shown) const;
  void SetListRows(double ratio);

  platform::ProfileSettings* settings_;
  CMsgInterface* msg_ = nullptr;
  CMsgSearchView* search_ = nullptr;
  vaulder_gui::CFlatSplitterWnd* list_preview_ = nullptr;
  CMsgListView* list_ = nullptr;
  vaulder_gui::CFrozenSplitterWnd* preview_ = nullptr;
  CMsgHeaderView* header_ = nullptr;
  CMsgEditView* body_ = nullptr;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MSG_VIEW_H
