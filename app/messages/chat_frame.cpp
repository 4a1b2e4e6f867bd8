/*
 * Runs one chat window: participants and trust level, the log and the compose box, stacked in a
 * splitter that gives way to a black view while the session is locked. Typed text goes from the
 * compose pane through SendText to the chat interface, and lines to show go through log_, whose
 * listener hands them to the log pane on the GUI thread. MyLoadFrame must run before ShowFrame and
 * before messages are delivered, because it makes the panes they use. Closing goes through
 * EndChat, which completes record_ under its mutex.
 */
#include "app/messages/chat_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/messages/chat_rules.h"
#include "app/records/options.h"
#include "app/records/wiping.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/user_trust_path.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/help_request.h"
#include "platform/profile_settings.h"
#include "platform/sound.h"

namespace vaulder_app {

namespace {

constexpr char kMessageTitle[] = "Vaulder - Message";
// The chat's built-in sound (WAV 214), as the program embeds it.
constexpr char kChatSoundResource[] = ":/vaulder/wav/214.wav";
// 150 twips of start indent for a message line.
constexpr qreal kMessageIndent = 10.0;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The picture the lockout shows centred on black: a closed lock with the session's words.
class CChatLockoutView final : public QWidget {
 public:
  explicit CChatLockoutView(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QSize picture(225, 95);
    // In a window smaller than the picture the offset would be negative; max holds it at 0, so the
    // picture's top left corner stays visible. At a width of 300 the left edge is (300 - 225) / 2
    // = 37.
    const QRect box(QPoint(std::max(0, (width() - picture.width()) / 2),
                           std::max(0, (height() - picture.height()) / 2)),
                    picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(QColor(45, 45, 60));
    // A one pixel outline is drawn one pixel beyond a QRect's width and height, so the rectangle
    // is shrunk to stay inside the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    const QRect shackle(box.left() + 24, box.top() + 18, 26, 34);
    painter.setPen(QPen(QColor(220, 200, 120), 5));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse.
    // Its middle lies at 18 + 17 = 35 below the box top, which makes the ends of the arc meet the
    // lock's body at 36.
    painter.drawArc(shackle, 0, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 200, 120));
    painter.drawRect(QRect(box.left() + 16, box.top() + 36, 42, 38));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(box.left() + 70, box.top(), box.width() - 76, box.height()),
                     Qt::AlignVCenter | Qt::TextWordWrap, QStringLiteral("Session locked"));
  }
};

// Draws a 16 by 16 status disc on a transparent ground; hollow leaves just the outline, and typing
// adds the dots on top.
QPixmap Disc(const QColor& colour, bool hollow, bool typing) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour.darker(160), 1));
  painter.setBrush(hollow ? QColor(Qt::transparent) : colour);
  painter.drawEllipse(QRectF(1.5, 1.5, 12, 12));
  if (typing) {
    // Three dots of a line being written.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // The dots' left edges fall at 3.5, 7 and 10.5.
    for (int i = 0; i < 3; ++i) painter.drawEllipse(QRectF(3.5 + 3.5 * i, 9.5, 2.5, 2.5));
  }
  return pixmap;
}

}  // namespace

// Indices 1 to 6 come in pairs of one colour, the odd one plain and the even one with the typing
// dots: 3 is plain yellow, 4 is yellow with dots. 0 is the hollow disc that MarkLeft gives someone
// who has left. An index outside 0 to 6 gives a light grey disc, with dots for 8 alone.
QIcon CChatFrame::PresenceImage(int index) {
  switch (index) {
    case 0:
      return QIcon(Disc(QColor(150, 150, 150), true, false));
    case 1:
    case 2:
      return QIcon(Disc(QColor(60, 180, 75), false, index == 2));
    case 3:
    case 4:
      return QIcon(Disc(QColor(240, 200, 40), false, index == 4));
    case 5:
    case 6:
      return QIcon(Disc(QColor(220, 60, 50), false, index == 6));
    default:
      return QIcon(Disc(QColor(190, 190, 190), false, index == 8));
  }
}

