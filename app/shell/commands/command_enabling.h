// Command enabling: whether a command id of the frame's menus, toolbar, accelerators and list
// context menus may run now. The session's own commands are decided here from the frame's and
// the central interface's state; the documents, messages, backup jobs, user list and chat
// answer for their own numbers. Nothing is cached: the state is read when a menu opens, when
// the toolbar is brought up to date and again by each handler before it acts.
//
// GUI thread only. The rules only read flags and counters and allocate nothing.
#ifndef APP_SHELL_COMMANDS_COMMAND_ENABLING_H
#define APP_SHELL_COMMANDS_COMMAND_ENABLING_H

#include <cstdint>

#include "app/core/internal_command.h"
#include "app/shell/central/central_seams.h"

namespace vaulder_app {

// The state the rules read, owned by the frame (connection state, locked out, waiting for the
// server, security-officer level, the log file), the central interface (whether it exists,
// session ending, filter history, active area) and the office policy in use.
struct SessionFacts {
  bool central_exists = false;
  bool locked_out = false;
  bool waiting = false;  // a request or a connect is outstanding
  ConnectionState connection = kDisconnected;
  bool session_ending = false;
  int32_t officer_level = -1;  // -1 none, 0 office, 1 section, 2 subsection
  int32_t history_position = -1;
  int32_t history_count = 0;
  int32_t password_reset_mode = 0;    // 0 disabled, 1 enabled, 2 optional
  int32_t account_recovery_mode = 0;  // the same
  int32_t active_type = 0;            // ActiveType; 0 none
  bool log_file_open = false;

  bool Online() const { return !session_ending && connection == kOnline; }
  bool Offline() const { return connection == kOffline; }
  bool SessionOpen() const { return Online() || Offline(); }
};

// Reads the facts when asked; the frame implements it over itself and the central interface.
class SessionFactsSource {
 public:
  virtual ~SessionFactsSource() = default;
  virtual void ReadSessionFacts(SessionFacts& facts) = 0;
};

// An area's own test of a command number; each answers for its own numbers only.
class CommandTest {
 public:
  virtual ~CommandTest() = default;
  virtual bool IsCommandEnabled(int32_t number) = 0;
};

// The areas' tests (not owned; none stands for an area that enables nothing), with the test
// that answers each area number: the frame names its areas seldom and asks them often, so the
// owner of every number is looked up once here rather than at every snapshot.
class CommandAreaTests {
 public:
  // The areas' numbers run from the first document number to the chat's; the session owns
  // the numbers on either side.
  static constexpr int32_t kAreaNumbers = kNumberNewChat - kNumberFirstDocument + 1;

  CommandAreaTests() : CommandAreaTests(nullptr, nullptr, nullptr, nullptr, nullptr) {}
  // Documents answer 15 to 63, messages 64 to 83, backup 84 to 88, users 89 to 92, chat 93.
  CommandAreaTests(CommandTest* documents, CommandTest* messages, CommandTest* backup,
                   CommandTest* users, CommandTest* chat);

  // Per command number its area's test; one that enables nothing for a missing area and for
  // the session's own numbers (which no area answers).
  CommandTest* const* ByNumber() const { return by_number_; }
  // The same for a frame locked out: every number's test enables nothing.
  static CommandTest* const* LockedOut();

 private:
  CommandTest* by_number_[kNumberCount];
};

// The enable states of one moment: the session's own rules decided once from the facts, the
// areas' numbers asked of their tests when looked up. A menu or the toolbar takes one snapshot
// and asks it for each of its items. It refers to the table of `areas`, which must outlive it.
class CommandStates {
 public:
  // Cheap enough to take per menu: the session's rules come back as two words of a table
  // built with the program, and the areas' tests are the table `areas` already holds, so a
  // snapshot copies nothing per number.
  CommandStates(const SessionFacts& facts, const CommandAreaTests& areas)
      : session_(SessionBits(facts)),
        tests_(facts.locked_out ? CommandAreaTests::LockedOut() : areas.ByNumber()) {}

  // Whether internal command `number` (0 to 98) is enabled. A number outside that range is a
  // broken invariant.
  // Menus ask this for every item each time they open: a session number is one bit, an
  // area's number one call through the test stored for that very number (no owner lookup, no
  // check for a missing area; while locked out no bit is set and every number's test is one
  // that enables nothing).
  bool IsEnabled(int32_t number) const {
    if (static_cast<uint32_t>(number) >= static_cast<uint32_t>(kNumberCount)) OutOfRange();
    const auto area_index = static_cast<uint32_t>(number - kNumberFirstDocument);
    if (area_index < static_cast<uint32_t>(CommandAreaTests::kAreaNumbers)) {
      return tests_[number]->IsCommandEnabled(number);
    }
    return (((number < 64 ? session_.low : session_.high) >> (number & 63)) & 1) != 0;
  }

 private:
  // Bit n of the 128 is the session's number n; none set while locked out.
  struct Bits {
    uint64_t low = 0;
    uint64_t high = 0;
  };
  static Bits SessionBits(const SessionFacts& facts);
  [[noreturn]] static void OutOfRange();

  Bits session_;
  CommandTest* const* tests_;
};

// Whether internal command `number` (0 to 98) is enabled now (a snapshot of one number).
bool IsCommandEnabled(int32_t number, const SessionFacts& facts, const CommandAreaTests& areas);

// The frame's update handler for command `id`: the table's ids, the context ids, the New
// submenu's range, Status Window and Error Log. Returns false for an id with no number (a
// context id while no area gives it one). The backup list's five ids follow the backup rules
// like every other mapped id. Any other id is a broken invariant.
bool IsCommandIdEnabled(uint32_t id, const SessionFacts& facts, const CommandStates& states);
bool IsCommandIdEnabled(uint32_t id, const SessionFacts& facts, const CommandAreaTests& areas);

// Whether the update handler decides id `id` (so the menus leave every other id alone).
bool IsUpdatedCommandId(uint32_t id);

}  // namespace vaulder_app

#endif  // APP_SHELL_COMMANDS_COMMAND_ENABLING_H
