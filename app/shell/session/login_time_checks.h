// LoginCheckRunner: the steps a user is forced through after every online login before the
// session is usable: the first security officer configures the policy, a user without keys
// (or with a recovered key) sets a password and makes keys, an expired key set is replaced,
// an expired or no longer compliant password is changed, and password reset and account
// recovery are enrolled in (or withdrawn from) as the policy demands.
//
// Run() finds the first step that applies, runs its dialog through the prompt seam, queues
// the resulting update (each action marked as a login check) and returns; the frame runs it
// again when those requests have succeeded, until a pass finds nothing and sets the
// login-work-complete flag. Cancelling a forced step ends the session (except the
// account-recovery enrolment, which the user may decline). The main frame runs one pass per
// call through FrameLoginChecks (frame_login_checks.h): at the login completion and after each
// request success while the login work is not complete. Widget-free: the frame, the
// central interface, the engine port's users-and-keys role and the prompt seam are all it
// touches. GUI thread.
#ifndef APP_SHELL_SESSION_LOGIN_TIME_CHECKS_H
#define APP_SHELL_SESSION_LOGIN_TIME_CHECKS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"

class ClearBuffer;
class COfficeOptions;
class vaulder_user;

namespace vaulder_app {

class CCentralInterface;
class UsersKeysPort;
class PromptSeam;

// What the checks need of the main frame.
class LoginCheckFrame {
 public:
  virtual ~LoginCheckFrame() = default;
  // The frame's cached office options and their signature for the session; none when it
  // holds none (then a default, unconfigured policy stands in).
  virtual COfficeOptions* GetCachedOfficeOptions() = 0;
  virtual const ClearBuffer* GetCachedOfficeOptionsSignature() = 0;
  // -1 no security officer; else 0 office, 1 section, 2 subsection.
  virtual int32_t GetSecurityOfficerLevel() = 0;
  // A message box with the error icon.
  virtual void ShowErrorMessage(const std::string& text) = 0;
  // Ends the session (the frame's disconnect, without closing the program).
  virtual void Disconnect(bool close_after) = 0;
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
};

class LoginCheckRunner {
 public:
  LoginCheckRunner(UsersKeysPort& engine, PromptSeam& prompts, LoginCheckFrame& frame,
                   CCentralInterface& central);
  ~LoginCheckRunner();
  LoginCheckRunner(const LoginCheckRunner&) = delete;
  LoginCheckRunner& operator=(const LoginCheckRunner&) = delete;

  // A new login (or the return to the disconnected state): the login work is not complete and
  // the deferred actions are deleted.
  void Reset();

  // One pass. True: a step was started (its actions are queued) or every check passed (then
  // IsLoginWorkComplete()). False: the checks stopped (a question the engine could not answer,
  // a dialog the popup registry closed, a refusal); after a refusal the session was ended.
  // A call while a pass's dialog is open returns true at once.
  [[nodiscard]] bool Run();

  bool IsLoginWorkComplete() const { return login_work_complete_; }

  // Whether an action a pass queued still waits in the queue (the one whose success is being
  // handled has left it): the frame runs the next pass only after the last of them.
  bool HasPendingActions();

  // The actions held back until the login work is complete (the welcome message and document
  // of a first login, the new-keys message of a recovered key), in their order, each marked as
  // a login check; the login continuation queues them. Handed over once.
  std::vector<std::unique_ptr<Action>> TakeDeferredActions();

 private:
  struct Pass;
  bool RunPass();
  bool ConfigurePolicy(Pass& pass);
  bool RenewKeys(Pass& pass);
  bool ChangePassword(Pass& pass, bool expired);
  bool FirstLogin(Pass& pass, bool recovered);
  // Each sets `done` when it queued a step.
  bool PasswordReset(Pass& pass, bool& done);
  bool AccountRecovery(Pass& pass, bool& done);
  bool RemoveInvalidDisclosures(Pass& pass, bool& done);
  // Marked as a login check, queued at the tail.
  void Queue(std::unique_ptr<Action> action);
  void QueueUser(std::unique_ptr<vaulder_user> user, int32_t group);
  // A refused forced step: the session ends.
  void Refuse();

  UsersKeysPort& engine_;
  PromptSeam& prompts_;
  LoginCheckFrame& frame_;
  CCentralInterface& central_;
  bool login_work_complete_ = false;
  bool running_ = false;
  std::vector<std::unique_ptr<Action>> deferred_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_SESSION_LOGIN_TIME_CHECKS_H