// 0 is green and 3 yellow; any other index comes out red, so an invalid one would not show here.
// CHeaderPane::Initialize therefore stops on a negative index before calling this.
QIcon CChatFrame::TrustImage(int index) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = index == 0   ? QColor(60, 180, 75)
                        : index == 3 ? QColor(240, 200, 40)
                                     : QColor(220, 60, 50);
  painter.setPen(QPen(colour.darker(170), 1));
  painter.setBrush(colour);
  const QPointF shield[] = {{8, 1.5}, {14, 4}, {13, 10}, {8, 14.5}, {3, 10}, {2, 4}};
  painter.drawPolygon(shield, 6);
  return QIcon(pixmap);
}

// ---- CHeaderPane -------------------------------------------------------------------------------

CHeaderPane::CHeaderPane(CChatFrame& frame) : frame_(frame) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  QFont bold = font();
  bold.setBold(true);
  auto* participants = new QLabel(QStringLiteral("Participants:"));
  participants->setFont(bold);
  participants->setAlignment(Qt::AlignRight | Qt::AlignTop);
  list_ = new QTreeWidget;
  list_->setColumnCount(3);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  // The list is for display: without selection or focus it cannot take the keyboard away from the
  // text panes.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  auto* trust = new QLabel(QStringLiteral("Trust Level:"));
  trust->setFont(bold);
  trust->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  trust_icon_ = new QLabel;
  trust_text_ = new QLabel;
  auto* trust_row = new QHBoxLayout;
  trust_row->addWidget(trust_icon_);
  trust_row->addWidget(trust_text_, 1);
  layout->addWidget(participants, 0, 0);
  layout->addWidget(list_, 0, 1);
  layout->addWidget(trust, 1, 0);
  layout->addLayout(trust_row, 1, 1);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(0, 1);
}

// Participants, FullNames and Presence are parallel lists read with one index, so the last two
// must be at least as long as the first. Rows are appended, and SetRow is then called with the
// participant's index, so this must run once, on an empty list.
void CHeaderPane::Initialize(const ChatFrameInfo& info) {
  const int trust = ChatTrustIcon(info.TrustLevel);
  if (trust < 0) VAULDER_FATAL("CHeaderPane::Initialize");
  trust_icon_->setPixmap(CChatFrame::TrustImage(trust).pixmap(16, 16));
  trust_text_->setText(Q(vaulder::get_trust_level_text(info.TrustLevel)));
  for (size_t j = 0; j < info.Participants.size(); ++j) {
    auto* item = new QTreeWidgetItem(list_);
    item->setData(0, Qt::UserRole, static_cast<int>(j));
    item->setText(0, Q(info.Participants[j]));
    item->setText(1, Q(info.FullNames[j]));
    item->setToolTip(
        0, Q(info.Participants[j] +
             (info.FullNames[j].empty() ? std::string() : " (" + info.FullNames[j] + ")")));
    // The item is already in the list, since its constructor was given list_, so SetRow can find
    // it by number. Nobody is shown typing at the start.
    SetRow(static_cast<int>(j), ChatPresenceIcon(info.Presence[j], false), info.Presence[j]);
  }
}

// Gives -1 for an unknown name. SetRow accepts that and does nothing, so callers may pass the
// result straight on.
int CHeaderPane::FindRow(const std::string& name) const {
  for (int row = 0; row < list_->topLevelItemCount(); ++row) {
    if (list_->topLevelItem(row)->text(0).toStdString() == name) return row;
  }
  return -1;
}

void CHeaderPane::SetRow(int row, int icon, const std::string& presence) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (item == nullptr) return;
  item->setIcon(0, CChatFrame::PresenceImage(icon));
  // The icon's number is kept beside the picture, because RowIcon could not get it back from a
  // QIcon.
  item->setData(0, Qt::UserRole + 1, icon);
  item->setText(2, Q(presence));
  SizeColumns();
}

int CHeaderPane::RowIcon(int row) const {
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  return item == nullptr ? -1 : item->data(0, Qt::UserRole + 1).toInt();
}

std::string CHeaderPane::RowPresence(int row) const {
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  return item == nullptr ? std::string() : item->text(2).toStdString();
}

void CHeaderPane::SizeColumns() {
  for (int column : {2, 1, 0}) list_->resizeColumnToContents(column);
}

void CHeaderPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SizeColumns();
}

// ---- CLogPane ----------------------------------------------------------------------------------

CLogPane::CLogPane(CChatFrame& frame) : frame_(frame) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  log_ = new vaulder_gui::CSecureRichEditCtrl;
  log_->setReadOnly(true);
  layout->addWidget(log_);
}

// Writes through a cursor of its own, so text the user has selected stays selected. While there is
// a selection the view is not scrolled either; otherwise it follows the newest line. Must run on
// the GUI thread, which the listener set in MyLoadFrame sees to.
void CLogPane::AppendLine(const ChatLog::Line& line) {
  QScrollBar* bar = log_->verticalScrollBar();
  const bool selected = log_->textCursor().hasSelection();
  log_->setUpdatesEnabled(false);
  QTextCursor cursor(log_->document());
  cursor.movePosition(QTextCursor::End);
  // An empty QTextDocument already has one block. The first line formats that block, where
  // inserting another would leave a blank line at the top; the test must therefore come before
  // anything is inserted.
  const bool empty = log_->document()->isEmpty();
  QTextBlockFormat block;
  block.setLeftMargin(line.header ? 0.0 : kMessageIndent);
  QTextCharFormat format;
  if (line.header) format.setForeground(QColor(128, 128, 128));
  if (empty) {
    cursor.setBlockFormat(block);
  } else {
    cursor.insertBlock(block);
  }
  cursor.insertText(Q(line.text), format);
  if (!selected) log_->setTextCursor(cursor);
  log_->setUpdatesEnabled(true);
  // The maximum is read after the insertion, so that it takes in the new line.
  if (!selected) bar->setValue(bar->maximum());
}

void CLogPane::ScrollToBottom() {
  QScrollBar* bar = log_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

// ---- CComposePane ------------------------------------------------------------------------------

CComposePane::CComposePane(CChatFrame& frame) : frame_(frame) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  box_ = new vaulder_gui::CSecureRichEditCtrl;
  box_->setAcceptRichText(false);
  box_->SetTextLimit(65536);
  send_ = new QPushButton(QStringLiteral("&Send"));
  layout->addWidget(box_, 1);
  layout->addWidget(send_, 0, Qt::AlignTop);
  connect(send_, &QPushButton::clicked, this, [this] { OnSend(); });
  connect(box_, &QTextEdit::textChanged, this, [this] { OnChange(); });
}

void CComposePane::Initialize(bool spell_check, SpellChecker* checker) {
  // Without a checker spell checking stays off, even when the option asks for it.
  box_->EnableSpellCheck(spell_check && checker != nullptr, checker);
  // Lets MyLoadFrame set the focus on the pane and have it land in the text box.
  setFocusProxy(box_);
}

void CComposePane::OnSend() {
  // Outer white space is cut off, so a box holding nothing but spaces or line breaks sends
  // nothing.
  const QString text = box_->toPlainText().trimmed();
  if (text.isEmpty()) {
    box_->setFocus();
    return;
  }
  // The box is cleared only once the text was accepted; a message refused during a lock stays
  // there to be sent later.
  if (!frame_.SendText(text.toStdString())) return;
  box_->clear();
  box_->setFocus();
}

void CComposePane::OnChange() {
  // Clearing the box after a send also reports a change. Without this test the sender would be
  // announced as typing again right after the message.
  if (!box_->document()->isEmpty()) frame_.OnTyping();
}

// ---- CChatFrame --------------------------------------------------------------------------------

CChatFrame::CChatFrame(const ChatFrameInfo& info) : info_(info) {
  // The timer intervals just below are read through this pointer, so a frame without an interface
  // cannot be built.
  if (info_.Interface == nullptr) VAULDER_FATAL("CChatFrame::CChatFrame");
  record_.TrustLevel = info_.TrustLevel;
  record_.Creator = info_.Creator;
  record_.Participants = info_.Participants;
  typing_timer_.setInterval(info_.Interface->Timings().typing_ms);
  flash_timer_.setInterval(info_.Interface->Timings().flash_ms);
  connect(&typing_timer_, &QTimer::timeout, this, [this] { OnTypingTimer(); });
  connect(&flash_timer_, &QTimer::timeout, this, [this] { OnFlashTimer(); });
}

