// The band at the top of the backup dialogs and wizard pages (control 1201): the program's
// banner band across the whole width, so that it reaches both edges however wide the window
// is, with the backup job image at its left.
#ifndef APP_BACKUP_BACKUP_BANNER_H
#define APP_BACKUP_BACKUP_BANNER_H

#include <QPainter>
#include <QWidget>

#include "gui_components/images/bitmap_resources.h"
#include "gui_components/images/vaulder_image_list.h"

namespace vaulder_app {

class BackupBanner final : public QWidget {
 public:
  static constexpr int kHeight = 44;

  BackupBanner(const QString& subject, QWidget* parent) : QWidget(parent), subject_(subject) {
    setObjectName(QStringLiteral("1201"));
    setFixedHeight(kHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    vaulder_gui::PaintBannerBand(p, rect(), subject_);
    static const vaulder_gui::VaulderImageList images(0);
    const QIcon icon = images.GetIcon(vaulder_gui::VaulderImageList::kIconBackupJob);
    p.drawPixmap(12, (height() - 3 - 32) / 2, icon.pixmap(32, 32));
  }

 private:
  QString subject_;
};

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_BANNER_H
