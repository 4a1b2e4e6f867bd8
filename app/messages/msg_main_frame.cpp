/*
 * Runs the window in which a user writes a message or reads a received one; compose_, fixed at
 * construction, selects between the two. MyLoadFrame has to run first, since it builds the widgets
 * the other methods use, and ShowFrame then puts the window on screen. Menu, toolbar and keys lead
 * to Send, TryClose, EditCommand and ReplyOrForward. Edits to a draft refresh a snapshot of it,
 * while Send copies the checked fields into info_ and hands the compose id to the message
 * interface. The flags locked_, sending_ and closing_ decide what is allowed at a given moment.
 */
#include "app/messages/msg_main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/messages/message_texts.h"
#include "app/messages/msg_interface.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/resize/window_placement.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/secure_edit/no_key_log_edit.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/help_request.h"
#include "platform/profile_settings.h"

namespace vaulder_app {
namespace {

// Profile section names under which SaveLayout writes and LoadLayout and ShowFrame read. Changing
// one orphans the layout or window size that users have already stored.
constexpr char kSection[] = "Message Type Settings";
constexpr char kBarsSection[] = "Message Type Settings/Control Bars";
constexpr char kCaption[] = "Vaulder - Message";

// Command numbers travel as QAction data and as OnCommand arguments. Zero has to stay unused: the
// menu code takes it for "no command" on separators, and HandleKey for "no shortcut matched".
enum Command : int {
  kSendMessage = 32783,
  kClose = 32840,
  kReplyToSender = 32836,
  kReplyToAll = 32837,
  kForwardMessage = 32838,
  kUndo = 57643,
  kCut = 57635,
  kCopy = 57634,
  kPaste = 57637,
  kSelectAll = 57642,
  kToggleToolbar = 59392,
  kHelp = 57670,
};

// Both conversions go through UTF-8, so a std::string's byte count can differ from the QString's
// length. Positions in a field must therefore be measured on the QString.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

QIcon WarningIcon() { return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning); }

// The trust images: six 16x16 discs (0 fully trusted ... 4 untrusted or unknown).
QPixmap TrustPixmap(int image) {
  static const QColor colours[6] = {QColor(0, 150, 0),    QColor(90, 170, 60),
                                    QColor(160, 190, 40), QColor(230, 170, 0),
                                    QColor(200, 30, 30),  QColor(128, 128, 128)};
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  // The clamp keeps an out-of-range image number inside the table: 9 draws entry 5 and -1 draws
  // entry 0.
  painter.setBrush(colours[std::clamp(image, 0, 5)]);
  // The half-pixel inset keeps the one-pixel outline inside the pixmap: the stroke runs from 1.5 -
  // 0.5 = 1 to 14.5 + 0.5 = 15 of the 16 pixels.
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  return pixmap;
}

// The picture the lockout shows centred on black.
class MsgLockoutView final : public QWidget {
 public:
  // No automatic background is needed, because paintEvent covers the whole rectangle with black
  // itself.
  explicit MsgLockoutView(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QSize picture(225, 95);
    // Centres the picture: in a window 540 wide the left edge is (540 - 225) / 2 = 157. In a
    // window smaller than the picture the offset would turn negative, so it stops at 0 and the top
    // left corner stays in view.
    const QPoint at(std::max(0, (width() - picture.width()) / 2),
                    std::max(0, (height() - picture.height()) / 2));
    const QRect box(at, picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    painter.setBrush(QColor(30, 30, 30));
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
    // A padlock.
    const QRect body(box.left() + 20, box.top() + 40, 36, 30);
    painter.setPen(QPen(QColor(200, 200, 200), 4));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
    // ellipse, the shackle. The body is painted afterwards and covers the ends where they meet.
    painter.drawArc(QRect(body.left() + 6, body.top() - 20, 24, 36), 0, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 170, 40));
    painter.drawRoundedRect(body, 4, 4);
    painter.setPen(QColor(230, 230, 230));
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(11);
    painter.setFont(font);
    painter.drawText(QRect(box.left() + 66, box.top(), box.width() - 72, box.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Vaulder\nSession Locked"));
  }
};

}  // namespace

// The recipients field: completion of user names as the user types at its end.
class CRecipientEdit final : public QLineEdit {
 public:
  CRecipientEdit(CMsgMainFrame& frame, QWidget* parent) : QLineEdit(parent), frame_(frame) {}
  bool IsCompleting() const { return completing_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CMsgMainFrame& frame_;
  // True after a keystroke that appended a suggested, selected remainder to the text. It tells the
  // next keystroke that a separator should accept the suggestion instead of overwriting it.
  bool completing_ = false;
};

// The subject and the body hand the window's keys to it before their own handling (their
// keys come from the keystroke shield, past every event filter).
class MsgSubjectEdit final : public vaulder_gui::CNoKeyLogEdit {
 public:
  MsgSubjectEdit(CMsgMainFrame& frame, QWidget* parent) : CNoKeyLogEdit(parent), frame_(frame) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CMsgMainFrame& frame_;
};

class MsgBodyEdit final : public vaulder_gui::CSecureRichEditCtrl {
 public:
  MsgBodyEdit(CMsgMainFrame& frame, QWidget* parent) : CSecureRichEditCtrl(parent), frame_(frame) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CMsgMainFrame& frame_;
};

// Gives CMsgMainFrame's key rules to the field classes.
class MsgFrameKeys {
 public:
  static bool Handle(CMsgMainFrame& frame, QKeyEvent* event) { return frame.HandleKey(event); }
};

void CRecipientEdit::keyPressEvent(QKeyEvent* event) {
  // The frame sees the key first. If it consumes it, as with Escape or Ctrl+Enter, the field must
  // not handle the same event again.
  if (MsgFrameKeys::Handle(frame_, event)) return;
  CMsgInterface* msg = frame_.Info().msg_interface;
  // Without a message interface there are no options to ask, so completion counts as switched on;
  // it still needs the user list tested below.
  const bool complete = msg == nullptr || msg->Central().GetUserOptions().RecipientAutoComplete;
  const QString typed = event->text();
  if (!complete || frame_.Info().users == nullptr) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // The suggested remainder is selected, so a typed separator would replace it. Moving to the end
  // without selecting first keeps it: with "al" typed and "ice" suggested, a comma gives "alice,".
  if (completing_ && (typed == QLatin1String(",") || typed == QLatin1String(";"))) {
    end(false);
  }
  QLineEdit::keyPressEvent(event);
  // After the key has been applied, completion makes sense only with the cursor at the very end
  // and nothing selected; inserting in the middle of the list leaves the text as typed.
  if (cursorPosition() != text().size() || hasSelectedText()) return;
  // Backspace on a suggestion removes the selected remainder. Completing again here would put it
  // straight back, and the user could not get rid of it.
  if (event->key() == Qt::Key_Backspace) return;
  const std::optional<std::string> rest = RecipientCompletion(
      S(text()), *frame_.Info().users, msg != nullptr ? msg->Central().GetKeyExpiryMonths() : -1);
  if (rest && !rest->empty()) {
    // The old length is where the suggestion begins. With "al" typed and "ice" returned, the text
    // becomes "alice" with the three characters from position 2 selected, so typing "i" replaces
    // them, leaves "ali" and the completion runs again.
    const int at = text().size();
    const QString added = Q(*rest);
    setText(text() + added);
    setSelection(at, added.size());
    completing_ = true;
  } else {
    completing_ = false;
  }
}

void MsgSubjectEdit::keyPressEvent(QKeyEvent* event) {
  if (MsgFrameKeys::Handle(frame_, event)) return;
  CNoKeyLogEdit::keyPressEvent(event);
}

void MsgBodyEdit::keyPressEvent(QKeyEvent* event) {
  if (MsgFrameKeys::Handle(frame_, event)) return;
  CSecureRichEditCtrl::keyPressEvent(event);
}

// ---- MsgFrameInfo ------------------------------------------------------------------------------

MsgFrameInfo::MsgFrameInfo() = default;
// Defined here, where the headers for share groups and key signatures are included, so that the
// owned objects are destroyed with their full types known.
MsgFrameInfo::~MsgFrameInfo() = default;

// ---- Creation ----------------------------------------------------------------------------------

int CMsgMainFrame::TrustImage(int32_t level) {
  // Maps a trust level to an entry of TrustPixmap's colour table: 3 gives the green disc 0, 2 the
  // amber disc 3, and other values, including 0 and 1, the red disc 4. ShowTrust's text is what
  // tells unknown from untrusted.
  switch (level) {
    case 3:
      return 0;
    case 2:
      return 3;
    default:
      return 4;
  }
}

// Takes ownership of info, which must not be null. The kind is read through info_ because the
// parameter has already been moved from, so info_ has to be declared before compose_ in the class.
CMsgMainFrame::CMsgMainFrame(std::unique_ptr<MsgFrameInfo> info,
                             platform::ProfileSettings* settings)
    : info_(std::move(info)),
      settings_(settings),
      snapshot_(std::make_shared<ComposeSnapshot>()),
      compose_(info_->kind != MsgFrameInfo::kView) {
  // Closing is done by CloseFrame, which deletes the window through deleteLater; Qt must not
  // delete it on its own as well.
  setAttribute(Qt::WA_DeleteOnClose, false);
  if (!compose_) snapshot_->SetViewWindow();
}

CMsgMainFrame::~CMsgMainFrame() = default;

QLineEdit* CMsgMainFrame::RecipientsField() const { return recipients_; }

// Builds the widgets, then fills them from info_. The order matters: BuildMenus reuses actions
// made by BuildToolBar, LoadLayout needs the bars to exist, and the change signals are connected
// after the fields have their first contents.
bool CMsgMainFrame::MyLoadFrame() {
  setObjectName(compose_ ? QStringLiteral("MessageComposeFrame")
                         : QStringLiteral("MessageViewFrame"));
  setWindowIcon(QApplication::windowIcon());
  auto* body_view = new QWidget(this);
  body_view_ = body_view;
  auto* layout = new QVBoxLayout(body_view);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* body = new MsgBodyEdit(*this, body_view);
  body_ = body;
  body_->setObjectName(QStringLiteral("MessageBody"));
  // Keeps formatting out of pasted text; the body is read back as plain text when it is sent or
  // put into the snapshot.
  body_->setAcceptRichText(false);
  body_->SetTextLimit(kBodyLimit);
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  fixed.setBold(false);
  body_->setFont(fixed);
  layout->addWidget(body_);
  setCentralWidget(body_view);

  BuildToolBar();
  // The compose or view fields sit in a toolbar of their own. Its object name is the key under
  // which Qt saves and restores the bar's state, so renaming it loses the stored layout.
  auto* bar_holder = new QToolBar(QStringLiteral("Message Bar"), this);
  bar_holder->setObjectName(QStringLiteral("MessageDialogBar"));
  bar_holder->setMovable(false);
  bar_holder->setFloatable(false);
  bar_ = new QWidget(bar_holder);
  if (compose_) {
    BuildComposeBar(bar_);
  } else {
    BuildViewBar(bar_);
  }
  bar_holder->addWidget(bar_);
  // The break puts the field bar on a row below the command toolbar instead of beside it.
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, bar_holder);
  BuildMenus();
  LoadLayout();
  // A child of the frame itself and in no layout, so that it can cover everything. SetLocked and
  // resizeEvent have to give it its size.
  lockout_ = new MsgLockoutView(this);
  lockout_->hide();