// The listener captures this frame. Dropping it here covers a frame deleted without Destroy.
CChatFrame::~CChatFrame() { log_.SetListener({}); }

// The order matters: the panes are made first, then the listener, then the opening lines, since a
// line added before the listener is set would not be passed to the pane.
bool CChatFrame::MyLoadFrame() {
  ChatCentral& central = Interface().Central();
  setWindowTitle(
      Q("Vaulder Chat - " + Interface().GetUserName() + " - " + Interface().GetOfficeName()));
  resize(300, 500);
  BuildMenu();
  splitter_ = new vaulder_gui::CFlatSplitterWnd(Qt::Vertical, this);
  header_ = new CHeaderPane(*this);
  log_pane_ = new CLogPane(*this);
  compose_ = new CComposePane(*this);
  splitter_->addWidget(header_);
  splitter_->addWidget(log_pane_);
  splitter_->addWidget(compose_);
  splitter_->setChildrenCollapsible(false);
  setCentralWidget(splitter_);
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { SaveRowHeights(); });
  // A child of the frame and not of the splitter, so it can be shown while the splitter is hidden.
  lockout_ = new CChatLockoutView(this);
  lockout_->hide();

  const int64_t now = central.Now();
  {
    std::lock_guard<std::mutex> lock(record_mutex_);
    record_.StartTime = now;
    record_.EndTime = now;
  }
  header_->Initialize(info_);
  // The pane shows each line as it is appended, on whichever thread appends it.
  log_.SetListener([this](const ChatLog::Line& line) {
    // On the GUI thread the call runs at once; from another thread it is queued. The line is
    // captured by value because the reference may no longer be valid when a queued call runs, and
    // with this as its context a pending call is dropped if the frame is deleted.
    QMetaObject::invokeMethod(this, [this, line] { log_pane_->AppendLine(line); });
  });
  std::string names;
  for (const std::string& name : info_.Participants) names += (names.empty() ? "" : ", ") + name;
  AddLine("Creator: " + info_.Creator, true);
  AddLine("Trust Level: " + vaulder::get_trust_level_text(info_.TrustLevel), true);
  AddLine("Participants: " + names, true);
  AddLine("Start time: " + vaulder_gui::LongDateTimeString(now), true);
  compose_->Initialize(central.GetUserOptions().ChatSpellCheck, central.GetSpellChecker());
  compose_->setFocus();
  return true;
}

void CChatFrame::BuildMenu() {
  QMenu* chat = menuBar()->addMenu(QStringLiteral("Chat"));
  QAction* close = chat->addAction(QStringLiteral("&Close"));
  close->setShortcut(QKeySequence(Qt::Key_Escape));
  close->setStatusTip(QStringLiteral("Close this chat"));
  connect(close, &QAction::triggered, this, [this] { CloseFrame(); });
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  // The edit commands act on whichever text control has the focus when they are triggered, the log
  // as well as the compose box; with the focus elsewhere they do nothing.
  const auto focused = [] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()); };
  const auto add = [&](const char* text, QKeySequence::StandardKey key, auto run) {
    QAction* action = edit->addAction(QString::fromUtf8(text));
    action->setShortcut(key);
    // The captures are copies, because the connection lives on after BuildMenu has returned.
    connect(action, &QAction::triggered, this, [focused, run] {
      if (QTextEdit* control = focused()) run(control);
    });
  };
  add("&Undo", QKeySequence::Undo, [](QTextEdit* c) { c->undo(); });
  edit->addSeparator();
  add("Cu&t", QKeySequence::Cut, [](QTextEdit* c) { c->cut(); });
  add("&Copy", QKeySequence::Copy, [](QTextEdit* c) { c->copy(); });
  add("&Paste", QKeySequence::Paste, [](QTextEdit* c) { c->paste(); });
  edit->addSeparator();
  add("Select A&ll", QKeySequence::SelectAll, [](QTextEdit* c) { c->selectAll(); });
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  connect(help->addAction(QStringLiteral("&Help Topics...")), &QAction::triggered, this,
          [this] { vaulder_gui::RequestHelp(this); });
}

