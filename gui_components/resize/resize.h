// Makes a window resizable by the user: per-control rules say how each edge follows the
// window's size, the window keeps at least its first size, a size grip sits in the
// bottom-right corner, and the placement is saved per dialog under "Dialog Settings".
#ifndef GUI_COMPONENTS_RESIZE_RESIZE_H
#define GUI_COMPONENTS_RESIZE_RESIZE_H

#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSizeGrip;

namespace vaulder_gui {

class CResize {
 public:
  enum Flags : uint32_t {
    kNoGripper = 1,      // always set for property pages
    kFixedWidth = 2,     // the width at initialisation is also the maximum
    kFixedHeight = 4,    // likewise for the height
    kNoMinimumSize = 8,  // the size at initialisation does not become the minimum
    // Windows-only drawing flags, accepted and carried: Qt always clips children and never
    // paints a group box over its siblings.
    kNoClipChildren = 0x10,
    kNoTransparentGroups = 0x20,
  };

  // One rule. A factor says how much of the window's change an edge follows: left and right
  // take the width's change, top and bottom the height's. Edges are floats, so fractions
  // accumulate across many small resizes.
  struct CItem {
    QPointer<QWidget> control;
    float left_factor, top_factor, right_factor, bottom_factor;
    QRectF rect;  // left, top, right, bottom in the window's coordinates
  };

  // What the window may be sized to; zero means no limit on that side.
  struct MinMaxInfo {
    int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
  };

  CResize(QWidget* window, uint32_t flags);
  virtual ~CResize();
  CResize(const CResize&) = delete;
  CResize& operator=(const CResize&) = delete;

  // Called once from the window's initialisation, after the base class's: takes the current
  // size as the reference (and minimum), adds the size grip unless kNoGripper.
  void Initialize();
  // Adds a rule for `control` (a descendant of the window), or adds the factors to its rule.
  void AnchorControl(QWidget* control, float left, float top, float right, float bottom);
  // Appends a rule with the given rectangle (window coordinates) without reading the control.
  void AddWindow(QWidget* control, float left, float top, float right, float bottom,
                 const QRect& rect);
  // Lays the controls out for the window's current size; called on every resize.
  void ResizeControls();
  MinMaxInfo GetMinMaxInfo() const;

  // Restores the placement stored under (section, entry) of the application profile, over
  // `owner` when given and kept on the owner's (else the window's) screen; a missing value or
  // one of another size than 44 bytes changes nothing.
  void LoadPlacement(QWidget* owner, const std::string& section, const std::string& entry);
  // Stores the window's placement. Dialogs save in their OK and Cancel handlers; a dialog
  // closed by the popup registry does not save.
  void SavePlacement(const std::string& section, const std::string& entry);

  const std::vector<std::unique_ptr<CItem>>& items() const { return items_; }
  QSizeGrip* gripper() const { return gripper_; }

 protected:
  QWidget* resize_window() const { return window_; }

 private:
  QWidget* window_;  // not owned
  uint32_t flags_;
  std::vector<std::unique_ptr<CItem>> items_;
  QSize last_size_;  // the window's size at the last layout
  int min_width_ = 0, min_height_ = 0, max_width_ = 0, max_height_ = 0;
  QSizeGrip* gripper_ = nullptr;  // owned by the window as its child
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_RESIZE_RESIZE_H
