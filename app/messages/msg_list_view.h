// The message list of the messages pane: one row per message of the filter shown, bold while
// unread, the subject with the message's state image, the flag image, sender, recipients, date
// and size. Sorted by "Date Sent" the interface fills only the dates and the list asks for a
// row's other cells when it needs them; sorting by another column fills the waiting rows
// first. A selection change reaches the interface once, after the change is complete: however
// many rows a Select All changes, one preview update waits in the queue.
#ifndef APP_MESSAGES_MSG_LIST_VIEW_H
#define APP_MESSAGES_MSG_LIST_VIEW_H

#include <QPoint>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/messages/msg_seams.h"
#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/list/cipher_list_view.h"

namespace vaulder_app {

class CMsgInterface;

class CMsgListView final : public vaulder_gui::CCipherListView, public MsgListView {
 public:
  enum Column : int32_t { kSubject, kFlag, kSender, kRecipients, kDateSent, kTotalSize };
  // The row images: the subject's by the message's state, the flag's by its colour (1 to 5).
  enum Image : int32_t {
    kImageRead,
    kImageUnread,
    kImageReplied,
    kImageForwarded,
    kImageRepliedForwarded,
    kImageFlagRed,
    kImageCount = kImageFlagRed + 5
  };

  explicit CMsgListView(QWidget* parent = nullptr);
  ~CMsgListView() override;

  // Links the interface (not owned): the rows' on-demand filling, the preview, double clicks.
  // Reads the column layout saved under "Message Type Settings"; it is saved again when the
  // view goes or lets go of the interface (null).
  void Initialize(CMsgInterface* msg);
  // The image of the subject column for the state of a message.
  static int32_t SubjectImage(bool unread, bool replied, bool forwarded);
  // The flag column's image, -1 for none (states other than 1 to 5).
  static int32_t FlagImage(int32_t flag);
  // The row's tooltip: subject, sender, recipients, date and size, one line each.
  void GetToolTipText(int row, int column, QString& text) override;
  // The preview updates run so far (one per batch of selection changes).
  int PreviewUpdates() const { return preview_updates_; }
  const MsgPreview& Preview() const { return preview_; }
  // The preview's panes: what ShowPreview and ClearPreview show (id 0: nothing).
  std::function<void(const MsgPreview&)> on_preview;
  // The context menu at `global` (screen coordinates): the frame's menu of the messages.
  std::function<void(const QPoint& global)> on_context_menu;
  // Where the context menu opens: at `point` (viewport coordinates) for a mouse on a row
  // (none off the rows); from the keyboard at the first selected row, half a row in and down
  // (at the top row when that row is scrolled out), none without a selection.
  std::optional<QPoint> ContextMenuPoint(const QPoint& point, bool from_keyboard);
  const vaulder_gui::VaulderImageList& Images() const { return images_; }

  // ---- MsgListView ----
  bool IsSortedByDate() override;
  void SetRowsOnDemand(const std::vector<uint64_t>& ids) override;
  void SetRowOnDemand(uint64_t id, int64_t created) override;
  uint64_t PreviewId() override { return preview_.id; }
  void ShowPreview(const MsgPreview& message) override;
  void Clear() override;
  void SetRow(const MsgRow& row) override;
  void DeleteRow(uint64_t id) override;
  bool HasRow(uint64_t id) override;
  std::vector<uint64_t> SelectedIds() override;
  int32_t RowCount() override;
  void SelectOnly(uint64_t id) override;
  void Redisplay() override;
  void SelectAll() override;
  void ClearPreview() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnSelectionChanged();
  void OnPreview();
  // A double click on a flag runs Flag; on any other cell of a row the default command.
  void OnDoubleClick(const QModelIndex& index);

  CMsgInterface* msg_ = nullptr;
  vaulder_gui::VaulderImageList images_{0};
  int32_t first_image_ = 0;  // where this list's own images start in `images_`
  bool filling_ = false;     // a row is being filled on demand
  bool preview_pending_ = false;
  int preview_updates_ = 0;
  MsgPreview preview_;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MSG_LIST_VIEW_H
