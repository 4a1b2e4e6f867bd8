// The desktop's drag and drop for tests: each drag's data recorded by format, `during` run
// while the drag is on (the button held: what another program does meanwhile), and `answer`
// returned as the action the target took. Header-only.
#ifndef APP_TESTING_RECORDING_DESKTOP_DRAG_H
#define APP_TESTING_RECORDING_DESKTOP_DRAG_H

#include <QByteArray>
#include <QDrag>
#include <QMimeData>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "app/shell/inter_office/inter_office_drag.h"

namespace vaulder_app::testing {

class RecordingDesktopDrag final : public DesktopDrag {
 public:
  Qt::DropAction Exec(QDrag* drag) override {
    std::map<QString, QByteArray> data;
    if (const QMimeData* mime = drag->mimeData()) {
      for (const QString& format : mime->formats()) data[format] = mime->data(format);
    }
    drags.push_back(std::move(data));
    if (during) during();
    // As the platform's drag and drop does once done with it.
    drag->deleteLater();
    return answer;
  }

  std::vector<std::map<QString, QByteArray>> drags;
  std::function<void()> during;
  Qt::DropAction answer = Qt::IgnoreAction;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_DESKTOP_DRAG_H