  // Cuts the initial text to the same limit the field was given for typing.
  const QString body_text = Q(info_->body).left(kBodyLimit);
  body_->setPlainText(body_text);
  if (compose_) {
    setAcceptDrops(true);
    std::string to;
    for (const std::string& name : info_->recipients) to += (to.empty() ? "" : "; ") + name;
    recipients_->setText(Q(to));
    receipt_->setChecked(info_->read_receipt);
    subject_->SetText(Q(info_->subject));
    CMsgInterface* msg = info_->msg_interface;
    const bool spell = msg != nullptr && msg->Central().GetUserOptions().MessageSpellCheck;
    // Checking needs the user's option and a spell checker object; if either is absent it stays
    // off.
    body_->EnableSpellCheck(spell && info_->spell_checker != nullptr, info_->spell_checker);
    UpdateTitle();
    UpdateTrustLevel();
    UpdateSnapshot();
    // Connected after the fields were filled, so loading does not run these handlers once per
    // field; the explicit calls above set the starting state. Only recipient changes can alter the
    // trust level, so the other fields refresh just the snapshot.
    connect(recipients_, &QLineEdit::textChanged, this, [this] {
      UpdateTrustLevel();
      UpdateSnapshot();
    });
    connect(subject_, &QPlainTextEdit::textChanged, this, [this] { UpdateSnapshot(); });
    connect(body_, &QTextEdit::textChanged, this, [this] { UpdateSnapshot(); });
    connect(receipt_, &QCheckBox::toggled, this, [this] { UpdateSnapshot(); });
    subject_->installEventFilter(this);
    // Puts the cursor in the first field that still needs input. A draft opened with recipients
    // and a subject, for example, starts in the body.
    if (recipients_->text().isEmpty()) {
      recipients_->setFocus();
    } else if (subject_->toPlainText().isEmpty()) {
      subject_->setFocus();
    } else {
      body_->setFocus();
    }
  } else {
    // The indexes follow the label order in BuildViewBar: To, From, Date, Subject. Reordering the
    // labels there means reordering these lines too.
    view_fields_[0]->setText(Q(to_text()));
    view_fields_[1]->setText(Q(info_->sender));
    view_fields_[2]->setText(Q(vaulder_gui::LongDateTimeString(info_->sent_time)));
    view_fields_[3]->setText(Q(info_->subject));
    body_->setReadOnly(true);
    UpdateTitle();
  }
  // Default size; ShowFrame replaces it when a usable size was stored.
  resize(540, 500);
  return true;
}

std::string CMsgMainFrame::to_text() const {
  std::string to;
  for (const std::string& name : info_->recipients) to += (to.empty() ? "" : "; ") + name;
  return to;
}

// Creates a command action and records it in actions_, which is what makes it findable by
// CommandAction. The id is kept twice: as action data for lookup and enabling, and captured by
// value for the click.
QAction* CMsgMainFrame::MakeAction(int id, const QString& text, QStyle::StandardPixmap icon) {
  auto* action = new QAction(QApplication::style()->standardIcon(icon), text, this);
  action->setData(id);
  connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  actions_.push_back(action);
  return action;
}

// Finds just the actions made by MakeAction; those created by the menu helper in BuildMenus are
// not in the list. Returns null for an unknown id, and BuildMenus uses the result unchecked, so
// the toolbar has to be built first.
QAction* CMsgMainFrame::CommandAction(int id) const {
  for (QAction* action : actions_) {
    if (action->data().toInt() == id) return action;
  }
  return nullptr;
}

void CMsgMainFrame::BuildToolBar() {
  toolbar_ = new QToolBar(QStringLiteral("Toolbar"), this);
  toolbar_->setObjectName(QStringLiteral("MessageToolBar"));
  toolbar_->setIconSize(QSize(32, 32));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolbar_->setMovable(false);
  if (compose_) {
    QAction* send = MakeAction(kSendMessage, QStringLiteral("Send"), QStyle::SP_DialogApplyButton);
    send->setToolTip(QStringLiteral("Send Message"));
    send->setStatusTip(QStringLiteral("Send Message"));
    toolbar_->addAction(send);
  } else {
    QAction* reply = MakeAction(kReplyToSender, QStringLiteral("Reply"), QStyle::SP_ArrowBack);
    reply->setToolTip(QStringLiteral("Reply To Sender"));
    reply->setStatusTip(QStringLiteral("Reply to Sender"));
    QAction* all = MakeAction(kReplyToAll, QStringLiteral("Reply All"), QStyle::SP_BrowserReload);
    all->setToolTip(QStringLiteral("Reply to All"));
    all->setStatusTip(QStringLiteral("Reply to All"));
    QAction* forward =
        MakeAction(kForwardMessage, QStringLiteral("Forward"), QStyle::SP_ArrowForward);
    forward->setToolTip(QStringLiteral("Forward Message"));
    forward->setStatusTip(QStringLiteral("Forward Message"));
    toolbar_->addAction(reply);
    toolbar_->addAction(all);
    toolbar_->addAction(forward);
  }
  toolbar_->addSeparator();
  const struct {
    int id;
    const char* text;
    const char* tip;
    const char* status;
    QStyle::StandardPixmap icon;
  } edits[] = {
      {kCut, "Cut", "Cut", "Cut the selection and put it on the Clipboard",
       QStyle::SP_DialogDiscardButton},
      {kCopy, "Copy", "Copy", "Copy the selection and put it on the Clipboard",
       QStyle::SP_FileIcon},
      {kPaste, "Paste", "Paste", "Insert Clipboard contents", QStyle::SP_DialogOpenButton},
      {kUndo, "Undo", "Undo", "Undo the last action", QStyle::SP_DialogResetButton},
  };
  for (const auto& edit : edits) {
    QAction* action = MakeAction(edit.id, QString::fromLatin1(edit.text), edit.icon);
    action->setToolTip(QString::fromLatin1(edit.tip));
    action->setStatusTip(QString::fromLatin1(edit.status));
    toolbar_->addAction(action);
  }
  toolbar_->addSeparator();
  QAction* help = MakeAction(kHelp, QStringLiteral("Help"), QStyle::SP_DialogHelpButton);
  help->setStatusTip(QStringLiteral("Help"));
  toolbar_->addAction(help);
  addToolBar(Qt::TopToolBarArea, toolbar_);
}

void CMsgMainFrame::BuildMenus() {
  QMenu* message = menuBar()->addMenu(QStringLiteral("&Message"));
  if (compose_) {
    QAction* send = CommandAction(kSendMessage);
    send->setText(QStringLiteral("&Send Message\tCtrl+Enter"));
    // The toolbar button shares this action with the menu. Its own icon text keeps the mnemonic
    // and the shortcut hint of the menu text off the button.
    send->setIconText(QStringLiteral("Send"));
    message->addAction(send);
  } else {
    CommandAction(kReplyToSender)->setText(QStringLiteral("&Reply to Sender"));
    CommandAction(kReplyToAll)->setText(QStringLiteral("Reply to &All"));
    message->addAction(CommandAction(kReplyToSender));
    message->addAction(CommandAction(kReplyToAll));
    message->addAction(CommandAction(kForwardMessage));
  }
  message->addSeparator();
  message->addAction(
      MakeAction(kClose, QStringLiteral("&Close\tEsc"), QStyle::SP_DialogCloseButton));
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  // Adds a separate menu action for a command, with the id stored for the enabling pass below.
  // What follows the tab in the text is shown as a hint; the keys themselves are handled by
  // HandleKey.
  auto add = [this](QMenu* menu, const char* text, int id) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  };
  add(edit, "&Undo\tCtrl+Z", kUndo);
  edit->addSeparator();
  add(edit, "Cu&t\tCtrl+X", kCut);
  add(edit, "&Copy\tCtrl+C", kCopy);
  add(edit, "&Paste\tCtrl+V", kPaste);
  edit->addSeparator();
  add(edit, "Select A&ll\tCtrl+A", kSelectAll);
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  QAction* toggle = toolbar_->toggleViewAction();
  toggle->setText(QStringLiteral("&Toolbar"));
  toggle->setStatusTip(QStringLiteral("Show or hide the toolbar"));
  view->addAction(toggle);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  add(help, "&Help Topics...", kHelp);
  // Enabled states are worked out when a menu is about to open, since focus, selection and lock
  // state can change at other times without notice. Separators carry no data, read as 0, and are
  // skipped.
  for (QMenu* menu : {message, edit}) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      for (QAction* action : menu->actions()) {
        const int id = action->data().toInt();
        if (id != 0) action->setEnabled(IsCommandEnabled(id));
      }
    });
  }
}

