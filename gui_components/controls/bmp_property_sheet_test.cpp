#include "gui_components/controls/bmp_property_sheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "gui_components/images/bitmap_resources.h"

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

}  // namespace
}  // namespace vaulder_gui