// The first call restores the saved placement and row ratios; later calls just show the window,
// minimized or normal.
void CChatFrame::ShowFrame(bool minimized) {
  if (!first_show_pending_) {
    if (minimized) {
      showMinimized();
    } else {
      showNormal();
    }
    return;
  }
  first_show_pending_ = false;
  // A lock set before MyLoadFrame could only be remembered, as there was no splitter yet; this
  // applies it to the widgets.
  SetLocked(locked_);
  platform::ProfileSettings* settings = Interface().Central().GetSettings();
  const auto read = [settings](const char* entry) -> std::optional<std::string> {
    if (settings == nullptr) return std::nullopt;
    return settings->GetProfileString(kChatSettingsSection, entry);
  };
  QRect work(0, 0, 1024, 768);
  if (QScreen* screen = this->screen()) work = screen->availableGeometry();
  // QRect's bottom() and right() name the last pixel inside, so 1 is added to get the edge: a 768
  // high area at 0 has bottom() 767 and edge 768.
  if (const auto placement =
          ChatStoredPlacement(read("Main Window Position"), work.bottom() + 1, work.right() + 1)) {
    resize(placement->right - placement->left, placement->bottom - placement->top);
    move(placement->left, placement->top);
  }
  const double header_ratio = ChatRatio(read("Splitter Ratio 0"), kChatHeaderRatio);
  const double log_ratio = ChatRatio(read("Splitter Ratio 1"), kChatLogRatio);
  // The rows share the height below the menu bar. The bar's size hint is used because the window
  // has not been laid out yet.
  const int client = std::max(0, height() - menuBar()->sizeHint().height());
  const ChatRowHeights rows = ChatRows(client, header_ratio, log_ratio);
  // While this is set, SaveRowHeights does not take a change of sizes for a handle dragged by the
  // user.
  in_resize_ = true;
  splitter_->setSizes({rows.header, rows.log, rows.compose});
  in_resize_ = false;
  // These must be set before the window is shown: resizeEvent rebuilds the rows from them.
  header_height_ = rows.header;
  compose_height_ = rows.compose;
  if (minimized) {
    showMinimized();
    // A minimized window counts as unattended in Notify, so a chat that opens this way raises the
    // alert at once.
    Notify();
    return;
  }
  // Shown normally the window comes to the front, where Notify would leave it alone.
  show();
  activateWindow();
}

void CChatFrame::BringToFront() {
  // Restores only a minimized window, so that a maximized one keeps its size.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void CChatFrame::resizeEvent(QResizeEvent* event) {
  vaulder_gui::VaulderFrameWnd::resizeEvent(event);
  // Both pointers are null until MyLoadFrame has made the widgets, and a resize may come earlier.
  if (lockout_ != nullptr && splitter_ != nullptr) {
    lockout_->setGeometry(splitter_->geometry());
    lockout_->update();
  }
  if (first_show_pending_ || splitter_ == nullptr) return;
  in_resize_ = true;
  // Three rows have two handles between them. The header and compose rows keep their heights and
  // the log takes up the difference: with 460 left for the rows, 100 for the header and 80 for
  // compose, the log gets 280. In a window too low for both, the log's share stops at 0.
  const int total = splitter_->height() - 2 * splitter_->handleWidth();
  splitter_->setSizes(
      {header_height_, std::max(0, total - header_height_ - compose_height_), compose_height_});
  in_resize_ = false;
  log_pane_->ScrollToBottom();
}

// Takes over the heights after the user has moved a handle, so that resizeEvent keeps them from
// then on.
void CChatFrame::SaveRowHeights() {
  if (first_show_pending_ || in_resize_) return;
  const QList<int> sizes = splitter_->sizes();
  header_height_ = sizes.value(0);
  compose_height_ = sizes.value(2);
}

void CChatFrame::changeEvent(QEvent* event) {
  vaulder_gui::VaulderFrameWnd::changeEvent(event);
  // Once the user is at this window, there is no need to wait for the next timer tick to end the
  // reminders.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isMinimized()) {
    flash_timer_.stop();
  }
}

