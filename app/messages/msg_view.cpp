/*
 * Builds the messages pane from nested splitters and keeps its row heights in step with the search
 * form. InitializeView makes the widgets and must run first; Initialize then links them to a
 * CMsgInterface, or lets go of it on null. A selected message travels from the list through
 * on_preview to ShowMessage, which fills header and body. The search row changes through
 * ShowSearchPane, which stores the list's share for the old state and applies the one stored for
 * the new state. The header and body layout rules are free functions on plain numbers, used by the
 * resize handlers.
 */
#include "app/messages/msg_view.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/messages/msg_interface.h"
#include "engine/base/fatal_error.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/utilities/message_box.h"
#include "platform/profile_settings.h"

namespace vaulder_app {

namespace {

constexpr char kRatioEntry[] = "Splitter Ratio";
constexpr char kSearchRatioEntry[] = "Search Splitter Ratio";

QLabel* BoldLabel(const char* text, QWidget* parent, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont font = label->font();
  font.setWeight(QFont::Bold);
  label->setFont(font);
  label->setGeometry(x, y, 56, 20);
  return label;
}

QLineEdit* ReadOnlyEdit(QWidget* parent, int x, int y, int w) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  edit->setGeometry(x, y, w, 20);
  return edit;
}

}  // namespace

// The order counts, as each step uses edges set before it: button, subject, From (a third of the
// subject), To label, To edit. At width 372 with a 32 pixel button, the button starts at 335, the
// subject is 335 - 62 - 10 = 263 wide, From 87, the To label starts at 159 and the To edit runs
// from 194 to 325.
MsgHeaderGeometry LayOutMsgHeader(int width, MsgHeaderGeometry g) {
  if (width < 200) return g;
  g.button.moveLeft(width - 5 - g.button.width());
  g.subject_edit.setWidth(g.button.left() - g.subject_edit.left() - 10);
  g.from_edit.setWidth(g.subject_edit.width() / 3);
  g.to_label.moveLeft(g.from_edit.left() + g.from_edit.width() + 10);
  g.to_edit.moveLeft(g.to_label.left() + g.to_label.width() + 5);
  g.to_edit.setWidth(g.button.left() - 10 - g.to_edit.left());
  return g;
}

// From 600 pixels up the text area stays 10 to 600. Below that 10 pixels go on the right, and on
// the left too if the right edge is still above 20: width 31 gives 10 to 21, width 30 gives 0 to
// 20. At 20 or less the full width is used.
MsgBodyRect MsgBodyFormatRect(int width) {
  MsgBodyRect rect{0, width};
  if (width >= 600) return MsgBodyRect{10, 600};
  if (width > 20) {
    rect.right = width - 10;
    if (rect.right > 20) rect.left = 10;
  }
  return rect;
}

double ParseMsgSplitterRatio(const std::string& text) {
  // strtod reads the leading number and ignores what follows, so "0.3x" gives 0.3. Both ends of
  // the range, 0 and 1, are accepted.
  const double ratio = std::strtod(text.c_str(), nullptr);
  return ratio < 0.0 || ratio > 1.0 ? 0.5 : ratio;
}

// ---- Header ------------------------------------------------------------------------------------

CMsgHeaderView::CMsgHeaderView(QWidget* parent) : QWidget(parent) {
  // The widget is still hidden here, so Qt holds the resize event back until it is shown;
  // resizeEvent uses the controls created below.
  resize(372, kHeight);
  BoldLabel("From:", this, 2, 4);
  from_ = ReadOnlyEdit(this, 62, 4, 100);
  to_label_ = BoldLabel("To:", this, 170, 4);
  to_label_->setFixedWidth(30);
  to_ = ReadOnlyEdit(this, 205, 4, 120);
  BoldLabel("Subject:", this, 2, 28);
  subject_ = ReadOnlyEdit(this, 62, 28, 263);
  button_ = new QToolButton(this);
  button_->setGeometry(335, 12, 32, 28);
  button_->setIconSize(QSize(20, 20));
  button_->setToolTip("Attachments");
  button_->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  button_->hide();
  QObject::connect(button_, &QToolButton::clicked, this, [this] {
    // Id 0 means no message is shown, so a click has nothing to act on.
    if (shown_id_ == 0) return;
    vaulder_gui::MessageBoxes().Show(this, "Vaulder", "CMsgInterface::ShowAttachments - Not yet.",
                                     QMessageBox::Information, QMessageBox::Ok);
  });
}

