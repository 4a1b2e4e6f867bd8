// Gallery page of the message commands' dialogs: the private flag, the archive choice, the
// confirmation before marking for deletion, and the search progress of a search that runs longer
// than a second.
#include <QApplication>
#include <QThread>
#include <QTimer>

#include "app/gallery/app_gallery.h"
#include "app/messages/msg_dialogs.h"
#include "app/messages/msg_search.h"
#include "app/records/options.h"
#include "app/testing/recording_msg_seams.h"

namespace vaulder_app::gallery {
namespace {

using namespace vaulder_app::testing;

template <class Dialog>
void Shoot(Dialog& dialog, const char* name) {
  QTimer::singleShot(0, &dialog, [&dialog, name] {
    dialog.move(60, 60);
    Settle();
    Save(vaulder_gui::gallery::GrabScreenRect(dialog.frameGeometry().adjusted(-4, -4, 4, 4)), name);
    dialog.done(2);
  });
  dialog.exec();
}

// An engine whose messages take a while each, so that the search dialog shows itself.
class SlowEngine final : public ForwardingMsgEngine {
 public:
  explicit SlowEngine(FakeMsgEngine& inner) : ForwardingMsgEngine(inner) {}
  bool get_object_info(uint64_t id, uint32_t mask, vaulder_object_info& out) override {
    QThread::msleep(4);
    return ForwardingMsgEngine::get_object_info(id, mask, out);
  }
};

void MessageDialogsShots() {
  {
    CMsgArchiveChoiceDlg choice(nullptr, true);
    Shoot(choice, "message_archive_choice.png");
    CMsgArchiveChoiceDlg all_only(nullptr, false);
    Shoot(all_only, "message_archive_choice_no_selection.png");
    COptions options;
    MarkHiddenMsgConfirmDialog confirm(options, nullptr);
    Shoot(confirm, "message_mark_for_deletion.png");
    MessageFlagDialog flag(nullptr, 2, "Call Dana back about the budget.", false, false);
    Shoot(flag, "message_flag.png");

    FakeMsgEngine messages;
    SlowEngine engine(messages);
    for (uint64_t id = 1; id <= 600; ++id) {
      messages.Add(id, id % 3 == 0 ? "alice" : "bob", {"carol"},
                   id % 7 == 0 ? "Budget plan" : "Lunch");
    }
    MsgSearchCriteria criteria;
    criteria.user = "carol";
    criteria.include_received = true;
    criteria.text_set = criteria.search_subject = true;
    criteria.text = "budget";
    CMsgSearchDialog search(engine, criteria, nullptr);
    QTimer::singleShot(1600, &search, [&search] {
      search.move(60, 60);
      Settle();
      Save(vaulder_gui::gallery::GrabScreenRect(search.frameGeometry().adjusted(-4, -4, 4, 4)),
           "message_search_progress.png");
      search.reject();
    });
    search.RunModal();
  }
}

const PageRegistration kMessageDialogsPage("message_dialogs", &MessageDialogsShots);

}  // namespace
}  // namespace vaulder_app::gallery