void CMsgMainFrame::BuildComposeBar(QWidget* bar) {
  auto* grid = new QGridLayout(bar);
  grid->setContentsMargins(5, 3, 5, 3);
  auto* to = new QPushButton(QStringLiteral("&To:"), bar);
  to->setObjectName(QStringLiteral("ToButton"));
  recipients_ = new CRecipientEdit(*this, bar);
  recipients_->setObjectName(QStringLiteral("Recipients"));
  auto* subject_label = new QLabel(QStringLiteral("Subject:"), bar);
  subject_ = new MsgSubjectEdit(*this, bar);
  subject_->setObjectName(QStringLiteral("Subject"));
  subject_->SetSingleLine(true);
  receipt_ = new QCheckBox(QStringLiteral("Request read receipt"), bar);
  receipt_->setObjectName(QStringLiteral("ReadReceipt"));
  auto* trust_label = new QLabel(QStringLiteral("Trust Level:"), bar);
  trust_icon_ = new QLabel(bar);
  trust_icon_->setFixedSize(16, 16);
  trust_text_ = new QLabel(QStringLiteral("Indirectly Trusted"), bar);
  trust_text_->setObjectName(QStringLiteral("TrustText"));
  grid->addWidget(to, 0, 0);
  grid->addWidget(recipients_, 0, 1, 1, 4);
  grid->addWidget(subject_label, 1, 0);
  grid->addWidget(subject_, 1, 1, 1, 4);
  grid->addWidget(trust_label, 2, 0);
  grid->addWidget(trust_icon_, 2, 1);
  grid->addWidget(trust_text_, 2, 2);
  // The empty stretching column takes the spare width, which keeps the trust text beside its icon
  // and the receipt box at the right edge.
  grid->setColumnStretch(3, 1);
  grid->addWidget(receipt_, 2, 4, Qt::AlignRight);
  connect(to, &QPushButton::clicked, this, [this] { OnSelectRecipients(); });
}

