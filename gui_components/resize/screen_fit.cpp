#include "gui_components/resize/screen_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <QWizard>
#include <vector>

namespace vaulder_gui {
namespace {

constexpr char kFitted[] = "vaulder_screen_fitted";
constexpr char kScrollable[] = "vaulder_scrollable";

// Ordinary windows and dialogs; menus, tool tips, balloons, splash screens and frameless
// notices place themselves.
bool Fits(const QWidget* widget) {
  if (!widget->isWindow()) return false;
  const Qt::WindowType type = widget->windowType();
  if (type != Qt::Window && type != Qt::Dialog) return false;
  return !widget->windowFlags().testFlag(Qt::FramelessWindowHint);
}

QWidget* OwnerOf(const QWidget* window) {
  QWidget* parent = window->parentWidget();
  return parent != nullptr ? parent->window() : nullptr;
}

// The window system's frame around the client area. Before a window is on the screen the
// frame is not known yet: a title bar of the style's height stands for it.
QMargins FrameMargins(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                   frame.right() - client.right(), frame.bottom() - client.bottom());
  const QWindow* handle = window->windowHandle();
  if (margins.isNull() && (handle == nullptr || !handle->isExposed())) {
    margins.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
  }
  return margins;
}

QScrollArea* ScrollAreaFor(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(content);
  return area;
}

bool OnlyButtons(QLayout* layout) {
  bool any = false;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->spacerItem() != nullptr) continue;
    if (QLayout* inner = item->layout()) {
      if (!OnlyButtons(inner)) return false;
      any = true;
      continue;
    }
    if (qobject_cast<QAbstractButton*>(item->widget()) == nullptr &&
        qobject_cast<QDialogButtonBox*>(item->widget()) == nullptr) {
      return false;
    }
    any = true;
  }
  return any;
}

// Takes the first button box out of `layout` or the layouts inside it.
QDialogButtonBox* TakeButtonBox(QLayout* layout) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (auto* box = qobject_cast<QDialogButtonBox*>(item->widget())) {
      delete layout->takeAt(i);
      return box;
    }
    if (QLayout* inner = item->layout()) {
      if (QDialogButtonBox* box = TakeButtonBox(inner)) return box;
    }
  }
  return nullptr;
}

// `holder`'s layout moves into a scroll area inside `holder`. With `keep_buttons`, the
// layout's buttons stay outside it: a button box found anywhere in the layout, or the last
// item of a box layout when that holds nothing but buttons (a column of buttons beside the
// content, a row below it).
bool ScrollLayoutOf(QWidget* holder, bool keep_buttons) {
  QLayout* layout = holder->layout();
  if (layout == nullptr || holder->property(kScrollable).toBool()) return false;
  holder->setProperty(kScrollable, true);
  const QMargins margins = layout->contentsMargins();
  auto* box = qobject_cast<QBoxLayout*>(layout);
  QBoxLayout::Direction direction = QBoxLayout::TopToBottom;
  if (box != nullptr) direction = box->direction();
  QWidget* kept_widget = nullptr;
  QLayout* kept_layout = nullptr;
  if (keep_buttons) {
    QLayoutItem* last =
        box != nullptr && box->count() > 0 ? box->itemAt(box->count() - 1) : nullptr;
    if (last != nullptr && last->layout() != nullptr && OnlyButtons(last->layout())) {
      kept_layout = last->layout();
      box->takeAt(box->count() - 1);
    } else if (QDialogButtonBox* buttons = TakeButtonBox(layout)) {
      kept_widget = buttons;
      // A button box sits below or beside the content as its own layout runs.
      if (box == nullptr) direction = QBoxLayout::TopToBottom;
    }
  }
  auto* content = new QWidget;
  content->setLayout(layout);  // takes the layout, and the widgets in it, from `holder`
  // A layout that fixed the holder's size now fixes the content's.
  holder->setMinimumSize(0, 0);
  holder->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  auto* outer = new QBoxLayout(direction, holder);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(ScrollAreaFor(content, holder), 1);
  if (kept_widget != nullptr || kept_layout != nullptr) {
    auto* row = new QVBoxLayout;
    row->setContentsMargins(margins);
    if (kept_widget != nullptr) row->addWidget(kept_widget);
    if (kept_layout != nullptr) row->addLayout(kept_layout);
    outer->addLayout(row);
  }
  return true;
}

}  // namespace

QRect FitFrameRect(const QRect& frame, const QRect& available, const std::optional<QRect>& owner,
                   bool centre) {
  QRect rect(frame.topLeft(), frame.size().boundedTo(available.size()));
  if (centre) rect.moveCenter(owner ? owner->center() : available.center());
  if (rect.right() > available.right()) rect.moveRight(available.right());
  if (rect.bottom() > available.bottom()) rect.moveBottom(available.bottom());
  if (rect.left() < available.left()) rect.moveLeft(available.left());
  if (rect.top() < available.top()) rect.moveTop(available.top());
  return rect;
}

