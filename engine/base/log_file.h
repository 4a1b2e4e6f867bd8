// The application's log sink: the log file, the log pane, and a message box as last resort.
//
// InitializeLog() makes the log's critical section and installs AppendLogLine as the sink of
// WriteLogLine; it is the application's first step, before anything is logged and before a
// second thread exists. Every other call here may come from any thread: each runs under the
// log's critical section, which also serialises the writers of the file.
#ifndef ENGINE_BASE_LOG_FILE_H
#define ENGINE_BASE_LOG_FILE_H

#include <string>

namespace vaulder {

// The log file's name inside the folder given to OpenLogFile.
extern const char kLogFileName[];

// Receives one finished line on the logging thread (the pane must hand it to its own thread).
using LogLineViewer = void (*)(const char* line);

void InitializeLog();

// Writes the line and a line feed to the open log file and flushes it; shows it in the log
// pane when one is set; shows it in the message box when neither a file nor a pane exists.
void AppendLogLine(const char* line);

// The user interface sets the pane while its central interface exists (nullptr clears it) and
// the message box once.
void SetLogPane(LogLineViewer pane);
void SetLogMessageBox(LogLineViewer box);

// Sets the log path to folder + "/" (unless the folder ends with one) + kLogFileName, closes a
// file that is open and opens the new one for appending (created with mode 0600). When it
// cannot be opened the path is emptied, a line about the failure is logged, and false answered.
bool OpenLogFile(const std::string& folder);

// A copy of the log path ("" when no file is open).
std::string GetLogFilePath();

// Removes the sink, closes the log file if it is open, then ends the log's critical section;
// the application's last step.
void CloseLogFile();

}  // namespace vaulder

#endif  // ENGINE_BASE_LOG_FILE_H
