/*
 * Sends finished log lines to a file, a pane or, when neither exists, a message box.
 * Initialisation must come first and closing last, since the other calls, apart from setting the
 * message box, lock the section those two create and delete. The file, its path and the pane
 * change under that section.
 */
#include "engine/base/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "engine/base/critical_section.h"
#include "engine/base/log.h"

namespace vaulder {

const char kLogFileName[] = "vaulder_log.txt";

namespace {

critical_section g_log_section;
// Guarded by g_log_section.
std::FILE* g_log_file = nullptr;
std::string g_log_path;
LogLineViewer g_log_pane = nullptr;

// Atomic because it is set without taking the section.
std::atomic<LogLineViewer> g_log_message_box{nullptr};

void CloseOpenFile() {
  if (g_log_file != nullptr) std::fclose(g_log_file);
  g_log_file = nullptr;
}

}  // namespace

void InitializeLog() {
  // The section must exist before the sink is installed, because AppendLogLine locks it.
  InitializeCriticalSectionWithSpin(&g_log_section);
  SetLogSink(&AppendLogLine);
}

void AppendLogLine(const char* line) {
  critical_section_guard guard(&g_log_section);
  if (g_log_file != nullptr) {
    std::fputs(line, g_log_file);
    std::fputc('\n', g_log_file);
    // Flushed per line, so the text has left the process's buffer if it stops right after.
    std::fflush(g_log_file);
  }
  if (g_log_pane != nullptr) g_log_pane(line);
  if (g_log_file == nullptr && g_log_pane == nullptr) {
    if (const LogLineViewer box = g_log_message_box.load()) box(line);
  }
}

void SetLogPane(LogLineViewer pane) {
  critical_section_guard guard(&g_log_section);
  g_log_pane = pane;
}

void SetLogMessageBox(LogLineViewer box) { g_log_message_box.store(box); }

bool OpenLogFile(const std::string& folder) {
  critical_section_guard guard(&g_log_section);
  g_log_path = folder;
  if (g_log_path.empty() || g_log_path.back() != '/') g_log_path += '/';
  g_log_path += kLogFileName;
  // The old file is closed before the new one is tried, so after a failure no file is open and
  // lines go to the pane or the box.
  CloseOpenFile();
  const int fd = open(g_log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  g_log_file = fd >= 0 ? fdopen(fd, "a") : nullptr;
  if (g_log_file != nullptr) return true;
  if (fd >= 0) {
    // When fdopen fails the descriptor is still owned here. Closing it may change errno, which the
    // failure line quotes.
    const int error = errno;
    close(fd);
    errno = error;
  }
  // Copied because the path is emptied before the line is written.
  const std::string failed = g_log_path;
  g_log_path.clear();
  // The section is re-entrant: this line reaches AppendLogLine on the same thread.
  WriteLogLine("OpenLogFile - cannot open " + failed + ": " + GetLastErrorText());
  return false;
}

std::string GetLogFilePath() {
  critical_section_guard guard(&g_log_section);
  return g_log_path;
}

void CloseLogFile() {
  // Lines written after this point are dropped rather than sent into a deleted section.
  SetLogSink(nullptr);
  {
    // The inner scope lets the guard leave the section before it is deleted.
    critical_section_guard guard(&g_log_section);
    CloseOpenFile();
    g_log_path.clear();
  }
  DeleteCriticalSection(&g_log_section);
}

}  // namespace vaulder