void CMsgMainFrame::BuildViewBar(QWidget* bar) {
  auto* grid = new QGridLayout(bar);
  grid->setContentsMargins(5, 3, 5, 3);
  const char* labels[4] = {"To:", "From:", "Date:", "Subject:"};
  const char* names[4] = {"ViewTo", "ViewFrom", "ViewDate", "ViewSubject"};
  // Creates the read-only fields in the order whose indexes MyLoadFrame relies on when it fills
  // them.
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), bar), i, 0);
    view_fields_[i] = new QLineEdit(bar);
    view_fields_[i]->setReadOnly(true);
    view_fields_[i]->setObjectName(QString::fromLatin1(names[i]));
    grid->addWidget(view_fields_[i], i, 1);
  }
  grid->setColumnStretch(1, 1);
}

void CMsgMainFrame::LoadLayout() {
  // Window settings are optional: without a settings object nothing is loaded here or stored by
  // SaveLayout.
  if (settings_ == nullptr) return;
  const auto state = settings_->GetProfileBinary(kBarsSection, "State");
  if (state && !state->empty()) {
    // Qt matches the saved state to toolbars by object name, which is why this runs after both
    // bars have been named and added.
    restoreState(
        QByteArray(reinterpret_cast<const char*>(state->data()), static_cast<int>(state->size())));
  }
}

void CMsgMainFrame::SaveLayout() {
  if (settings_ == nullptr) return;
  const QByteArray state = saveState();
  const std::vector<uint8_t> bytes(state.begin(), state.end());
  // A failed write is logged and otherwise ignored, so that a settings problem cannot stop the
  // window from closing.
  if (!settings_->WriteProfileBinary(kBarsSection, "State", bytes)) {
    vaulder::WriteLogLine("CMsgMainFrame::OnDestroy: bar layout not saved");
  }
  // A minimized window has no useful placement to record, so the one stored earlier is left in
  // force.
  if (isMinimized()) return;
  const QRect r = geometry();
  const int show = isMaximized() ? 3 : 1;
  // Five integers of at most 11 characters, four spaces and the terminator need 60 bytes, so 80 is
  // enough.
  char text[80];
  // Order is top, left, bottom, right, show value. QRect's bottom and right are the last pixel
  // inside, hence the + 1: top 100 and height 500 give bottom() 599, stored as 600, so ShowFrame
  // gets 500 back by subtraction.
  std::snprintf(text, sizeof text, "%d %d %d %d %d", r.top(), r.left(), r.bottom() + 1,
                r.right() + 1, show);
  if (!settings_->WriteProfileString(kSection, "Main Window Position", text)) {
    vaulder::WriteLogLine("CMsgMainFrame::OnDestroy: window position not saved");
  }
}

