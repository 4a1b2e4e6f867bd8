/*
 * Decides whether a command may run. The session's own rules are worked out at build time for
 * every combination of seven conditions, so a snapshot packs the facts into an index, copies that
 * row and adds Back and Forward, which depend on the history. Area numbers go through a per-number
 * table of tests in which a do-nothing test fills the gaps. Command ids are first turned into
 * numbers, then asked of the snapshot.
 */
#include "app/shell/commands/command_enabling.h"

#include <algorithm>
#include <iterator>

#include "engine/base/fatal_error.h"

namespace vaulder_app {

namespace {

// Sets the bit of `number` when `enabled`, without a branch.
constexpr void Set(uint64_t (&bits)[2], int32_t number, bool enabled) {
  // Numbers 0 to 63 live in word 0 and the rest in word 1: 94 gives word 94 >> 6 = 1 and bit 94 &
  // 63 = 30. The OR can only add a bit, so the words must start at zero.
  bits[number >> 6] |= static_cast<uint64_t>(enabled) << (number & 63);
}

// The conditions the session's rules read (but the filter history), as the bits of a state.
constexpr uint32_t kOnlineState = 1;
constexpr uint32_t kOfflineState = 2;
constexpr uint32_t kWaitingState = 4;
constexpr uint32_t kOfficerState = 8;
constexpr uint32_t kOfficeOfficerState = 16;
constexpr uint32_t kResetState = 32;
constexpr uint32_t kRecoveryState = 64;
constexpr uint32_t kSessionStates = 128;

// The session's rules but Back and Forward, decided for every state when the program is built,
// so that a snapshot packs its state and takes its row.
struct SessionRules {
  uint64_t bits[kSessionStates][2];
};

constexpr SessionRules MakeSessionRules() {
  SessionRules rules{};
  for (uint32_t state = 0; state < kSessionStates; ++state) {
    const bool online = (state & kOnlineState) != 0;
    const bool offline = (state & kOfflineState) != 0;
    const bool waiting = (state & kWaitingState) != 0;
    const bool officer = (state & kOfficerState) != 0;
    const bool office_officer = (state & kOfficeOfficerState) != 0;
    const bool reset = (state & kResetState) != 0;
    const bool recovery = (state & kRecoveryState) != 0;
    const bool open = online || offline;
    // Offline counts as open but never as ready, so commands that need the server stay off there.
    const bool ready = online && !waiting;
    uint64_t(&bits)[2] = rules.bits[state];
    // While connecting, the session is waiting but neither online nor offline: Connect is off and
    // Disconnect is the one command left on.
    Set(bits, kNumberConnect, !online && !offline && !waiting);
    Set(bits, kNumberDisconnect, open || waiting);
    Set(bits, kNumberLockout, open && !waiting);
    Set(bits, kNumberViewSecurityPolicy, open && !waiting);
    Set(bits, kNumberChangeStatus, ready);
    Set(bits, kNumberEditMyDetails, ready);
    Set(bits, kNumberChangePassword, ready);
    Set(bits, kNumberManageKeys, ready);
    Set(bits, kNumberKeySigning, ready);
    Set(bits, kNumberOptions, ready);
    Set(bits, kNumberEditSecurityPolicy, ready && office_officer);
    Set(bits, kNumberShareGroups, ready && office_officer);
    Set(bits, kNumberUserManager, ready && officer);
    Set(bits, kNumberCoordinateResetPassword, ready && officer && reset);
    Set(bits, kNumberEnrollPasswordReset, ready && reset);
    Set(bits, kNumberCoordinateAccountRecovery, ready && officer && recovery);
    Set(bits, kNumberEnrollAccountRecovery, ready && recovery);
    Set(bits, kNumberParticipateAccountRecovery, ready && recovery);
  }
  return rules;
}
constexpr SessionRules kSessionRules = MakeSessionRules();

// Stands in for a missing area (and for every area while locked out), so that a lookup never
// has to ask whether its area exists.
class NoArea final : public CommandTest {
 public:
  bool IsCommandEnabled(int32_t) override { return false; }
};
NoArea kNoArea;

struct LockedOutTests {
  constexpr LockedOutTests() { std::fill(std::begin(tests), std::end(tests), &kNoArea); }
  CommandTest* tests[kNumberCount];
};
constinit const LockedOutTests kLockedOutTests;

}  // namespace

CommandAreaTests::CommandAreaTests(CommandTest* documents, CommandTest* messages,
                                   CommandTest* backup, CommandTest* users, CommandTest* chat) {
  // Every slot gets a valid test before the areas overwrite theirs, so a null area or a session
  // number never leaves an uninitialised pointer.
  std::fill(std::begin(by_number_), std::end(by_number_), &kNoArea);
  const auto fill = [this](int32_t first, int32_t last, CommandTest* test) {
    // `last` is inclusive, hence the + 1: backup's 84 to 88 fills five slots.
    if (test != nullptr) std::fill(by_number_ + first, by_number_ + last + 1, test);
  };
  fill(kNumberFirstDocument, kNumberLastDocument, documents);
  fill(kNumberFirstMessage, kNumberLastMessage, messages);
  fill(kNumberFirstBackup, kNumberLastBackup, backup);
  fill(kNumberSelectAllUsers, kNumberNewChatWithUsers, users);
  fill(kNumberNewChat, kNumberNewChat, chat);
}

CommandTest* const* CommandAreaTests::LockedOut() { return kLockedOutTests.tests; }

CommandStates::Bits CommandStates::SessionBits(const SessionFacts& facts) {
  // While locked out nothing is enabled: no bit is set and no area's test is asked.
  if (facts.locked_out) return {};
  const bool online = facts.Online();
  const bool offline = facts.Offline();
  // Level 0 sets both officer bits, levels 1 and 2 only the first. Online at level 0 with reset on
  // and recovery off gives 1 + 8 + 16 + 32 = 57.
  const uint32_t state = (online ? kOnlineState : 0) | (offline ? kOfflineState : 0) |
                         (facts.waiting ? kWaitingState : 0) |
                         (facts.officer_level >= 0 ? kOfficerState : 0) |
                         (facts.officer_level == 0 ? kOfficeOfficerState : 0) |
                         (facts.password_reset_mode != 0 ? kResetState : 0) |
                         (facts.account_recovery_mode != 0 ? kRecoveryState : 0);
  uint64_t bits[2] = {kSessionRules.bits[state][0], kSessionRules.bits[state][1]};
  const bool open = online || offline;
  // Waiting does not matter here, so the history stays usable during a request. Position 1 of 3
  // enables both, 2 of 3 only Back, 0 of 2 only Forward. The >= 0 test keeps position -1 from
  // enabling Forward.
  Set(bits, kNumberBack, open && facts.history_position > 0);
  Set(bits, kNumberForward,
      open && facts.history_position >= 0 && facts.history_position < facts.history_count - 1);
  return {bits[0], bits[1]};
}

void CommandStates::OutOfRange() {
  vaulder::FatalErrorText("CentralInterface", "CCentralInterface::IsCommandEnabled", __LINE__,
                          "illegal/unknown command");
}

bool IsCommandEnabled(int32_t number, const SessionFacts& facts, const CommandAreaTests& areas) {
  return CommandStates(facts, areas).IsEnabled(number);
}

bool IsUpdatedCommandId(uint32_t id) {
  int32_t number;
  return GetInternalCommand(id, number) || IsContextCommand(id) || id == kIdStatusWindow ||
         id == kIdErrorLog;
}

bool IsCommandIdEnabled(uint32_t id, const SessionFacts& facts, const CommandAreaTests& areas) {
  return IsCommandIdEnabled(id, facts, CommandStates(facts, areas));
}

bool IsCommandIdEnabled(uint32_t id, const SessionFacts& facts, const CommandStates& states) {
  // These two ids are answered before the central interface is looked at, so they work without one
  // and while locked out.
  if (id == kIdStatusWindow) return true;
  if (id == kIdErrorLog) return facts.log_file_open;
  if (!facts.central_exists) return false;
  int32_t number;
  if (!GetInternalCommand(id, number)) {
    if (!IsContextCommand(id)) {
      vaulder::FatalErrorText("MainFrm", "CMainFrame::OnUpdateCommand", __LINE__,
                              "illegal/unknown command ID");
    }
    number = ContextCommandNumber(id, facts.active_type);
    // A negative number must stop here, since IsEnabled treats it as out of range and ends in the
    // fatal error.
    if (number < 0) return false;
  }
  return states.IsEnabled(number);
}

}  // namespace vaulder_app