void CMsgHeaderView::SetMessage(const MsgPreview& message) {
  shown_id_ = message.id;
  held_locally_ = message.held_locally;
  button_->setIcon(
      style()->standardIcon(message.held_locally ? QStyle::SP_FileIcon : QStyle::SP_FileLinkIcon));
  button_->setVisible(message.attachments);
  from_->setText(QString::fromStdString(message.sender));
  to_->setText(QString::fromStdString(message.recipients));
  subject_->setText(QString::fromStdString(message.subject));
  // setText leaves the cursor at the end, which would scroll a long text to its tail; position 0
  // shows its beginning.
  for (QLineEdit* edit : {from_, to_, subject_}) edit->setCursorPosition(0);
}

void CMsgHeaderView::Clear() {
  shown_id_ = 0;
  button_->hide();
  from_->clear();
  to_->clear();
  subject_->clear();
}

void CMsgHeaderView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The current geometries go in because the layout changes just the horizontal positions and
  // widths; tops, heights and the button's size carry over.
  MsgHeaderGeometry g{button_->geometry(), from_->geometry(), to_label_->geometry(),
                      to_->geometry(), subject_->geometry()};
  g = LayOutMsgHeader(width(), g);
  button_->setGeometry(g.button);
  from_->setGeometry(g.from_edit);
  to_label_->setGeometry(g.to_label);
  to_->setGeometry(g.to_edit);
  subject_->setGeometry(g.subject_edit);
}

// ---- Body --------------------------------------------------------------------------------------

CMsgEditView::CMsgEditView(QWidget* parent)
    : QWidget(parent), control_(new vaulder_gui::CSecureRichEditCtrl(this)) {
  control_->setReadOnly(true);
  control_->setAcceptRichText(false);
  control_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  control_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With no document margin, the root frame's left margin set in ApplyFormatRect is the whole
  // inset of the text.
  control_->document()->setDocumentMargin(0);
  setFocusProxy(control_);
}

void CMsgEditView::SetText(const std::string& text) {
  control_->clear();
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  font.setBold(false);
  control_->document()->setDefaultFont(font);
  control_->setPlainText(QString::fromStdString(text));
  // Replacing the text gives the document a new root frame, which loses the left margin, so the
  // rectangle is applied again.
  ApplyFormatRect();
}

void CMsgEditView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  control_->setGeometry(rect());
  ApplyFormatRect();
}

void CMsgEditView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  control_->setFocus(event->reason());
}

void CMsgEditView::ApplyFormatRect() {
  // The frame is drawn inside the control's width, so both sides of it are taken off before the
  // rectangle is worked out.
  const int client = std::max(0, control_->width() - 2 * control_->frameWidth());
  rect_ = MsgBodyFormatRect(client);
  QTextFrameFormat format = control_->document()->rootFrame()->frameFormat();
  format.setLeftMargin(rect_.left);
  control_->document()->rootFrame()->setFrameFormat(format);
  // An empty rectangle, or one that ends at the client edge (client widths 20 or 600, for
  // example), needs no fixed wrap width. A client width of 900 wraps at 600 instead.
  if (rect_.right - rect_.left <= 0 || rect_.right == client) {
    control_->setLineWrapMode(QTextEdit::WidgetWidth);
    return;
  }
  // The wrap width covers the left margin too: the text runs from `left` to `right`.
  control_->setLineWrapMode(QTextEdit::FixedPixelWidth);
  control_->setLineWrapColumnOrWidth(rect_.right);
}

// ---- The pane ----------------------------------------------------------------------------------

CMsgView::CMsgView(platform::ProfileSettings* settings, QWidget* parent)
    : CFrozenSplitterWnd(Qt::Vertical, parent), settings_(settings) {
  setChildrenCollapsible(true);
}

