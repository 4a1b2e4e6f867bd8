// What the filter tree asks of the central interface (CCentralInterface implements it; tests
// and the gallery record it).
#ifndef APP_SHELL_TREES_HOST_TREE_CENTRAL_H
#define APP_SHELL_TREES_HOST_TREE_CENTRAL_H

#include <QStringList>
#include <cstdint>

class COptions;

namespace vaulder_app {

class HostTreeCentral {
 public:
  virtual ~HostTreeCentral() = default;
  // The user chose a filter (a fixed filter id or a folder's id).
  virtual void SetFilter(uint32_t filter_id) = 0;
  virtual uint32_t GetCurrentFilter() const = 0;
  virtual int32_t GetActiveType() const = 0;
  // The user options the filters follow (hidden filters, counts); none between sessions
  // (nothing hidden, no counts).
  virtual const COptions* GetFilterOptions() = 0;
  // Moves the documents of the folder at `source` (and below) to `destination`.
  virtual void MoveFolderToFolder(const QStringList& destination, const QStringList& source) = 0;
  // The folder at `path` was dragged beyond this program's windows, the button still held: the
  // desktop's drag carries it on to another running instance.
  virtual void DragFolderToDesktop(const QStringList& path) = 0;
  // A command of the folder's context menu, for the main window.
  virtual void SendFrameCommand(uint16_t command_id) = 0;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_TREES_HOST_TREE_CENTRAL_H