void CMsgMainFrame::ShowFrame() {
  // The stored placement is applied on the first call alone; later calls just show the window, so
  // a size the user has chosen since is kept.
  if (!first_show_pending_) {
    show();
    return;
  }
  first_show_pending_ = false;
  // Reapplies the current lock state to the widgets before they become visible. Since the state
  // does not change here, the title is left alone.
  SetLocked(locked_);
  std::optional<std::string> saved;
  if (settings_ != nullptr) saved = settings_->GetProfileString(kSection, "Main Window Position");
  if (saved && !saved->empty()) {
    // The settings file may hold any numbers: each is read clamped, so that the differences
    // below stay inside 32 bits, and the window is no larger than the work area.
    int32_t values[5] = {0, 0, 0, 0, 5};
    const int read = vaulder_gui::ReadPlacementText(*saved, values);
    // Four numbers are enough for a size; with fewer the text is ignored and the default size
    // stands. A missing fifth becomes 5, which leads to a plain show().
    if (read >= 4) {
      const int32_t show_command = read < 5 ? 5 : values[4];
      if (show_command == 3) {
        showMaximized();
        return;
      }
      const QSize work = screen()->availableGeometry().size();
      // Only the size is restored, not the position. "100 50 600 590 1" gives height 600 - 100 =
      // 500 and width 590 - 50 = 540. The inner max keeps the upper bound at 200 or more, because
      // std::clamp requires the lower bound not to exceed the upper; reversed edges end up as 200.
      const int height = std::clamp(values[2] - values[0], 200, std::max(work.height(), 200));
      const int width = std::clamp(values[3] - values[1], 200, std::max(work.width(), 200));
      resize(width, height);
      if (show_command == 2 || show_command == 6) {
        showMinimized();
      } else {
        show();
      }
      return;
    }
  }
  show();
}

// ---- Content -----------------------------------------------------------------------------------

void CMsgMainFrame::UpdateSnapshot() {
  // Does nothing in a view window, where GetComposeMsgInfo would stop the program, or before the
  // compose bar exists.
  if (!compose_ || recipients_ == nullptr) return;
  ComposeMsgInfo info;
  GetComposeMsgInfo(info);
  snapshot_->Set(info);
}

bool CMsgMainFrame::HasComposeContent() const { return snapshot_->HasComposeContent(); }

void CMsgMainFrame::GetComposeMsgInfo(ComposeMsgInfo& out) {
  // Calling this on a view window is a programming error: the recipient, subject and receipt
  // fields read below are created by BuildComposeBar alone.
  if (!compose_) VAULDER_FATAL_TEXT("CMsgMainFrame::GetComposeMsgInfo", "not a compose frame");
  std::vector<std::string> names = SplitRecipientNames(S(recipients_->text()));
  // Kept as typed even when a name fails the checks: the user corrects it next session.
  out.Fill(info_->kind, info_->original_message_id, receipt_->isChecked(), names,
           S(subject_->toPlainText()), S(body_->toPlainText()), info_->id_chain);
}

QString CMsgMainFrame::TrustLevelText() const {
  return trust_text_ != nullptr ? trust_text_->text() : QString();
}

void CMsgMainFrame::ShowTrust(int32_t level) {
  static const char* texts[] = {"Unknown", "Untrusted", "Indirectly trusted", "Fully trusted"};
  // Levels outside 1 to 3 fall back to "Unknown", which also keeps the index inside the table.
  // Level 2, for example, shows "Indirectly trusted" with the amber disc; level 7 shows "Unknown"
  // with the red one.
  const int32_t index = (level >= 1 && level <= 3) ? level : 0;
  trust_icon_->setPixmap(TrustPixmap(TrustImage(level)));
  trust_text_->setText(QString::fromLatin1(texts[index]));
}

// Splits the field and checks the names in order, stopping at the first that fails. On failure it
// clears names and returns false. An empty field returns true with no names, so callers that need
// a recipient must test for that themselves.
bool CMsgMainFrame::ParseRecipients(std::vector<std::string>& names, bool show_errors) {
  names = SplitRecipientNames(S(recipients_->text()));
  if (names.empty()) return true;
  CMsgInterface* msg = info_->msg_interface;
  const int32_t months = msg != nullptr ? msg->Central().GetKeyExpiryMonths() : -1;
  for (const std::string& name : names) {
    // Without a user list a name counts as unknown and the parse fails. Send relies on this: once
    // it holds a non-empty list of names, info_->users can be dereferenced.
    const RecipientCheck check = info_->users != nullptr
                                     ? CheckRecipient(*info_->users, name, months)
                                     : RecipientCheck::kUnknown;
    if (check == RecipientCheck::kValid) continue;
    // The balloon and the focus change are for actions the user started. UpdateTrustLevel runs on
    // each text change and passes false, so a half-typed name raises no complaint.
    if (show_errors) {
      vaulder_gui::ShowBalloonTip(recipients_, QStringLiteral("Invalid Recipients"),
                                  Q(RecipientCheckText(check, name)), this, WarningIcon());
      recipients_->setFocus();
    }
    names.clear();
    return false;
  }
  return true;
}

void CMsgMainFrame::UpdateTrustLevel() {
  if (!compose_) return;
  std::vector<std::string> names;
  // Reports level 0 as long as the list is empty or holds a name that fails the checks, since a
  // level for just the good names would mislead.
  if (!ParseRecipients(names, false) || names.empty() || info_->users == nullptr) {
    ShowTrust(0);
    return;
  }
  vaulder_object_share_list list;
  for (const std::string& name : names) list.set_manager(name);
  ShowTrust(list.get_trust_level(*info_->users));
}

