/*
 * Prepares two files for comparison and hands them to an outside tool, and opens the file manager
 * on the work folder. CompareChanges checks one document, copies its work file and a stored
 * version to temporary paths, and decides which of the two is the base. ShowDifferences then
 * builds an argument vector, either for a generated Python script that drives LibreOffice or for
 * the user's own command, and starts it without waiting for the result. Message boxes can appear
 * between steps, so the session and lock-out checks are repeated along the way.
 */
#include "app/documents/workflows/doc_compare.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_responses.h"
#include "app/documents/doc_seams.h"
#include "app/documents/doc_targets.h"
#include "app/documents/export/doc_export.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/file_utilities.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/desktop_entries.h"
#include "gui_components/utilities/launching.h"
#include "gui_components/utilities/process_launcher.h"

namespace vaulder_app {

namespace {

constexpr int32_t kViewWarning = 1;
// Shared by three failures in ShowDifferences: LibreOffice is absent, the compare command does not
// split, or the process does not start.
constexpr char kUnableToRun[] =
    "Unable to run script.\n\nThis may also be caused by the script itself being incorrect or "
    "the script type not being supported on this machine.";

std::string LowerAscii(std::string text) {
  // Shifts just A to Z, so the result does not depend on the locale and the bytes of non-ASCII
  // UTF-8 characters pass through unchanged. "DOCX" becomes "docx".
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

// The text after the last dot of the file name; none when there is no dot or the dot starts
// the name.
std::string ExtensionOf(const std::string& path) {
  // The folder part is cut off first, so a dot in a folder name does not count: "/tmp/a.b/readme"
  // has no extension, while "/tmp/plan.v2.docx" gives "docx".
  const std::string name = FileNameOfPath(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Expects the extension in lower case and without its dot, as ShowDifferences passes it; "DOCX"
// would not match.
bool IsWordProcessorType(const std::string& extension) {
  return extension == "doc" || extension == "docx" || extension == "rtf" || extension == "wps";
}

// "<base><middle>.<extension>", without the dot when there is no extension.
std::string Named(const std::string& base, const std::string& middle, const std::string& ext) {
  // With base "Plan", middle " (work)" and extension "docx" this gives "Plan (work).docx". Keeping
  // the extension last matters, because ShowDifferences chooses the tool by it.
  return ext.empty() ? base + middle : base + middle + "." + ext;
}

// Creates the file anew (no link followed, owner-only) holding `text`; false with errno set.
bool WriteNewFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = vaulder::WriteFileFully(fd, text.data(), text.size());
  // Kept because close can overwrite errno, and the caller shows the reason to the user.
  const int error = errno;
  // A close that fails after a complete write still counts as a failure, since a delayed write
  // error may first show up there. errno is then the one close set.
  if (::close(fd) != 0 && written) return false;
  errno = error;
  return written;
}

// Copies the file's bytes to a new file at `to` (an entry already there is replaced).
bool CopyWorkFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  ::unlink(to.c_str());
  // O_EXCL makes the open fail if an entry has appeared at this path since the unlink, so the copy
  // goes into a file created here and not into somebody else's.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    errno = error;
    return false;
  }
  char buffer[65536];
  bool ok = true;
  // Copies in blocks of 64 KiB and takes a block that is not full as the end of the file. 100000
  // bytes take two rounds, 65536 and 34464; exactly 65536 bytes take one full round and then a
  // read of zero.
  for (;;) {
    size_t read = 0;
    if (!vaulder::ReadFileFully(in, buffer, sizeof buffer, &read)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    if (!vaulder::WriteFileFully(out, buffer, read)) {
      ok = false;
      break;
    }
    if (read < sizeof buffer) break;
  }
  const int error = errno;
  ::close(in);
  if (::close(out) != 0) ok = false;
  // A partial copy is removed, so that a failed call does not leave a truncated file that looks
  // like a usable one.
  if (!ok) {
    ::unlink(to.c_str());
    errno = error;
  }
  return ok;
}

}  // namespace

std::optional<std::vector<std::string>> CompareArguments(const std::string& command,
                                                         const std::string& base,
                                                         const std::string& changed,
                                                         const std::string& result) {
  // The command is split before the paths are put in, so a space in a path cannot create an extra
  // argument: "meld %1 %2" gives three arguments even when the base is "/tmp/my plan.txt".
  const auto words = vaulder_gui::SplitExec(command);
  if (!words || words->empty()) return std::nullopt;
  std::vector<std::string> argv;
  for (const std::string& word : *words) {
    // One pass over the word: a path holding "%2" is never expanded again.
    std::string expanded;
    for (size_t i = 0; i < word.size(); ++i) {
      // The length test lets a percent sign at the end of a word through as plain text, and so are
      // "%0" and "%4". Only one digit is read, so "%12" becomes the base path followed by "2".
      if (word[i] == '%' && i + 1 < word.size() && word[i + 1] >= '1' && word[i + 1] <= '3') {
        expanded += word[i + 1] == '1' ? base : word[i + 1] == '2' ? changed : result;
        // Steps over the digit; the loop's own increment has the percent sign covered.
        ++i;
      } else {
        expanded.push_back(word[i]);
      }
    }
    argv.push_back(std::move(expanded));
  }
  return argv;
}

// The script exits with 2 on a wrong argument count and with 1 when LibreOffice has not answered
// after 120 tries half a second apart, about a minute. A random pipe name ties the connection to
// the instance this run started, and the finally block ends that instance even when loading or
// comparing fails. The text is a raw string holding Python, so its indentation matters, and a
// closing parenthesis directly followed by a double quote would end the literal early.
const char* WordProcessorCompareScript() {
  return R"(# Vaulder document comparison, run as: python3 <this script> BASE CHANGED RESULT
#
# Drives LibreOffice's own comparison through its UNO bridge: the changed document is loaded
# hidden, compared against the base (its tracked changes then show what the changed document
# added and removed) and saved as RESULT, which is then opened for the user. The comparison of
# the other desktop's word processor had three generations (versions 9, 10 and 11, and 12 and
# later; compare targets selected 0, current 1, new 2), and some of them reversed the direction
# of the comparison; LibreOffice compares in one direction only: base to changed.
import os
import subprocess
import sys
import time
import uuid

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def url(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))


def main():
    if len(sys.argv) != 4:
        return 2
    base, changed, result = sys.argv[1:4]
    pipe = "vaulder_compare_" + uuid.uuid4().hex
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore",
                               "--nologo", "--accept=pipe,name=" + pipe + ";urp;"])
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    context = None
    for _ in range(120):
        try:
            context = resolver.resolve(
                "uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext")
            break
        except Exception:
            time.sleep(0.5)
    if context is None:
        office.kill()
        return 1
    manager = context.ServiceManager
    desktop = manager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    try:
        document = desktop.loadComponentFromURL(url(changed), "_blank", 0,
                                                (prop("Hidden", True),))
        dispatcher = manager.createInstanceWithContext(
            "com.sun.star.frame.DispatchHelper", context)
        frame = document.getCurrentController().getFrame()
        dispatcher.executeDispatch(frame, ".uno:CompareDocuments", "", 0,
                                   (prop("URL", url(base)),))
        document.storeToURL(url(result), ())
        document.close(True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            office.kill()
    subprocess.Popen(["xdg-open", result])
    return 0


sys.exit(main())
)";
}

