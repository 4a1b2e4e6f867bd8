// The main frame's decisions as tables: placements, close requests, the inter-office accept
// conditions, the gauges' throttle and the window titles.
#include "app/shell/main_frame_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

const FrameRect kWorkArea{0, 0, 1000, 1600};  // top, left, bottom, right

struct PlacementCase {
  const char* stored;
  bool move;
  FrameRect rect;
  std::optional<int32_t> show;
};

TEST(MainFrameRulesTest, StoredPlacementsAreRestoredOnTheWorkArea) {
  const PlacementCase cases[] = {
      {"", false, {}, std::nullopt},
      {"10 20 500", false, {}, std::nullopt},  // fewer than four numbers: not used
      {"10 20 500 900 1", true, {10, 20, 500, 900}, 1},
      {"10 20 500 900", true, {10, 20, 500, 900}, 5},          // four numbers: shown normally
      {"10 20 500 300 1", true, {10, 20, 500, 800}, 1},        // narrow: widened to 780
      {"10 1000 500 1100 1", true, {10, 1000, 500, 1600}, 1},  // widened, then cut
      {"-5 -7 2000 2000 1", true, {0, 0, 1000, 1600}, 1},      // kept on the work area
      {"-5 -7 2000 2000 3", false, {}, 3},  // maximised: the position stays as it is
      {"x 1 2 3 4", false, {}, std::nullopt},
      // The settings file may hold any numbers: clamped before any sum (under UBSan, without
      // an overflow).
      {"0 2147483647 10 0 1", true, {0, 16777216, 10, 1600}, 1},
      {"0 100 10 -2147483648 1", true, {0, 100, 10, 880}, 1},
      {"-2147483648 -2147483648 2147483647 2147483647 1", true, {0, 0, 1000, 1600}, 1},
      {"99999999999 99999999999 -99999999999 -99999999999 -99999999999",
       true,
       {16777216, 16777216, -16777216, 1600},
       -16777216},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.stored);
    const PlacementRestore restore = RestorePlacement(c.stored, kWorkArea);
    EXPECT_EQ(restore.move, c.move);
    if (c.move) EXPECT_EQ(restore.rect, c.rect);
    EXPECT_EQ(restore.show, c.show);
  }
}

TEST(MainFrameRulesTest, WithoutAStoredPlacementTheFrameTakesThreeQuartersOfTheWorkArea) {
  EXPECT_EQ(DefaultPlacement(kWorkArea), (FrameRect{125, 200, 875, 1400}));
  // At least 780 wide, unless the work area itself is narrower.
  EXPECT_EQ(DefaultPlacement({0, 0, 600, 900}), (FrameRect{75, 60, 525, 840}));
  EXPECT_EQ(DefaultPlacement({20, 0, 620, 700}), (FrameRect{95, 0, 545, 700}));
}

TEST(MainFrameRulesTest, AMinimisedWindowNeverOverwritesThePlacement) {
  EXPECT_EQ(FormatPlacement({10, 20, 500, 900}, 1, false), "10 20 500 900 1");
  EXPECT_EQ(FormatPlacement({10, 20, 500, 900}, 3, false), "10 20 500 900 3");
  EXPECT_EQ(FormatPlacement({10, 20, 500, 900}, 2, true), std::nullopt);
  // What is written reads back as the same rectangle.
  const PlacementRestore back =
      RestorePlacement(*FormatPlacement({5, 6, 700, 1200}, 1, false), kWorkArea);
  EXPECT_EQ(back.rect, (FrameRect{5, 6, 700, 1200}));
}

struct CloseCase {
  const char* name;
  CloseState state;
  CloseDecision decision;
};

TEST(MainFrameRulesTest, ACloseRequestInEachState) {
  auto with = [](auto change) {
    CloseState s;
    s.engine_in_session = true;
    change(s);
    return s;
  };
  const CloseCase cases[] = {
      {"closing flag set", with([](CloseState& s) { s.closing = true; }), CloseDecision::kClose},
      {"busy", with([](CloseState& s) { s.busy = true; }), CloseDecision::kIgnore},
      {"no session", CloseState{}, CloseDecision::kDoClose},
      {"busy without a session",
       [] {
         CloseState s;
         s.busy = true;
         return s;
       }(),
       CloseDecision::kIgnore},
      {"locked out online", with([](CloseState& s) {
         s.locked_out = true;
         s.central_online = true;
       }),
       CloseDecision::kIgnore},
      {"online", with([](CloseState& s) { s.central_online = true; }),
       CloseDecision::kQueueDisconnect},
      {"offline", with([](CloseState& s) { s.offline = true; }), CloseDecision::kQueueDisconnect},
      {"connecting, transaction running", with([](CloseState& s) {
         s.waiting_for_server = true;
         s.transaction = true;
       }),
       CloseDecision::kAskTransaction},
      {"online, transaction running", with([](CloseState& s) {
         s.central_online = true;
         s.transaction = true;
       }),
       CloseDecision::kAskTransaction},
      {"session ending (neither online nor offline nor waiting)", with([](CloseState&) {}),
       CloseDecision::kIgnore},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecideClose(c.state), c.decision);
  }
}