CMsgView::~CMsgView() {
  // Initialize(nullptr) saves the ratio and clears msg_, so a pane already unlinked does not save
  // a second time here.
  if (msg_ != nullptr) SaveRatio(SearchRowHeight() > 0);
}

void CMsgView::InitializeView() {
  if (search_ != nullptr) return;
  search_ = new CMsgSearchView(this);
  list_preview_ = new vaulder_gui::CFlatSplitterWnd(Qt::Vertical, this);
  addWidget(search_);
  addWidget(list_preview_);
  list_ = new CMsgListView(list_preview_);
  preview_ = new vaulder_gui::CFrozenSplitterWnd(Qt::Vertical, list_preview_);
  list_preview_->addWidget(list_);
  list_preview_->addWidget(preview_);
  list_preview_->setChildrenCollapsible(false);
  header_ = new CMsgHeaderView(preview_);
  body_ = new CMsgEditView(preview_);
  preview_->addWidget(header_);
  preview_->addWidget(body_);
  preview_->setChildrenCollapsible(true);
  // The code below and ShowSearchPane address rows by index, so the form must be row 0 and the
  // list with the preview row 1.
  if (widget(0) != search_ || widget(1) != list_preview_ || preview_->widget(1) != body_) {
    VAULDER_FATAL("CMsgView::InitializeView");
  }
  search_->SetSizes(CMsgSearchView::kFormHeight, CMsgSearchView::kBasicRatio);
  search_->Initialize();
  // Extra height goes to the list and preview; the search row keeps its own. The same holds for
  // the header above the body.
  setStretchFactor(0, 0);
  setStretchFactor(1, 1);
  preview_->setStretchFactor(0, 0);
  preview_->setStretchFactor(1, 1);
  list_->on_preview = [this](const MsgPreview& message) { ShowMessage(message); };
  list_->List()->installEventFilter(this);
  body_->Control()->installEventFilter(this);
}

void CMsgView::Initialize(CMsgInterface* msg) {
  if (search_ == nullptr) VAULDER_FATAL("CMsgView::Initialize");
  if (msg == nullptr) {
    // The share is saved while the search row still shows which of the two entries it belongs to.
    if (msg_ != nullptr) SaveRatio(SearchRowHeight() > 0);
    msg_ = nullptr;
    list_->Initialize(nullptr);
    search_->Link(MsgSearchFormServices{});
    return;
  }
  msg_ = msg;
  list_->Initialize(msg);
  MsgSearchFormServices services;
  services.user_names = [msg] { return msg->GetAllUserNames(); };
  services.current_user = [msg] { return msg->GetUserName(); };
  services.search = [this, msg](const MsgSearchCriteria& criteria) {
    msg->SearchClick(criteria, window());
  };
  services.clear_results = [msg] { msg->ClearSearchResults(); };
  services.toggle_advanced = [this] { ShowSearchPane(1, 3); };
  search_->Link(std::move(services));
  // The row starts hidden: the share the form's first layout gave the list is no one's ratio.
  search_->setVisible(false);
  setSizes({0, std::max(height(), 1)});
  // The stored share must be applied before ShowSearchPane below, which first saves the current
  // share. Otherwise the share from the first layout would overwrite the stored one.
  SetListRows(ReadRatio(false));
  const int preview_height = std::max(preview_->height(), 1);
  preview_->setSizes(
      {CMsgHeaderView::kHeight, std::max(preview_height - CMsgHeaderView::kHeight, kMinimumRow)});
  ShowSearchPane(0, 0);
}

double CMsgView::ReadRatio(bool search_shown) const {
  const std::optional<std::string> text =
      settings_ != nullptr ? settings_->GetProfileString(
                                 kSettingsSection, search_shown ? kSearchRatioEntry : kRatioEntry)
                           : std::nullopt;
  // Without settings or without a stored entry the list gets half.
  return ParseMsgSplitterRatio(text.value_or("0.5"));
}