// Picks a path but does not create or reserve it, so a second call with the same name may return
// the same path until a file exists there. Callers that need two paths at once pass different
// names.
std::string UniqueTempPath(const std::string& folder, const std::string& name) {
  std::string path;
  std::string failed_at;
  if (MakeWorkingPath(folder, {}, name, path, failed_at) != WorkingPathResult::kMade) {
    vaulder::WriteLogLine("CCentralInterface::CreateTempFileName - refused: " + failed_at);
    return std::string();
  }
  // Holds the candidates found on disk. Handing the list back to UniqueExportPath makes it move on
  // to another name in the next round; the loop ends at the first path that does not exist.
  std::vector<std::string> taken;
  for (;;) {
    const std::string candidate = UniqueExportPath(path, taken);
    if (!PathExists(candidate)) return candidate;
    taken.push_back(candidate);
  }
}

DocCompare::DocCompare(DocWorkflowParts parts, ProgramPresent present)
    : p_(std::move(parts)), present_(std::move(present)) {}

// False covers refusals and failures as well as a comparison that was started from here, so it
// must not be read as an error. The one way to return true is the answer of CheckOneDocument.
bool DocCompare::CompareChanges(uint64_t id) {
  if (WorkflowLockedOut(p_)) return false;
  vaulder_object_info info;
  if (!p_.docs.GetObjectInfo(info, id, kPartsWorkflow, true)) return false;
  if (!p_.docs.CanCompareDocument(info)) return false;
  // Describes this same comparison for the same document, so that it can run again after a
  // download. Ownership passes to CheckOneDocument below.
  auto follow_up = std::make_unique<Action>();
  follow_up->type = kActionCompareChanges;
  follow_up->object_type = kDocumentObjectType;
  follow_up->object_ids = {id};
  const std::optional<bool> checked = CheckOneDocument(
      p_, info, "compared", "Compare",
      "This document currently has a new version being uploaded to the server that is not yet "
      "complete.\nThe version you will be comparing is the last complete version.\n\nDo you "
      "wish to continue?",
      "This document does not have its newest version downloaded and so that version cannot be "
      "compared.\n\nDo you wish instead to compare the most recent version that you have "
      "downloaded?",
      std::move(follow_up));
  // A value means the check has settled the matter and its answer is returned as it stands; no
  // value means the comparison continues here.
  if (checked) return *checked;
  QWidget* const frame = p_.frame;
  // Asked again after each step that may have put a question to the user, because the session can
  // end while a box is open.
  if (!WorkflowSessionOpen(p_)) return false;

  std::string work_file;
  int32_t work_version = 0;
  bool locked = false;
  if (!p_.docs.GetStateObject().GetWorkInfo(id, work_file, work_version, locked)) return false;
  const VaulderDocument* header = DocumentHeaderOf(info);
  if (header == nullptr) return false;
  const uint32_t version = UsableVersion(info);
  // The checks above should have ruled out a document with no usable version, so zero here is
  // treated as a broken program state and not as a user error.
  if (version == 0) VAULDER_FATAL("CDocInterface::CompareChanges");
  const std::string base_name = header->GetBaseName();
  const std::string extension = header->GetExtension();
  const std::string temp = p_.central.GetTempFolder();
  // Both names are settled before anything is written, so a refused name stops the work with no
  // copy made. For version 4 of "Plan.docx" they are "Plan (work).docx" and "Plan (version
  // 4).docx".
  const std::string work_copy = UniqueTempPath(temp, Named(base_name, " (work)", extension));
  const std::string version_copy = UniqueTempPath(
      temp, Named(base_name, " (version " + std::to_string(version) + ")", extension));
  if (work_copy.empty() || version_copy.empty()) {
    ShowBox(frame, "Unable to copy file to temporary directory.\nCompare cannot continue.", true);
    return false;
  }

  if (!PathExists(work_file)) {
    ShowBox(frame, "The work file is no longer on disk and so cannot be compared.", true);
    return false;
  }
  const std::string reason = "It must be closed so that it can be copied and compared.";
  // Comes before the copy because the file may still be open in another program; the reason text
  // is passed along for the user. A refusal ends the comparison with no further message from here.
  if (!p_.responses.CanOpenFile(DocumentFileAccess::kRead, work_file, &reason, nullptr)) {
    return false;
  }
  if (!WorkflowSessionOpen(p_)) return false;
  p_.central.SetStatusMessage("Preparing for comparison...");
  // The tool is given this copy and not the work file, so the user's own file is not an argument
  // of the compare program.
  if (!CopyWorkFile(work_file, work_copy)) {
    vaulder::WriteLogLine("CDocInterface::CompareChanges - CopyFile failed, GetLastError = " +
                          std::to_string(errno));
    ShowBox(frame, "Unable to copy file to temporary directory.\nCompare cannot continue.", true);
    p_.central.SetStatusMessage("Comparison preparation failed");
    return false;
  }
  const VersionWriteResult written =
      p_.working.WriteVersionToDisk(frame, id, version, version_copy, false, true, false);
  // The causes are told apart in order: a cancellation changes just the status line, missing
  // content asks for a download, and the rest is logged and reported as a write failure.
  if (!written.success) {
    if (written.cancelled) {
      p_.central.SetStatusMessage("Comparison preparation aborted");
    } else if (written.content_missing) {
      // The version was held a moment ago; the engine drops one whose data file it finds
      // short. Reported as View reports it, not a stop of the program.
      ShowBox(frame, "Document needs to be downloaded.", true);
      p_.central.SetStatusMessage("Comparison preparation failed");
    } else {
      vaulder::WriteLogLine(
          "CDocInterface::CompareChanges - WriteDocumentToDisk returned false, GetLastError = " +
          std::to_string(errno));
      ShowBox(frame, "Failed to write comparison file to disk.\nComparison cannot continue.", true);
      p_.central.SetStatusMessage("Comparison preparation failed");
    }
    return false;
  }
  p_.central.SetStatusMessage("Comparison preparation complete");
  WorkflowWarning(p_, kViewWarning, frame);
  if (!WorkflowSessionOpen(p_)) return false;

  // A locked document's work file counts as the newer side, since the lock is what allows it to be
  // edited.
  bool work_newer = locked;
  // Without the lock the write permission decides, not the content: a read-only file is taken as
  // unchanged and so as the older side, a writable one as changed.
  if (!locked && !IsReadOnlyPath(work_file)) {
    ShowBox(frame,
            "This file was opened for viewing (read-only, not locked), but has since been changed "
            "on disk.\nIt will be considered the newer version in this comparison.",
            false);
    work_newer = true;
  }
  const std::string v = std::to_string(version);
  // The name states the direction. For version 5 and a newer work file it ends in "(version 5 to
  // file on disk)", otherwise in "(file on disk to version 5)". The order of the arguments below
  // must agree with it.
  const std::string result =
      UniqueTempPath(temp, Named(base_name,
                                 work_newer ? " (version " + v + " to file on disk)"
                                            : " (file on disk to version " + v + ")",
                                 extension));
  if (work_newer) {
    ShowDifferences(version_copy, work_copy, result);
  } else {
    ShowDifferences(work_copy, version_copy, result);
  }
  return false;
}