TEST(MainFrameRulesTest, AnInterOfficeExportIsTakenOnlyByAnIdleOnlineInstance) {
  const AcceptState ready{false, true, false, false, 0};
  EXPECT_TRUE(CanAcceptInterOfficeExport(ready));
  struct Case {
    const char* name;
    AcceptState state;
  };
  const Case refused[] = {
      {"busy", {true, true, false, false, 0}},
      {"offline or disconnected", {false, false, false, false, 0}},
      {"transaction", {false, true, true, false, 0}},
      {"locked out", {false, true, false, true, 0}},
      {"a dialog open", {false, true, false, false, 1}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(CanAcceptInterOfficeExport(c.state));
  }
}

TEST(MainFrameRulesTest, ByteGaugesMoveForZeroAndFullAlwaysAndOtherwiseEvery100ms) {
  struct Step {
    int32_t value;
    uint32_t now;
    bool update;
  };
  const Step steps[] = {
      {30, 1000, false},   // 1 to 50 never move a byte gauge
      {50, 2000, false},   //
      {51, 3000, true},    // above 50, once 100 ms passed
      {400, 3050, false},  // within 100 ms
      {400, 3100, false},  // exactly 100 ms: still too soon
      {400, 3101, true},   //
      {0, 3102, true},     // 0 always
      {976, 3103, true},   // above 975 always
      {975, 3104, false},  // 975 itself waits
  };
  GaugeThrottle gauge(true);
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.value << " at " << step.now);
    EXPECT_EQ(gauge.Admit(step.value, step.now), step.update);
  }
  EXPECT_EQ(gauge.LastValue(), 976);

  GaugeThrottle background(false);
  EXPECT_TRUE(background.Admit(10, 1000));   // small values move the background gauge
  EXPECT_FALSE(background.Admit(20, 1050));  // but not within 100 ms
  EXPECT_TRUE(background.Admit(1000, 1051));
  EXPECT_TRUE(background.Admit(30, 1152));
}

TEST(MainFrameRulesTest, TheByteGaugeParameterCarriesValueAndUnit) {
  EXPECT_EQ(DecodeByteGauge(0x80000123u).value, 0x123);
  EXPECT_TRUE(DecodeByteGauge(0x80000123u).in_kb);
  EXPECT_EQ(DecodeByteGauge(0x0000FFFFu).value, 0x7FFF);  // only the low 15 bits
  EXPECT_FALSE(DecodeByteGauge(0x0000FFFFu).in_kb);
}

TEST(MainFrameRulesTest, WindowTitlesAndWhatOtherInstancesReadFromThem) {
  EXPECT_EQ(FormatUserOfficeTitle("user01", "Orrinvale Office"), "user01 - Orrinvale Office");
  EXPECT_EQ(MakeWindowTitle("user01", "Orrinvale Office"), "Vaulder - user01 - Orrinvale Office");
  struct Case {
    std::string title;
    bool parsed;
    std::string user, office;
  };
  const Case cases[] = {
      {"Vaulder - user01 - Orrinvale", true, "user01", "Orrinvale"},
      // Each field stops at the first blank.
      {"Vaulder - user01 - Orrinvale Office", true, "user01", "Orrinvale"},
      {"Vaulder - user 01 - Orrinvale", false, "", ""},
      {"Vaulder", false, "", ""},
      {"Vaulder - user01", false, "", ""},
      {"Other - user01 - Orrinvale", false, "", ""},
      {"Vaulder - " + std::string(2000, 'u') + " - o", false, "", ""},  // read up to 1023
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.substr(0, 60));
    std::string user, office;
    EXPECT_EQ(ParseWindowTitle(c.title, user, office), c.parsed);
    // Outputs change only when both fields were found.
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(office, c.office);
  }
}

TEST(MainFrameRulesTest, TransportLevelsHaveTheirTextsAndNoOthers) {
  EXPECT_EQ(TransportSecurityText(0), "Transport cryptographic security level: AES-128");
  EXPECT_EQ(TransportSecurityText(1), "Transport cryptographic security level: AES-192");
  EXPECT_EQ(TransportSecurityText(2), "Transport cryptographic security level: AES-256");
  EXPECT_EQ(TransportSecurityText(3), std::nullopt);
  EXPECT_EQ(TransportSecurityText(-1), std::nullopt);
}

TEST(MainFrameRulesTest, TheReentryGuardTouchesOnlyAFlagItFoundClear) {
  bool busy = false;
  {
    AccessControl outer(&busy);
    EXPECT_FALSE(outer.WasSet());
    EXPECT_TRUE(busy);
    {
      AccessControl inner(&busy);
      EXPECT_TRUE(inner.WasSet());
    }
    EXPECT_TRUE(busy) << "the inner guard left the flag alone";
    outer.Release();
    EXPECT_FALSE(busy);
    busy = true;  // set again by someone else: the released guard must not clear it
  }
  EXPECT_TRUE(busy);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
