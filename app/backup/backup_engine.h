// The backup interface's engine operations over the engine port.
#ifndef APP_BACKUP_BACKUP_ENGINE_H
#define APP_BACKUP_BACKUP_ENGINE_H

#include "app/backup/backup_seams.h"

namespace vaulder_app {

// A forward declaration is enough, as only a reference is held here.
class EnginePort;

// Keeps no state besides the port, so each answer reflects the engine at the time of the call.
class EnginePortBackupEngine final : public BackupEngine {
 public:
  explicit EnginePortBackupEngine(EnginePort& port) : port_(port) {}
  bool GetObjectInfo(uint64_t object_id, uint32_t mask, vaulder_object_info& out) override;
  bool FetchJobIds(std::vector<uint64_t>& out) override;
  bool GetUserInfo(std::unique_ptr<vaulder_user_info>& out) override;
  bool CurrentUserHasNullKey(bool& out) override;
  bool StoreBackupState(vaulder_serialized_object& state) override;
  // Leaves `out` null when there is no usable state.
  void RetrieveBackupState(std::unique_ptr<CBackupState>& out) override;
  bool ReconstructRunReport(uint64_t job_id, uint32_t version_id,
                            std::unique_ptr<VaulderBackupJobRunReport>& out) override;
  bool IsOnlineSession() override;
  bool IsOfflineSession() override;
  bool IsSessionReady() override;

 private:
  // Not owned: the port must outlive this object.
  EnginePort& port_;
};

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_ENGINE_H