// Checks the pair, builds argv in one of two branches and launches it in one place. An empty
// present_ callback counts as "not installed" in both branches.
void DocCompare::ShowDifferences(const std::string& base, const std::string& changed,
                                 const std::string& result) {
  if (WorkflowLockedOut(p_)) return;
  QWidget* const frame = p_.frame;
  // Case is ignored, so "a.DOCX" and "b.docx" are the same type. Two names without an extension
  // also match and go on to the user's compare command.
  const std::string extension = LowerAscii(ExtensionOf(base));
  if (extension != LowerAscii(ExtensionOf(changed))) {
    ShowBox(frame, "Two files of different types cannot be compared.", true);
    return;
  }
  if (!PathExists(base) || !PathExists(changed)) {
    ShowBox(frame, "At least one of the files you are attempting to compare does not exist.", true);
    return;
  }
  std::vector<std::string> argv;
  if (IsWordProcessorType(extension)) {
    // Without LibreOffice the script cannot run: said before a script is left behind.
    if (!present_ || !present_("soffice")) {
      vaulder::WriteLogLine("CDocInterface::ShowDifferences - LaunchNativeApp returned false");
      ShowBox(frame, kUnableToRun, true);
      return;
    }
    // The script gets a unique name such as "docx compare.py", so a script that an earlier
    // comparison may still be running is not overwritten.
    const std::string script =
        UniqueTempPath(p_.central.GetTempFolder(), extension + " compare.py");
    if (script.empty() || !WriteNewFile(script, WordProcessorCompareScript())) {
      ShowBox(frame,
              std::string("Unable to create comparison script file.\n\nReason: ") +
                  std::strerror(errno),
              true);
      return;
    }
    // Done after the write, since the file has to be writable while its text goes in.
    SetWorkFileReadOnly(script, true);
    argv = {"python3", script, base, changed, result};
  } else {
    const COptions* options = p_.central.GetUserOptions();
    const std::string command = options != nullptr ? options->CompareCommand : std::string();
    // No options, an empty command and one of just spaces or tabs all mean that no compare program
    // is set, which is reported as an unsupported type. A command that has text but does not split
    // gets the other message below.
    if (command.find_first_not_of(" \t") == std::string::npos) {
      ShowBox(frame, "This is not a document type that can be compared.", true);
      return;
    }
    // A returned vector has at least one word, which is what makes the front() calls below valid.
    // The program name is that first word after the paths have been put in.
    const auto made = CompareArguments(command, base, changed, result);
    if (!made) {
      vaulder::WriteLogLine("CDocInterface::ShowDifferences - LaunchNativeApp returned false");
      ShowBox(frame, kUnableToRun, true);
      return;
    }
    // A compare program that is not installed is named, with where to choose another.
    if (!present_ || !present_(made->front())) {
      vaulder::WriteLogLine("CDocInterface::ShowDifferences - no compare program " + made->front());
      ShowBox(frame,
              "The compare program \"" + made->front() +
                  "\" is not installed.\n\nInstall it, or name the program that compares "
                  "your documents in Options, Local, Compare Command.",
              true);
      return;
    }
    argv = *made;
  }
  // The comparison runs as long as the person keeps it open; its exit status is the tool's
  // verdict on the files (diff-like tools end with 1 for "different"), not a launch failure.
  if (!vaulder_gui::Launcher().Start(argv, p_.central.GetTempFolder(), nullptr, {})) {
    vaulder::WriteLogLine("CDocInterface::ShowDifferences - LaunchNativeApp returned false");
    ShowBox(frame, kUnableToRun, true);
  }
}