void CMsgMainFrame::OnSelectRecipients() {
  CMsgInterface* msg = info_->msg_interface;
  if (msg == nullptr) return;
  if (locked_) {
    msg->Dialogs().Warn(this, "You cannot view the share tree while your session is locked.",
                        kCaption);
    return;
  }
  std::vector<std::string> names;
  // The picker opens with the current recipients already in its list, so an invalid name has to be
  // corrected in the field first.
  if (!ParseRecipients(names, true)) return;
  vaulder_object_share_list list;
  for (const std::string& name : names) list.set_manager(name);
  const int answer = msg->Dialogs().ShareListPicker(this, "Message - Recipients",
                                                    "Select the recipients for this message:", list,
                                                    *info_->users, info_->share_groups.get());
  if (answer != 1) return;
  // Keeps the user's style of separator: if the field holds a comma the new list is joined with ",
  // ", otherwise with "; ".
  const std::string separator = recipients_->text().contains(QLatin1Char(',')) ? ", " : "; ";
  std::string text;
  int32_t position = list.get_first_share_position();
  // get_next_share moves position on and a negative value ends the walk. Entries without
  // permissions are not recipients and are left out.
  while (position >= 0) {
    std::string name;
    uint32_t permissions = 0;
    list.get_next_share(&position, &name, &permissions);
    if (permissions == 0) continue;
    text += (text.empty() ? "" : separator) + name;
  }
  recipients_->setText(Q(text));
  UpdateTrustLevel();
}

void CMsgMainFrame::Send() {
  CMsgInterface* msg = info_->msg_interface;
  // Guards against a second send while one is running. sending_ is not set here but by
  // BeginSending.
  if (!compose_ || sending_ || msg == nullptr) return;
  if (locked_) {
    msg->Dialogs().Warn(this, "You cannot send a message while your session is locked.", kCaption);
    return;
  }
  std::vector<std::string> names;
  if (!ParseRecipients(names, true)) return;
  if (names.empty()) {
    vaulder_gui::ShowBalloonTip(recipients_, QStringLiteral("Invalid Recipients"),
                                QStringLiteral("You must specify at least one recipient"), this,
                                WarningIcon());
    recipients_->setFocus();
    return;
  }
  // Stored before the trust check; if the signing dialog is accepted, the list is replaced further
  // down.
  info_->recipients = names;
  vaulder_object_share_list list;
  for (const std::string& name : names) list.set_manager(name);
  // Level 1 is the one ShowTrust labels "Untrusted". Such a message goes on only after the user
  // has completed the key signing dialog.
  if (list.get_trust_level(*info_->users) == 1) {
    // Remembers whether this attempt created the signature list. Signatures kept from an earlier
    // attempt, say one that stopped at an empty subject, survive if the dialog is cancelled this
    // time.
    const bool made_here = info_->key_signatures == nullptr;
    if (made_here) {
      info_->key_signatures =
          std::make_unique<std::vector<std::unique_ptr<vaulder_user_key_signature>>>();
    }
    const int answer =
        msg->Dialogs().KeySigningOnDemand(this, *info_->users, 1, list, *info_->key_signatures);
    // With this answer the method leaves at once and does not touch info_ again; other answers
    // except 1 also drop a signature list that was created above.
    if (answer == -2) return;
    if (answer != 1) {
      if (made_here) info_->key_signatures.reset();
      return;
    }
    // Rebuilds the recipients from the list that was given to the dialog, skipping entries without
    // permissions, so info_ matches the list as it stands after signing.
    info_->recipients.clear();
    int32_t position = list.get_first_share_position();
    while (position >= 0) {
      std::string name;
      uint32_t permissions = 0;
      list.get_next_share(&position, &name, &permissions);
      if (permissions != 0) info_->recipients.push_back(name);
    }
  }
  info_->read_receipt = receipt_->isChecked();
  const QString subject = subject_->toPlainText();
  // An empty subject stops the send after the recipients have been settled; signatures already
  // collected stay in info_ for the next try.
  if (subject.isEmpty()) {
    vaulder_gui::ShowBalloonTip(subject_, QStringLiteral("Invalid Subject"),
                                QStringLiteral("You must enter a subject for the message"), this,
                                WarningIcon());
    subject_->setFocus();
    return;
  }
  info_->subject = S(subject);
  info_->body = S(body_->toPlainText());
  // The interface is given just the compose id, so the message in info_ has to be complete before
  // the call that follows.
  info_->send_requested = true;
  msg->MsgFrameSend(info_->compose_id);
}

void CMsgMainFrame::UpdateTitle() {
  // While sending or locked the window carries a special title, which a change of subject must not
  // overwrite.
  if (sending_ || locked_) return;
  CMsgInterface* msg = info_->msg_interface;
  const std::string user = msg != nullptr ? msg->GetUserName() : std::string();
  const std::string office = msg != nullptr ? msg->GetOfficeName() : std::string();
  // A compose window uses the text now in the field, a view window the subject it was opened with.
  // "Lunch" gives "Lunch - Vaulder Message - user - office"; with no subject the title names the
  // kind of window instead.
  const std::string subject = compose_ ? S(subject_->toPlainText()) : info_->subject;
  std::string title;
  if (!subject.empty()) {
    title = subject + " - Vaulder Message - " + user + " - " + office;
  } else {
    title = (compose_ ? "Vaulder - New Message - " : "Vaulder - View Message - ") + user + " - " +
            office;
  }
  setWindowTitle(Q(title));
}

// ---- Sending, locking, closing -----------------------------------------------------------------

void CMsgMainFrame::BeginSending() {
  // Freezes the fields so that the text on screen cannot drift from what is being sent. TryClose
  // also refuses while the flag is set, and EndSending has to follow to release the window.
  sending_ = true;
  CMsgInterface* msg = info_->msg_interface;
  setWindowTitle(Q("Sending Vaulder Message...  " + (msg ? msg->GetUserName() : "") + " - " +
                   (msg ? msg->GetOfficeName() : "")));
  bar_->setEnabled(false);
  body_->setEnabled(false);
  body_view_->setEnabled(false);
}