bool MakeScrollable(QWidget* window) {
  if (auto* wizard = qobject_cast<QWizard*>(window)) {
    bool any = false;
    for (int id : wizard->pageIds()) any = ScrollLayoutOf(wizard->page(id), false) || any;
    return any;
  }
  bool any = false;
  for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
    if (tabs->window() != window) continue;
    for (int i = 0; i < tabs->count(); ++i) any = ScrollLayoutOf(tabs->widget(i), false) || any;
  }
  if (any) return true;
  if (auto* main = qobject_cast<QMainWindow*>(window)) {
    QWidget* central = main->centralWidget();
    if (central == nullptr || main->property(kScrollable).toBool()) return false;
    main->setProperty(kScrollable, true);
    main->takeCentralWidget();
    main->setCentralWidget(ScrollAreaFor(central, main));
    return true;
  }
  return ScrollLayoutOf(window, true);
}

void FitToScreen(QWidget* window, bool centre) {
  QWidget* owner = OwnerOf(window);
  QScreen* screen = owner != nullptr ? owner->screen() : window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  const QMargins margins = FrameMargins(window);
  const QSize room = available.size().shrunkBy(margins);
  // A window whose content was filled after it took its size (a resizable dialog's minimum is
  // the size it opened at) grows to what its layout needs, as far as the screen allows.
  if (QLayout* layout = window->layout()) {
    layout->activate();
    const QSize needed = layout->totalMinimumSize().boundedTo(room);
    if (window->width() < needed.width() || window->height() < needed.height()) {
      window->setMinimumSize(window->minimumSize().expandedTo(needed));
      window->resize(window->size().expandedTo(needed));
    }
  }
  if (window->width() > room.width() || window->height() > room.height()) {
    if (QLayout* layout = window->layout()) layout->activate();
    const QSize needed = window->minimumSizeHint().expandedTo(QSize(0, 0));
    QSize size = window->size();
    if (needed.width() > room.width() || needed.height() > room.height() ||
        window->layout() == nullptr) {
      MakeScrollable(window);
      if (QLayout* layout = window->layout()) layout->activate();
      // Content cut in one direction scrolls with a bar across the other: the window takes the
      // bar's room as well, where the screen has it, rather than cut its content there too.
      const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
      if (size.height() > room.height()) size.rwidth() += bar;
      if (size.width() > room.width()) size.rheight() += bar;
    }
    // The size a window opened at may have become its minimum (resizable dialogs).
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(size.boundedTo(room));
  }
  // A window the program placed on the screen stays where it was put.
  if (!centre && available.contains(window->geometry())) return;
  std::optional<QRect> owner_frame;
  if (owner != nullptr && owner->isVisible()) owner_frame = owner->frameGeometry();
  const QRect frame(window->pos(), window->size().grownBy(margins));
  const QRect target = FitFrameRect(frame, available, owner_frame, centre);
  if (target.topLeft() != window->pos()) window->move(target.topLeft());
}

void ScreenFit::Install() {
  static ScreenFit* installed = nullptr;
  if (installed != nullptr || qApp == nullptr) return;
  installed = new ScreenFit(qApp);
  qApp->installEventFilter(installed);
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Resize) return false;
  if (!watched->isWidgetType()) return false;
  auto* window = static_cast<QWidget*>(watched);
  if (!Fits(window)) return false;
  if (type == QEvent::Show) {
    if (window->property(kFitted).toBool()) return false;
    window->setProperty(kFitted, true);
    // The window's own show handling first (a dialog's initialisation sizes and places it);
    // the window system shows the window only after this event, where it was fitted.
    const bool placed = window->testAttribute(Qt::WA_Moved);
    static_cast<QObject*>(window)->event(event);
    if (!fitting_) {
      fitting_ = true;
      FitToScreen(window, !placed && !window->testAttribute(Qt::WA_Moved));
      fitting_ = false;
    }
    return true;
  }
  // A shown window that grew past its screen (a dialog that expands) is fitted again once the
  // layout that grew it has finished.
  if (fitting_ || !window->isVisible() || !window->property(kFitted).toBool()) return false;
  QScreen* screen = window->screen();
  if (screen == nullptr) return false;
  const QSize room = screen->availableGeometry().size().shrunkBy(FrameMargins(window));
  if (window->width() <= room.width() && window->height() <= room.height()) return false;
  QTimer::singleShot(0, this, [this, guarded = QPointer<QWidget>(window)] {
    if (guarded == nullptr || fitting_) return;
    fitting_ = true;
    FitToScreen(guarded, false);
    fitting_ = false;
  });
  return false;
}

}  // namespace vaulder_gui