void CMsgView::SaveRatio(bool search_shown) {
  const int height = list_preview_->height();
  // No height yet: there is no share to keep.
  if (settings_ == nullptr || height <= 0 || !list_preview_->isVisible()) return;
  // Four decimals are kept: a list of 210 pixels in a height of 700 is stored as "0.3000". The
  // clamp keeps the value in the range ParseMsgSplitterRatio accepts.
  char text[32];
  std::snprintf(
      text, sizeof text, "%.4f",
      std::clamp(static_cast<double>(list_preview_->sizes().value(0)) / height, 0.0, 1.0));
  (void)settings_->WriteProfileString(kSettingsSection,
                                      search_shown ? kSearchRatioEntry : kRatioEntry, text);
}

void CMsgView::SetListRows(double ratio) {
  const int height = std::max(list_preview_->height(), 1);
  // At height 400 a ratio of 0.25 gives 100 and 300. A ratio of 0 gives 10 and 400; the splitter
  // then fits the sizes to its real height, so the sum need not match.
  list_preview_->setSizes({std::max(static_cast<int>(height * ratio), kMinimumRow),
                           std::max(static_cast<int>(height * (1.0 - ratio)), kMinimumRow)});
}

int CMsgView::SearchRowHeight() const {
  return search_ != nullptr && search_->isVisibleTo(this) ? sizes().value(0) : 0;
}

// For `show`, 0 hides the row, 2 keeps it, 3 flips it and other values show it. For `advanced`, 1
// is on, 2 keeps, 3 flips and other values are off. With the row hidden, (3, 1) shows it at full
// height; a following (1, 3) drops it to the basic height.
void CMsgView::ShowSearchPane(int32_t show, int32_t advanced) {
  const bool visible = SearchRowHeight() > 0;
  bool shown = show != 0;
  if (show == 2) {
    if (advanced == 2) return;
    shown = visible;
  } else if (show == 3) {
    shown = !visible;
  }
  const bool now_advanced = search_->IsAdvancedShown();
  const bool advanced_shown =
      advanced == 2 ? now_advanced : (advanced == 3 ? !now_advanced : advanced == 1);
  // Saved under the old state before anything moves, then read for the new one. If the state stays
  // the same, as when toggling the advanced part, this reads back the share just written, so the
  // list keeps its proportion.
  SaveRatio(visible);
  const double ratio = ReadRatio(shown);
  search_->GetSizes();
  const int row = !shown ? 0 : (advanced_shown ? search_->FullHeight() : search_->BasicHeight());
  search_->setMinimumHeight(0);
  search_->setVisible(row > 0);
  // In a pane shorter than the form the second row still gets 1 pixel, since a size of 0 would
  // collapse it: height 100 and row 240 give {240, 1}.
  const int total = std::max(height(), row + 1);
  setSizes({row, std::max(0, total - row)});
  if (row > 0) search_->resize(search_->width(), row);
  search_->ShowAdvanced(advanced_shown);
  // Comes last because it divides the height left to the list and preview after the search row has
  // taken its own.
  SetListRows(ratio);
}

void CMsgView::ResetViews() {
  list_->Clear();
  list_->ClearPreview();
  header_->Clear();
  body_->SetText("");
  search_->ResetForm();
}

void CMsgView::ShowMessage(const MsgPreview& message) {
  // Id 0 stands for no selected message and empties the preview.
  if (message.id == 0) {
    header_->Clear();
    body_->SetText("");
    return;
  }
  header_->SetMessage(message);
  body_->SetText(message.body);
}

bool CMsgView::IsLabelEditing() const { return search_ != nullptr && search_->IsEditing(); }

bool CMsgView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || list_ == nullptr) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
  // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; both count as going
  // back.
  const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
  if (watched == list_->List()) {
    if (back) {
      if (focus_filter_tree) focus_filter_tree();
    } else {
      body_->Control()->setFocus(Qt::TabFocusReason);
    }
    // Returning true swallows the key, so the list does not handle Tab itself. This holds even
    // when focus_filter_tree is not set; the focus then stays put.
    return true;
  }
  if (watched == body_->Control()) {
    if (back) {
      list_->List()->setFocus(Qt::BacktabFocusReason);
    } else if (focus_filter_tree) {
      focus_filter_tree();
    }
    return true;
  }
  return false;
}

}  // namespace vaulder_app