void CMsgMainFrame::EndSending() {
  // Cleared before UpdateTitle, which would otherwise return without doing anything.
  sending_ = false;
  info_->send_requested = false;
  // If the session was locked during the send, the fields stay disabled here and SetLocked enables
  // them on unlocking.
  bar_->setEnabled(!locked_);
  body_->setEnabled(!locked_);
  body_view_->setEnabled(!locked_);
  if (locked_) return;
  UpdateTitle();
}

void CMsgMainFrame::SetLocked(bool locked) {
  // Title and toolbar state are saved on a real change alone. A repeated lock would otherwise save
  // the lock title as the one to restore.
  if (locked != locked_) {
    if (locked) {
      saved_title_ = windowTitle();
      // Before the first show Qt reports the toolbar as not visible, which says nothing about the
      // user's choice, so it is then counted as visible.
      toolbar_was_visible_ = toolbar_->isVisible() || first_show_pending_;
      CMsgInterface* msg = info_->msg_interface;
      // The locked title names the user and office but leaves out the subject, which would
      // otherwise stay readable in the title bar.
      setWindowTitle(Q("Vaulder Message - " + (msg ? msg->GetUserName() : "") + " - " +
                       (msg ? msg->GetOfficeName() : "")));
    } else {
      setWindowTitle(saved_title_);
    }
  }
  locked_ = locked;
  lockout_->setGeometry(rect());
  lockout_->setVisible(locked);
  // Raised above its siblings, because it shares the frame's area with the bars and the body
  // instead of replacing them.
  if (locked) lockout_->raise();
  toolbar_->setVisible(!locked && toolbar_was_visible_);
  toolbar_->setEnabled(!locked);
  for (QWidget* widget : {bar_, body_view_, static_cast<QWidget*>(body_)}) {
    widget->setVisible(!locked);
    // Unlocking during a send makes the fields visible again but leaves them disabled until
    // EndSending.
    widget->setEnabled(!locked && !sending_);
  }
  // The bar sits inside a toolbar; hiding just the bar would leave the empty toolbar row on
  // screen.
  if (QWidget* holder = bar_->parentWidget()) holder->setVisible(!locked);
  menuBar()->setEnabled(!locked);
}

// Closes if the state and the user allow it, and returns whether it did. Sending refuses silently,
// a locked session refuses with a warning, and a draft with text asks first.
bool CMsgMainFrame::TryClose() {
  if (sending_) return false;
  CMsgInterface* msg = info_->msg_interface;
  if (locked_) {
    if (msg != nullptr) {
      msg->Dialogs().Warn(this, "This message cannot be closed while the session is locked.",
                          kCaption);
    }
    return false;
  }
  // Recipients alone do not count as content, so a draft with just names in it closes without a
  // question. A view window has nothing to lose and is treated as empty.
  const bool empty =
      !compose_ || (subject_->toPlainText().isEmpty() && body_->toPlainText().isEmpty());
  // Without an interface there is no way to ask, so a draft with content stays open.
  if (!empty && (msg == nullptr ||
                 !msg->Dialogs().AskYesNo(this, "Do you wish to abort this message?", kCaption))) {
    return false;
  }
  CloseFrame();
  return true;
}

void CMsgMainFrame::CloseFrame() {
  // The frame can be asked to close again before deleteLater takes effect; the flag makes the
  // steps below run once.
  if (closing_) return;
  closing_ = true;
  if (CMsgInterface* msg = info_->msg_interface) {
    msg->GetStateObject().GetFrameWnd(info_->compose_id, true);
  }
  // Runs before hide(), because Qt's saved state records toolbar visibility and has to be taken
  // while the window is still in its normal condition.
  SaveLayout();
  hide();
  // Destruction waits until control is back in the event loop, so a method or event handler of
  // this frame that is still on the call stack can finish.
  deleteLater();
}

void CMsgMainFrame::closeEvent(QCloseEvent* event) {
  // Qt's own close is refused in each case. When TryClose succeeds, CloseFrame hides the window
  // and schedules its deletion.
  event->ignore();
  if (closing_) return;
  TryClose();
}

// ---- Commands and keys -------------------------------------------------------------------------

QWidget* CMsgMainFrame::FocusedField() const {
  QWidget* focus = QApplication::focusWidget();
  // Focus may lie in a dialog or another message window; edit commands of this window must not act
  // there.
  if (focus == nullptr || focus->window() != this) return nullptr;
  if (focus == recipients_ || focus == subject_ || focus == body_) return focus;
  for (QLineEdit* field : view_fields_) {
    if (focus == field) return focus;
  }
  return nullptr;
}

// One rule set for menus and OnCommand. A locked window has no enabled commands, help included.
bool CMsgMainFrame::IsCommandEnabled(int command_id) {
  if (locked_) return false;
  CMsgInterface* msg = info_->msg_interface;
  QWidget* focus = FocusedField();
  // Works on whichever field has focus. The three Qt classes are not derived from one another, so
  // at most one cast succeeds, and a null focus fails them all and gives false.
  auto has_selection = [focus] {
    if (auto* line = qobject_cast<QLineEdit*>(focus)) return line->hasSelectedText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
      return plain->textCursor().hasSelection();
    if (auto* rich = qobject_cast<QTextEdit*>(focus)) return rich->textCursor().hasSelection();
    return false;
  };
  switch (command_id) {
    case kClose:
    case kSelectAll:
      return !sending_;
    case kSendMessage:
      return compose_ && !sending_;
    case kReplyToSender:
    case kReplyToAll:
    case kForwardMessage:
      return !compose_ && msg != nullptr && !msg->Central().IsSessionEnding() &&
             msg->Central().GetConnectionState() == 1;
    case kUndo:
      if (!compose_ || sending_ || focus == nullptr) return false;
      if (auto* line = qobject_cast<QLineEdit*>(focus)) return line->isUndoAvailable();
      if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return plain->document()->isUndoAvailable();
      if (auto* rich = qobject_cast<QTextEdit*>(focus)) return rich->document()->isUndoAvailable();
      return false;
    case kCopy:
    // Cut is also enabled in a view window, where EditCommand turns it into a copy.
    case kCut:
      return !sending_ && has_selection();
    case kPaste:
      return compose_ && !sending_ && body_->canPaste();
    case kHelp:
      return true;
    default:
      return false;
  }
}