void CChatFrame::SaveLayout() {
  platform::ProfileSettings* settings = Interface().Central().GetSettings();
  // Before the first show the window has not yet taken its saved layout, so storing its sizes
  // would overwrite the saved ones with defaults.
  if (settings == nullptr || splitter_ == nullptr || first_show_pending_) return;
  // A minimized window has no rows to measure and no placement worth keeping.
  if (isMinimized()) return;
  const QList<int> sizes = splitter_->sizes();
  const int client = splitter_->height();
  // Two ratios are enough, since ShowFrame works out all three rows from them and the height.
  for (const auto& [entry, row] : {std::pair{"Splitter Ratio 0", sizes.value(0)},
                                   std::pair{"Splitter Ratio 1", sizes.value(1)}}) {
    if (const auto text = ChatRatioText(row, client)) {
      if (!settings->WriteProfileString(kChatSettingsSection, entry, *text)) {
        vaulder::WriteLogLine("CChatFrame::OnDestroy: ratio not saved");
      }
    }
  }
  // The edges are stored with 1 added to bottom() and right(), so that ShowFrame's subtraction
  // gives the size back: top 10 and height 500 make bottom() 509, stored as 510, and 510 - 10 =
  // 500.
  const QRect r = geometry();
  const std::string placement =
      ChatPlacementText(r.top(), r.left(), r.bottom() + 1, r.right() + 1, isMaximized() ? 3 : 1);
  if (!settings->WriteProfileString(kChatSettingsSection, "Main Window Position", placement)) {
    vaulder::WriteLogLine("CChatFrame::OnDestroy: window position not saved");
  }
}

// A close request from the window system is refused and turned into the same question as the
// menu's Close. It goes through only after Destroy has set destroying_.
void CChatFrame::closeEvent(QCloseEvent* event) {
  if (destroying_) {
    event->accept();
    return;
  }
  event->ignore();
  CloseFrame();
}

void CChatFrame::CloseFrame() {
  ChatDialogs& dialogs = Interface().Dialogs();
  if (locked_) {
    dialogs.Warn(this, "This chat cannot be closed while the session is locked.", kMessageTitle);
    return;
  }
  const int answer = dialogs.ExitChat(this);
  // Any other answer, Cancel or a killed popup included, leaves the chat open.
  if (answer != kChatExitSave && answer != kChatExitNoSave) return;
  // The record needs its end time and log before the interface is told to remove the chat, and
  // perhaps to save it.
  EndChat();
  Interface().RemoveChatFrame(this, answer == kChatExitSave);
}

void CChatFrame::Destroy() {
  // Comes first, while the window still has the state and sizes to be stored.
  SaveLayout();
  destroying_ = true;
  typing_timer_.stop();
  flash_timer_.stop();
  log_.SetListener({});
  hide();
  // Deletion waits for the event loop, so that a handler of this frame that is still running can
  // return first.
  deleteLater();
}

// ---- Lines -------------------------------------------------------------------------------------

void CChatFrame::AddLine(const std::string& text, bool header) { log_.AppendLine(text, header); }

void CChatFrame::AddChatItemLines(const VaulderChat& item, int64_t time) {
  // Items that carry just a typing state have no text and leave no trace in the log.
  if (item.Text.empty()) return;
  AddLine(item.Sender + " says (" + vaulder_gui::TimeString(time) + "):", true);
  AddLine(item.Text, false);
}

void CChatFrame::AddDepartureLine(const std::string& name, int64_t time) {
  AddLine(name + " has left the chat (" + vaulder_gui::TimeString(time) + ").", true);
}

int CChatFrame::ParticipantIndex(const std::string& name) const {
  for (size_t j = 0; j < info_.Participants.size(); ++j) {
    if (info_.Participants[j] == name) return static_cast<int>(j);
  }
  return -1;
}

void CChatFrame::MarkLeft(const std::string& name) {
  // Remembered so that UpdateUserStatus ignores later presence news about this person.
  left_.insert(name);
  header_->SetRow(header_->FindRow(name), 0, std::string());
}

