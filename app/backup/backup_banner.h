// The band at the top of the backup dialogs and wizard pages (control 1201): black across the
// whole width, so that the band reaches both edges however wide the window is, with the
// backup job image and the window's subject in white.
#ifndef APP_BACKUP_BACKUP_BANNER_H
#define APP_BACKUP_BACKUP_BANNER_H

#include <QPainter>
#include <QWidget>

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
    p.fillRect(rect(), Qt::black);
    static const vaulder_gui::VaulderImageList images(0);
    const QIcon icon = images.GetIcon(vaulder_gui::VaulderImageList::kIconBackupJob);
    p.drawPixmap(12, (height() - 32) / 2, icon.pixmap(32, 32));
    QFont font = p.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(56, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, subject_);
  }

 private:
  QString subject_;
};

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_BANNER_H
