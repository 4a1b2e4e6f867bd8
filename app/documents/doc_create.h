// The creation of documents as the documents area sees it: the welcome document a user's first
// login asks for (the office's welcome text written into the working folder and created in the
// user's own folder), and the answer to a confirmed create: each created document's first
// version queued for upload at the head of the queue, in creation order, with its upload entry
// and, for a file in the working folder, its locked work entry.
//
// A work file's checksum is computed while the upload reads the file, on the engine's thread:
// the sink writes into a list of its own, and the list becomes the work entry's checksum only
// when the upload has finished (`TakeUploadChecksum`, GUI thread), so the state is never
// written from two threads. GUI thread only.
#ifndef APP_DOCUMENTS_DOC_CREATE_H
#define APP_DOCUMENTS_DOC_CREATE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace vaulder_app {

struct Action;
class CDocInterface;
class DocumentActions;
class DocumentsCentral;
class EnginePort;
class WorkingFiles;

// The welcome document's name and description.
inline constexpr char kWelcomeDocumentName[] = "Welcome to Vaulder.rtf";
inline constexpr char kWelcomeDocumentDescription[] = "Vaulder welcome document";

class DocCreate {
 public:
  // None is owned; all outlive this object. `welcome_text` gives the office's welcome text.
  DocCreate(CDocInterface& docs, DocumentsCentral& central, DocumentActions& actions,
            WorkingFiles& working, EnginePort& engine, std::function<std::string()> welcome_text);
  ~DocCreate();
  DocCreate(const DocCreate&) = delete;
  DocCreate& operator=(const DocCreate&) = delete;

  // Writes the welcome file and queues its creation (action 9, login-check mark); false (logged)
  // when the session is not online or a step failed.
  bool CreateWelcomeDocument(QWidget* parent);
  // Queues the created documents' uploads; true when any was processed.
  bool ServerResponseCreateSuccess(Action& action);
  // After an upload of `id` ended: when it `finished`, the checksum it computed becomes the work
  // entry's (when the document has one); an aborted one's is dropped. Nothing for an upload
  // without a checksum.
  void TakeUploadChecksum(uint64_t id, bool finished);

 private:
  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentActions& actions_;
  WorkingFiles& working_;
  EnginePort& engine_;
  std::function<std::string()> welcome_text_;
  // The checksums the running uploads fill, by document.
  std::map<uint64_t, std::shared_ptr<std::vector<uint32_t>>> checksums_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_CREATE_H