// An item may bring text, a state or both. The user's own items come through here too: their text
// is added to the log, but they cause no alert and no typing mark.
void CChatFrame::NewChatMessage(const VaulderChat& item) {
  const std::string me = Interface().GetUserName();
  if (!item.Text.empty() && item.Sender != me) Notify();
  if (item.Sender != me && item.State != 0) {
    const int j = ParticipantIndex(item.Sender);
    if (j < 0) {
      vaulder::WriteLogLine("CHeaderPane::NewChatMessage: " + item.Sender +
                            " is no participant; the typing mark is not shown");
    } else {
      // The typing mark is a variant of the current presence icon, so a later item with another
      // nonzero state brings the plain icon back.
      const std::string& presence = info_.Presence[static_cast<size_t>(j)];
      header_->SetRow(header_->FindRow(item.Sender),
                      ChatPresenceIcon(presence, item.State == VaulderChat::kStateTyping),
                      presence);
    }
  }
  // The line shows the time at which the item is handled here; the item's sender supplies none.
  AddChatItemLines(item, Interface().Central().Now());
}

void CChatFrame::UserLeftChat(const std::string& name) {
  if (ParticipantIndex(name) < 0) {
    vaulder::WriteLogLine("CChatFrame::UserLeftChat: " + name + " is no participant; ignored");
    return;
  }
  // The user's own departure is logged without an alert.
  if (name != Interface().GetUserName()) Notify();
  MarkLeft(name);
  AddDepartureLine(name, Interface().Central().Now());
}

void CChatFrame::UpdateUserStatus(const std::string& name, const std::string& presence) {
  const int j = ParticipantIndex(name);
  if (j < 0 || left_.count(name) != 0) return;
  // Stored even if the row is not redrawn below, because NewChatMessage takes the presence from
  // here.
  info_.Presence[static_cast<size_t>(j)] = presence;
  const int row = header_->FindRow(name);
  if (header_->RowIcon(row) != 0) header_->SetRow(row, ChatPresenceIcon(presence, false), presence);
  AddLine(name + " is " + presence + ".", true);
}

// Adds messages and departures that arrived before this window could show them, in list order.
// They keep their own arrival times and do not call Notify.
void CChatFrame::ReplayOrphans(const CChatState::Orphans& orphans) {
  for (const auto& orphan : orphans) {
    const bool departure = !orphan->Departed.empty();
    // An orphan must be exactly one of the two kinds. The sides are equal when it has both a
    // departed name and an item (true, true) or neither (false, false); that, or a missing arrival
    // time, is fatal.
    if (departure == (orphan->Item != nullptr) || orphan->Arrival == 0) {
      VAULDER_FATAL("CLogPane::SetOrphans");
    }
    if (!departure) {
      AddChatItemLines(*orphan->Item, orphan->Arrival);
      continue;
    }
    if (ParticipantIndex(orphan->Departed) < 0) {
      vaulder::WriteLogLine("CLogPane::SetOrphans: " + orphan->Departed +
                            " is no participant; the departure is ignored");
      continue;
    }
    MarkLeft(orphan->Departed);
    AddDepartureLine(orphan->Departed, orphan->Arrival);
  }
}

// ---- Sending and typing ------------------------------------------------------------------------

void CChatFrame::SendState(uint32_t state) {
  // The text is empty, so a frame receiving this changes the typing mark and adds no line.
  Interface().SendChatMessage(
      info_.ActionGroupId, info_.ChatId,
      std::make_unique<VaulderChat>(Interface().GetUserName(), std::string(), state));
}

bool CChatFrame::SendText(const std::string& text) {
  if (locked_) {
    Interface().Dialogs().Warn(this, "This message cannot be sent while the session is locked.",
                               kMessageTitle);
    return false;
  }
  Interface().SendChatMessage(
      info_.ActionGroupId, info_.ChatId,
      std::make_unique<VaulderChat>(Interface().GetUserName(), text, VaulderChat::kStateLine));
  // The message itself carries kStateLine, which ends the typing mark for the others. Stopping the
  // timer and clearing the flag keeps OnTypingTimer from sending that state a second time.
  typing_timer_.stop();
  typing_sent_ = false;
  return true;
}

// Sends one typing state for a run of changes, not one per key. Each change restarts the timer:
// with an interval of 5000 ms, changes at 0 and 3000 make it fire at 8000.
void CChatFrame::OnTyping() {
  if (locked_) return;
  if (!typing_sent_) {
    SendState(VaulderChat::kStateTyping);
    typing_sent_ = true;
  }
  typing_timer_.start();
}