// Starts from the whole working folder and narrows it to the selected folder's part when documents
// there have work files. If one of the narrowing conditions fails, the whole working folder is
// shown.
void DocCompare::ExploreWorkFiles() {
  if (!WorkflowSessionOpen(p_) || WorkflowLockedOut(p_)) return;
  const std::string working = p_.central.GetWorkingFolder();
  if (working.empty()) VAULDER_FATAL("CDocInterface::ExploreWorkFiles");
  std::string folder;
  std::string failed_at;
  // Made on demand, as the working folder is.
  if (MakeWorkingPath(working, {}, "x", folder, failed_at) != WorkingPathResult::kMade) {
    vaulder::WriteLogLine("CDocInterface::ExploreWorkFiles - refused: " + failed_at);
    return;
  }
  // The call above was made for its effect on disk; its path, which ends in the dummy file name
  // "x", is replaced here by the working folder with one closing slash.
  folder = working.back() == '/' ? working : working + "/";
  std::vector<std::string> path;
  if (p_.filters.HasSelection() && p_.filters.IsFolderSelected() &&
      GetFolderPath(p_.filters, p_.docs.GetCurrentFilter(), path)) {
    std::vector<int64_t> ids;
    p_.filters.GetObjIDsInFilter(p_.docs.GetCurrentFilter(), ids, true);
    const CDocState& state = p_.docs.GetStateObject();
    // One document with work is enough. Without any, the mirrored path is not requested below, so
    // browsing an unused folder does not create an empty directory.
    const bool any = std::any_of(ids.begin(), ids.end(), [&state](int64_t id) {
      return state.HasWork(static_cast<uint64_t>(id));
    });
    // Folder names come from other members: the mirrored path is checked as working paths
    // are, and the working folder itself is shown when it is refused.
    std::string mirrored;
    if (any &&
        MakeWorkingPath(working, path, "x", mirrored, failed_at) == WorkingPathResult::kMade) {
      // Drops the dummy name "x" and keeps the slash: "/work/Legal/x" becomes "/work/Legal/".
      folder = mirrored.substr(0, mirrored.size() - 1);
    }
  }
  vaulder_gui::ExploreFolder(QString::fromStdString(folder), p_.frame);
}

}  // namespace vaulder_app
