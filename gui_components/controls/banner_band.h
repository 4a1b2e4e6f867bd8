// The band across the top of a dialog (control 1201): the wizards' navy gradient with the
// product name over the dialog's subject, centred, across the whole width however wide the
// window grows. GUI thread only.
#ifndef GUI_COMPONENTS_CONTROLS_BANNER_BAND_H
#define GUI_COMPONENTS_CONTROLS_BANNER_BAND_H

#include <QString>
#include <QWidget>

namespace vaulder_gui {

class CBannerBand final : public QWidget {
 public:
  CBannerBand(const QString& subject, int height, QWidget* parent = nullptr);

  const QString& Subject() const { return subject_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString subject_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_CONTROLS_BANNER_BAND_H
