// The create wizard's new file (mode 0): made before the pages show, from the desktop's
// template for the name's extension.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/documents/create/create_wiz_dlg.h"
#include "app/documents/create/doc_create_names.h"
#include "app/documents/doc_seams.h"
#include "app/records/create_wiz_params.h"
#include "engine/base/log.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/shell_utilities.h"

namespace vaulder_app {

namespace {

// `stat` follows symbolic links, so a link to a regular file passes, while a folder or a missing
// path does not.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Copies `from` into the new, empty `to_fd`; false on any failure.
bool CopyInto(const std::string& from, int to_fd) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::vector<char> buffer(64 * 1024);
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    ssize_t done = 0;
    // `write` may take fewer bytes than offered. If 65536 were read and 40000 accepted, the next
    // round offers the remaining 25536 from offset 40000.
    while (done < got) {
      const ssize_t put = ::write(to_fd, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ok = false;
        break;
      }
      done += put;
    }
    // The `break` after a failed write leaves only the inner loop; this one ends the copy so that
    // `in` still gets closed.
    if (!ok) break;
  }
  ::close(in);
  return ok;
}

// Always returns false, so a caller can log, tell the user and give up in one return statement.
// The specific reason goes to the log alone.
bool Fail(QWidget* owner, const char* log_line) {
  vaulder::WriteLogLine(log_line);
  vaulder_gui::MessageBoxes().Show(owner, QStringLiteral("Vaulder"),
                                   QStringLiteral("Unable to create new file."),
                                   QMessageBox::Warning, QMessageBox::Ok);
  return false;
}

}  // namespace

// A given `template_name` decides the result by itself: an absolute path is used as it is, a bare
// name is looked up in `templates_folder`, and a relative name containing a slash is refused. If
// that file is missing, there is no fallback to `extension`. An empty result means no template.
std::string FindDefFile(const std::string& templates_folder, const std::string& template_name,
                        const std::string& extension) {
  if (!template_name.empty()) {
    if (template_name.front() == '/') return IsRegularFile(template_name) ? template_name : "";
    if (templates_folder.empty() || template_name.find('/') != std::string::npos) return {};
    const std::string path = templates_folder + "/" + template_name;
    return IsRegularFile(path) ? path : std::string();
  }
  if (templates_folder.empty()) {
    vaulder::WriteLogLine(
        "CCreateWizDlg::FindDefFile - GetSystemFolder returned false or empty path");
    return {};
  }
  QString description;
  QString found;
  if (!vaulder_gui::GetShellNewTemplateIn(QString::fromStdString(templates_folder),
                                          QString::fromStdString(extension), description, found)) {
    return {};
  }
  return found.toStdString();
}

bool PrepareNewFile(CreateWizDlgParams& params, QWidget* owner) {
  CreateWizParams& choices = *params.params;
  // The default is written back into the caller's parameters, not just used for the file here.
  if (choices.name.empty()) choices.name = "New File Name";
  // A name that cannot be one file name is refused later by the name test; the prepared file
  // only needs a place.
  std::string file_name = choices.name;
  // Only the copy changes: "a/b.txt" becomes "a-b.txt" on disk while `choices.name` keeps its
  // slash.
  for (char& c : file_name) {
    if (c == '/') c = '-';
  }
  const std::string temp = params.frame->GetTempFolder();
  std::string folder = temp + "new-XXXXXX";
  // The empty test comes first, as otherwise the folder would be created relative to the working
  // directory. `mkdtemp` replaces the X characters inside `folder` itself, so the path built below
  // uses the real name.
  if (temp.empty() || ::mkdtemp(folder.data()) == nullptr) {
    return Fail(owner, "CCreateWizDlg::PrepareNewFile - failed to create new file");
  }
  const std::string path = folder + "/" + file_name;
  const std::string extension = NameExtension(choices.name);
  std::string templ;
  // Without an extension no template is looked up, even when `params.template_name` is set, and
  // the new file stays empty.
  if (!extension.empty()) {
    const std::string templates = params.templates_folder.empty()
                                      ? vaulder_gui::TemplatesFolder().toStdString()
                                      : params.templates_folder;
    templ = FindDefFile(templates, params.template_name, extension);
  }
  // Mode 0600 limits the file to its owner, and `O_NOFOLLOW` makes the open fail if the last path
  // element is a symbolic link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Fail(owner, templ.empty()
                           ? "CCreateWizDlg::PrepareNewFile - failed to create new file"
                           : "CCreateWizDlg::PrepareNewFile - failed to copy template file");
  }
  const bool copied = templ.empty() || CopyInto(templ, fd);
  // Closed whether or not the copy worked. The result counts too, because some file systems report
  // a failed write only at this point.
  const bool closed = ::close(fd) == 0;
  if (!copied || !closed) {
    ::unlink(path.c_str());
    return Fail(owner, "CCreateWizDlg::PrepareNewFile - failed to copy template file");
  }
  // Replaces whatever the list held with this single path, and only on success; a null
  // `file_names` is accepted.
  if (params.file_names != nullptr) *params.file_names = {path};
  return true;
}

}  // namespace vaulder_app
