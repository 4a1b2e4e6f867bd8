// The documents area's work-file workflows over one member's engine port, as the program
// assembles them (the interface, its working files, responses, downloads, private data and
// export, Work with Latest Version, View and Edit), with the frame's seams as doubles: queued
// actions and warnings recorded, the trust host as the suite gives it. Beside it the desktop's
// doubles a launch meets: message boxes and file dialogs scripted, programs recorded and
// never started, and an Open With chooser offering one viewer for text. Header-only, for the
// documents area's server suites and benchmarks.
#ifndef APP_TESTING_WORK_FILES_AREA_H
#define APP_TESTING_WORK_FILES_AREA_H

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_responses.h"
#include "app/documents/export/doc_export.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/doc_view_edit.h"
#include "app/documents/workflows/doc_work_latest.h"
#include "app/documents/workflows/working_files.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_wipe_queue.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/recording_process_launcher.h"
#include "gui_components/testing/scripted_file_dialogs.h"
#include "gui_components/utilities/launching.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::testing {

// Installed for its lifetime; `data` receives the desktop entry of the chooser's "Viewer"
// (argv "viewer" and the file).
struct LaunchDoubles {
  explicit LaunchDoubles(const std::filesystem::path& data) {
    vaulder_gui::SetMessageBoxes(&boxes);
    vaulder_gui::SetFileDialogs(&file_dialogs);
    vaulder_gui::SetLauncher(&launcher);
    vaulder_gui::SetOpenWithChooser(&chooser);
    std::filesystem::create_directories(data / "applications");
    std::ofstream(data / "applications" / "viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n"
           "MimeType=text/plain;\n";
    vaulder_gui::SetDesktopDataFolders({data.string()});
    vaulder_gui::PopupRegistry::SetCurrent(&registry);
  }
  ~LaunchDoubles() {
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetDesktopDataFolders({});
    vaulder_gui::SetOpenWithChooser(nullptr);
    vaulder_gui::SetLauncher(nullptr);
    vaulder_gui::SetFileDialogs(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }
  LaunchDoubles(const LaunchDoubles&) = delete;
  LaunchDoubles& operator=(const LaunchDoubles&) = delete;

  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::ScriptedFileDialogs file_dialogs;
  vaulder_gui::RecordingProcessLauncher launcher;
  vaulder_gui::ScriptedOpenWithChooser chooser;
  vaulder_gui::PopupRegistry registry;
};

// `files` outlives the area. The session's folders go below `root` (ending in a separator),
// as `user`'s; the area is started, `started` says whether it started.
struct WorkFilesArea {
  WorkFilesArea(EnginePort& port, DocumentFileAccess& files, const std::string& root,
                const std::string& user, DocViewEdit::TrustHost trust)
      : engine(port),
        central(),
        docs(central, filters, list, engine, engine, engine),
        working(central, port, queue),
        checker(nullptr, &engine),
        responses(docs, central, files, working, checker, nullptr),
        downloads(docs, central, filters, actions, port),
        data(docs, actions, port),
        exporter(docs, central, working, downloads, data, receipts, nullptr,
                 DocExport::Host{[this](int32_t kind, QWidget*) { warnings.push_back(kind); },
                                 [] { return false; }}),
        parts{docs,
              central,
              filters,
              list,
              working,
              downloads,
              data,
              receipts,
              actions,
              files,
              responses,
              checker,
              nullptr,
              [this](int32_t kind, QWidget*) { warnings.push_back(kind); },
              [] { return false; }},
        work(parts),
        view(parts, exporter, work, std::move(trust)) {
    central.root = root;
    central.user = user;
    std::filesystem::create_directories(central.GetTempFolder());
    docs.SetActive(true);
    started = docs.Start(DocStartRecord());
  }
  ~WorkFilesArea() { docs.Stop(); }
  WorkFilesArea(const WorkFilesArea&) = delete;
  WorkFilesArea& operator=(const WorkFilesArea&) = delete;

  EnginePort& engine;
  RecordingDocumentsCentral central;
  SetDocumentFilters filters;
  RecordingDocumentList list;
  RecordingDocumentActions actions;
  RecordingWipeQueue queue;
  CDocInterface docs;
  WorkingFiles working;
  ChecksumDialogChecker checker;
  DocResponses responses;
  DocDownloads downloads;
  DocPrivateData data;
  RecordingDocumentReceipts receipts;
  // The warning kinds shown, in order.
  std::vector<int32_t> warnings;
  DocExport exporter;
  DocWorkflowParts parts;
  DocWorkLatest work;
  DocViewEdit view;
  bool started = false;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_WORK_FILES_AREA_H
