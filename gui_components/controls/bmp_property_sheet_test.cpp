#include "gui_components/controls/bmp_property_sheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "gui_components/images/bitmap_resources.h"
#include "gui_components/resize/screen_fit.h"

namespace vaulder_gui {
namespace {

class Page final : public CbmpPropertyPageFixedSize {
 public:
  Page(uint32_t number, bool refuse_next) : refuse_next_(refuse_next) { bitmap_number = number; }
  bool validatePage() override { return !refuse_next_; }

 private:
  bool refuse_next_;
};

struct WizardFixture {
  WizardFixture() : sheet("Vaulder - Archive") {
    sheet.addPage(new Page(kBitmapUserSecurityWelcome, false));
    sheet.addPage(new Page(0x10000 | kBitmapPassphrase, true));  // high bits are not the number
    sheet.addPage(new Page(kBitmapArchivePassword, false));
    sheet.show();
  }
  QImage Banner() const { return sheet.Banner()->pixmap().toImage(); }
  void Press(QWizard::WizardButton which) {
    QTest::mouseClick(sheet.button(which), Qt::LeftButton);
  }
  CbmpPropertySheetFixedSize sheet;
};

TEST(BmpPropertySheetTest, TheBannerFollowsThePageShown) {
  WizardFixture f;
  const QImage welcome = LoadBitmapResource(kBitmapUserSecurityWelcome);
  const QImage passphrase = LoadBitmapResource(kBitmapPassphrase);
  ASSERT_FALSE(welcome.isNull());
  ASSERT_NE(f.sheet.Banner(), nullptr);
  EXPECT_EQ(f.sheet.Banner()->geometry(), QRect(0, 0, f.sheet.width(), welcome.height()));
  EXPECT_EQ(f.Banner(), welcome);
  EXPECT_GE(f.sheet.currentPage()->mapTo(&f.sheet, QPoint(0, 0)).y(), welcome.height());

  f.Press(QWizard::NextButton);
  EXPECT_EQ(f.sheet.currentId(), 1);
  EXPECT_EQ(f.Banner(), passphrase);
  f.Press(QWizard::BackButton);
  EXPECT_EQ(f.Banner(), welcome);

  f.Press(QWizard::NextButton);
  f.Press(QWizard::NextButton);  // the page refuses to be left
  EXPECT_EQ(f.sheet.currentId(), 1);
  EXPECT_EQ(f.Banner(), passphrase);

  f.sheet.resize(f.sheet.width() + 50, f.sheet.height());
  EXPECT_EQ(f.sheet.Banner()->width(), f.sheet.width());
}

// The button, seen from its window: shown and wholly inside the window's client area.
bool Reachable(const QWidget* widget) {
  if (widget == nullptr || !widget->isVisible()) return false;
  const QRect in_window(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  return widget->window()->rect().contains(in_window);
}

// A sheet opened taller than the screen's available area, a first page that fits and a second
// one taller than the screen (the password page at scale 2 on a small screen): after Next the
// sheet is still inside the screen, the page scrolls between the banner and the button row, and
// the buttons are inside the window.
TEST(BmpPropertySheetTest, APageTallerThanTheScreenScrollsBelowTheBannerAboveTheButtons) {
  ScreenFit fit;
  qApp->installEventFilter(&fit);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  CbmpPropertySheetFixedSize sheet(QStringLiteral("Vaulder - User Security"));
  auto* first = new Page(kBitmapUserSecurityWelcome, false);
  (new QVBoxLayout(first))->addWidget(new QLabel(QStringLiteral("Welcome")));
  auto* second = new Page(kBitmapPassphrase, false);
  auto* tall = new QLabel(QStringLiteral("a long column of password fields"));
  tall->setMinimumSize(available.width() / 3, available.height() * 2);
  (new QVBoxLayout(second))->addWidget(tall);
  sheet.addPage(first);
  sheet.addPage(second);
  sheet.addPage(new Page(kBitmapArchivePassword, false));
  sheet.resize(available.width() / 2, available.height() + 50);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  ASSERT_TRUE(available.contains(sheet.frameGeometry()));

  QTest::mouseClick(sheet.button(QWizard::NextButton), Qt::LeftButton);
  ASSERT_EQ(sheet.currentId(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return available.contains(sheet.frameGeometry()); }, 5000))
      << sheet.frameGeometry().height() << " in " << available.height();
  QCoreApplication::processEvents();
  const int banner = sheet.Banner()->height();
  EXPECT_EQ(sheet.Banner()->geometry(), QRect(0, 0, sheet.width(), banner));
  for (QWizard::WizardButton which :
       {QWizard::BackButton, QWizard::NextButton, QWizard::CancelButton}) {
    EXPECT_TRUE(Reachable(sheet.button(which)))
        << which << " at " << sheet.button(which)->mapTo(&sheet, QPoint(0, 0)).y() << "+"
        << sheet.button(which)->height() << " in " << sheet.height();
  }
  const QRect page(second->mapTo(&sheet, QPoint(0, 0)), second->size());
  EXPECT_GE(page.top(), banner);
  EXPECT_LE(page.bottom(), sheet.button(QWizard::NextButton)->mapTo(&sheet, QPoint(0, 0)).y());
}

}  // namespace
}  // namespace vaulder_gui