void CChatFrame::OnTypingTimer() {
  // A QTimer repeats by default, so it is stopped here to fire once per pause.
  typing_timer_.stop();
  if (!typing_sent_) return;
  SendState(VaulderChat::kStateLine);
  typing_sent_ = false;
}

// ---- Attention ---------------------------------------------------------------------------------

void CChatFrame::Notify() {
  // A window the user is already working in needs no alert, and this also skips the sound.
  if (isActiveWindow() && !isMinimized()) return;
  ChatCentral& central = Interface().Central();
  central.Alert(this);
  flash_timer_.start();
  const COptions& options = central.GetUserOptions();
  if (!options.ChatUseSound) return;
  bool played = false;
  // A sound file chosen by the user replaces the built-in sound; if it fails to play, that is
  // logged and the built-in one is not tried.
  if (!options.ChatSoundPath.empty()) {
    played = central.GetSound().PlayFile(options.ChatSoundPath);
  } else {
    QFile wav(QString::fromLatin1(kChatSoundResource));
    const QByteArray bytes = wav.open(QIODevice::ReadOnly) ? wav.readAll() : QByteArray();
    played = central.GetSound().PlayData(std::string_view(bytes.constData(), bytes.size()));
  }
  if (!played) vaulder::WriteLogLine("CChatFrame::Notify: the chat sound did not play");
}

// Repeats the alert while the frame is minimized or no window of this program is active. As soon
// as the user is in any of its windows, with this frame not minimized, the reminders end.
void CChatFrame::OnFlashTimer() {
  if (isMinimized() || QApplication::activeWindow() == nullptr) {
    Interface().Central().Alert(this);
    return;
  }
  flash_timer_.stop();
}

// ---- Lockout and the record --------------------------------------------------------------------

void CChatFrame::SetLocked(bool locked) {
  locked_ = locked;
  // Before MyLoadFrame there is nothing to hide; the flag is kept, and ShowFrame applies it on the
  // first show.
  if (splitter_ == nullptr) return;
  splitter_->setVisible(!locked);
  lockout_->setGeometry(splitter_->geometry());
  lockout_->setVisible(locked);
  if (locked) lockout_->raise();
  for (QAction* action : menuBar()->actions()) action->setEnabled(!locked);
}

ChatStateInfo CChatFrame::GetChatStateInfo() const {
  // Returns a copy made under the lock, so a caller on another thread does not see EndChat's
  // changes half done.
  std::lock_guard<std::mutex> lock(record_mutex_);
  return record_;
}

void CChatFrame::EndChat() {
  const int64_t now = Interface().Central().Now();
  // The same string serves below to find the end line again, so it is built just once.
  const std::string end = "End time: " + vaulder_gui::LongDateTimeString(now);
  AddLine(end, true);
  // The store runs on another thread while lines may still arrive on the GUI thread: the
  // stored log ends at its end line, whatever was appended after it.
  std::vector<ChatLog::Line> lines = log_.Lines();
  // Searching from the back, keep becomes the number of lines up to and including the end line:
  // with ten lines and the end line at index 7, it stops at 8. The header test keeps a message
  // with the same words from being taken for it.
  size_t keep = lines.size();
  while (keep > 0 && !(lines[keep - 1].header && lines[keep - 1].text == end)) --keep;
  // If the end line is not found, the whole log is stored instead of an empty one.
  if (keep == 0) keep = lines.size();
  ChatLog captured;
  for (size_t i = 0; i < keep; ++i) captured.AppendLine(lines[i].text, lines[i].header);
  // These are copies of the message texts, no longer needed once captured has been filled.
  for (ChatLog::Line& line : lines) WipeString(line.text);
  // Built before the lock is taken, so GetChatStateInfo waits only for the two assignments and not
  // for the conversion.
  std::string rtf = captured.ToRtf();
  std::lock_guard<std::mutex> lock(record_mutex_);
  // Both fields change under one lock, so a reader gets the end time and the log together or
  // neither.
  record_.EndTime = now;
  record_.Log = std::move(rtf);
}

}  // namespace vaulder_app
