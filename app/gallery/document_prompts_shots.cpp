// Gallery page of the document prompts and the reconstruction dialog (in the middle of the
// second of three files, step 2 of a chain of 3).
#include <QApplication>
#include <memory>

#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/workflows/reconstruction_dialog.h"
#include "app/gallery/app_gallery.h"
#include "app/testing/recording_engine_port.h"
#include "app/testing/recording_wipe_queue.h"
#include "gui_components/qt_platform/object_message_target.h"

namespace vaulder_app::gallery {
namespace {

// Uses show instead of a modal exec, so control comes straight back and the page can take the
// picture itself. Ending with the cancel result means that no prompt is answered with a consent.
// The dialog stays the caller's and is destroyed at the end of the caller's block.
void Shoot(CPromptDialog& dialog, const char* file) {
  dialog.show();
  Settle();
  Save(&dialog, file);
  dialog.done(kPromptCancel);
}

void DocumentPromptsShots() {
  // The long path with spaces and an apostrophe is reused by several prompts, which shows how they
  // lay out such a name.
  const std::string path = "/home/u/Vaulder/work/Users/u's documents/Quarterly report.doc";
  {
    // Each prompt lives in a block of its own, so it is gone before the next one is built and
    // cannot appear in its picture. The null parent makes it a top-level window.
    UndoCheckOutProblemDialog d(nullptr, path);
    Shoot(d, "prompt_undo_checkout_problem.png");
  }
  {
    UndoCheckOutChangedFileDialog d(nullptr, path, true);
    Shoot(d, "prompt_undo_checkout_changed.png");
  }
  {
    UndoCheckOutIncompleteVersionDialog d(nullptr, "Quarterly report.doc", true);
    Shoot(d, "prompt_undo_checkout_incomplete.png");
  }
  {
    OverrideLockConfirmDialog d(nullptr, "user02", "Quarterly report.doc", false);
    Shoot(d, "prompt_override_lock.png");
  }
  {
    CheckInProblemDialog d(nullptr, path);
    Shoot(d, "prompt_check_in_problem.png");
  }
  {
    ExportOverwriteConfirmDialog d(nullptr, "/home/u/Exports/Quarterly report.doc", true);
    Shoot(d, "prompt_export_overwrite.png");
  }
  {
    DeleteConfirmDialog d(nullptr, "Quarterly report.doc", true, true);
    Shoot(d, "prompt_delete.png");
  }
  {
    MarkAllReadDialog d(nullptr);
    Shoot(d, "prompt_mark_all_read.png");
  }
  {
    MarkHiddenDocConfirmDialog d(nullptr, path, true, nullptr);
    Shoot(d, "prompt_mark_for_deletion.png");
  }
  {
    CEditDocViewFileChangedDialog d(nullptr, "Quarterly report.doc", true, false, true, true);
    Shoot(d, "prompt_viewing_copy_changed.png");
  }
  {
    CEditDocFileExistsDialog d(nullptr, "Quarterly report.doc");
    Shoot(d, "prompt_file_exists.png");
  }
  {
    DownloadAndCommandPromptDialog d(nullptr, true, "viewed", "View", true, nullptr, 3500000);
    Shoot(d, "prompt_download_first.png");
  }
  {
    SharingModePromptDialog d(nullptr, 2);
    Shoot(d, "prompt_sharing_mode.png");
  }
  {
    // A document the user may view but not edit, online.
    DoubleClickDialog d(nullptr, true, false, true);
    Shoot(d, "prompt_double_click.png");
  }
  {
    OptionAutoWorkChoiceDialog d(nullptr, true);
    Shoot(d, "prompt_auto_work.png");
  }
  {
    UntrustedFileDialog d(nullptr, "exe", true);
    Shoot(d, "prompt_untrusted_file.png");
  }
  {
    DocumentFlagDialog d(nullptr, 4, "Call the auditors back before Friday.", false, false);
    Shoot(d, "prompt_document_flag.png");
  }
  {
    // Port and queue are declared before the dialog that is given them, so they are destroyed
    // after it.
    testing::RecordingEnginePort port;
    testing::RecordingWipeQueue queue;
    VersionWriteList list;
    // The three lists run in parallel: index 1 stands for object 2, version 3 and the budget file.
    list.object_ids = {1, 2, 3};
    list.version_ids = {4, 3, 7};
    list.files = {path, "/home/u/Vaulder/work/Budget 2027.xls", "/home/u/Vaulder/work/Minutes.txt"};
    CReconstructionDialog dialog(nullptr, port, queue, list, false);
    // Declared after the dialog it points to, so it goes first at the end of the block.
    vaulder_gui::ObjectMessageTarget target(&dialog);
    // The file index counts from zero, so 1 selects the second file. No reconstruction runs here;
    // these two messages stand in for the reports of one.
    static_cast<void>(target.Post(CReconstructionDialog::kFileMessage, 1, 0));
    // The first value packs two numbers: the chain length 3 in the upper 16 bits and the step 2 in
    // the lower 16, together 196610. The progress travels separately as 450.
    static_cast<void>(target.Post(CReconstructionDialog::kProgressMessage, (3u << 16) | 2u, 450));
    dialog.show();
    Settle();
    Save(&dialog, "reconstruction_dialog.png");
    // Hidden without a result code, unlike the prompts that go through Shoot; the destructor then
    // runs at the end of the block.
    dialog.hide();
  }
}

const PageRegistration kDocumentPromptsPage("document_prompts", &DocumentPromptsShots);

}  // namespace
}  // namespace vaulder_app::gallery