// Checks compose_ itself, because HandleKey calls it directly without asking IsCommandEnabled.
// Nothing happens if none of this window's fields has focus.
void CMsgMainFrame::EditCommand(int command_id) {
  QWidget* focus = FocusedField();
  if (focus == nullptr) return;
  auto* line = qobject_cast<QLineEdit*>(focus);
  auto* plain = qobject_cast<QPlainTextEdit*>(focus);
  auto* rich = qobject_cast<QTextEdit*>(focus);
  switch (command_id) {
    case kUndo:
      if (!compose_) return;
      if (line) line->undo();
      if (plain) plain->undo();
      if (rich) rich->undo();
      break;
    case kCut:
      if (!compose_) {
        EditCommand(kCopy);  // a view window's Cut copies and changes nothing
        return;
      }
      if (line) line->cut();
      if (plain) plain->cut();
      if (rich) rich->cut();
      break;
    case kCopy:
      if (line) line->copy();
      if (plain) plain->copy();
      if (rich) rich->copy();
      break;
    case kPaste:
      if (!compose_) return;
      if (line) line->paste();
      if (plain) plain->paste();
      if (rich) rich->paste();
      break;
    case kSelectAll:
      if (line) line->selectAll();
      if (plain) plain->selectAll();
      if (rich) rich->selectAll();
      break;
    default:
      break;
  }
}

void CMsgMainFrame::OnCommand(int command_id) {
  // Checked again here, as a toolbar button can be pressed without a menu having refreshed its
  // state. Close is let through so that TryClose can tell the user why a locked message stays
  // open.
  if (!IsCommandEnabled(command_id) && command_id != kClose) return;
  switch (command_id) {
    case kSendMessage:
      Send();
      break;
    case kClose:
      TryClose();
      break;
    case kReplyToSender:
    case kReplyToAll:
    case kForwardMessage:
      ReplyOrForward(command_id);
      break;
    case kHelp:
      vaulder_gui::RequestHelp(this);
      break;
    default:
      EditCommand(command_id);
  }
}

void CMsgMainFrame::ReplyOrForward(int which) {
  CMsgInterface* msg = info_->msg_interface;
  if (msg == nullptr) return;
  // The id and the interface pointer are taken into locals before CloseFrame, so the new message
  // can be opened without relying on this frame's state.
  const uint64_t id = info_->message_id;
  CloseFrame();
  if (which == kForwardMessage) {
    msg->ForwardMessage(id);
  } else {
    msg->ReplyMessage(id, which == kReplyToAll);
  }
}

bool CMsgMainFrame::HandleKey(QKeyEvent* event) {
  // The number pad adds a modifier of its own; dropping it makes Ctrl with the keypad's Enter
  // match the same rule as the main key. A return value of true means the key is used up and the
  // field must not see it.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (key == Qt::Key_F1 && mods == Qt::NoModifier) return true;
  // In a text field Tab could be taken as input, so moving from subject to body is done by hand
  // here, and back again below.
  if (compose_ && key == Qt::Key_Tab && mods == Qt::NoModifier && FocusedField() == subject_) {
    body_->setFocus(Qt::TabFocusReason);
    return true;
  }
  // Qt reports Shift+Tab as Key_Backtab with Shift still set, so the modifiers are not compared
  // here.
  if (compose_ && key == Qt::Key_Backtab && FocusedField() == body_) {
    subject_->setFocus(Qt::BacktabFocusReason);
    return true;
  }
  if (key == Qt::Key_Delete) return false;
  if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
    // Escape is used up even while sending, when it has no effect.
    if (!sending_) TryClose();
    return true;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods & Qt::ControlModifier)) {
    if (!sending_ && compose_) Send();
    return true;
  }
  if (key == Qt::Key_S && mods == Qt::AltModifier) {
    if (!sending_ && compose_) Send();
    return true;
  }
  if (mods == Qt::ControlModifier) {
    // Translates the editing shortcuts; Ctrl+A, for example, becomes kSelectAll. Other Ctrl
    // combinations give 0 and fall through to the field's own handling.
    const int command = key == Qt::Key_A   ? kSelectAll
                        : key == Qt::Key_C ? kCopy
                        : key == Qt::Key_V ? kPaste
                        : key == Qt::Key_X ? kCut
                        : key == Qt::Key_Z ? kUndo
                                           : 0;
    // The shortcut is consumed even when locked or sending, so that the field does not carry it
    // out by itself.
    if (command != 0) {
      if (!locked_ && !sending_) EditCommand(command);
      return true;
    }
  }
  return false;
}

void CMsgMainFrame::keyPressEvent(QKeyEvent* event) {
  // Receives keys that the focused widget did not use, such as those from the plain line edits of
  // a view window, so the same shortcuts work there.
  if (HandleKey(event)) return;
  VaulderFrameWnd::keyPressEvent(event);
}

bool CMsgMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // The title follows the subject when the field loses focus, not at each keystroke. The filter
  // was installed in MyLoadFrame for compose windows.
  if (watched == subject_ && event->type() == QEvent::FocusOut) UpdateTitle();
  return VaulderFrameWnd::eventFilter(watched, event);
}

void CMsgMainFrame::resizeEvent(QResizeEvent* event) {
  VaulderFrameWnd::resizeEvent(event);
  // A resize event can arrive before MyLoadFrame has created the cover. It is in no layout, so it
  // has to be fitted to the new size by hand.
  if (lockout_ != nullptr) {
    lockout_->setGeometry(rect());
    lockout_->update();
  }
}

void CMsgMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Offers to take dropped links or files so that dropEvent is reached and can answer; other data
  // is not accepted here.
  if (compose_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMsgMainFrame::dropEvent(QDropEvent* event) {
  if (!compose_) return;
  // The drop is accepted to end the drag properly, but its contents are not read; the user just
  // gets the notice.
  event->acceptProposedAction();
  if (CMsgInterface* msg = info_->msg_interface) {
    msg->Dialogs().Inform(this, "Sorry, attachments aren't supported yet.", "Vaulder");
  }
}

}  // namespace vaulder_app
