/*
 * Runs tables of inputs through the word splitter, the address check and the help key test. Each
 * row holds an input and its expected answer, and the loops print the text of a failing search or
 * address row. The tables lean on the borders of the rules, such as mixed quotes, an unclosed
 * quote and a full stop next to the at sign.
 */
#include "gui_components/utilities/text_utilities.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace vaulder_gui {
namespace {

TEST(TextUtilitiesTest, SearchWords) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"budget \"annual report\"; draft", {"budget", "annual report", "draft"}},
      {"a,b;c d", {"a", "b", "c", "d"}},
      {"'x, y' z", {"x, y", "z"}},
      {"mixed\"quote' ends", {"mixed", "quote", "ends"}},  // either quote opens or closes
      {"  ,; ", {}},
      {"unterminated \"quote here", {"unterminated", "quote here"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // Starts with a word already in the list, because the parser must append and not clear what
    // the caller holds.
    std::vector<std::string> words{"kept"};
    ParseSearchString(c.text, words);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(words, expected) << c.text;
  }
}

// In "first.last@x" the full stop before the at sign does not count, since the search for one
// starts at the at sign.
TEST(TextUtilitiesTest, EmailAddresses) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"name@ab.cd", true}, {"@ab.cd", false},       {"name@.cd", false},
               {"name@ab.", false},  {"name@abcd", false},    {"n@a.b", true},
               {"n@ab.c", true},     {"first.last@x", false}, {"a.b@cd.e.f", true}};
  for (const auto& c : cases) EXPECT_EQ(IsValidEmailAddress(c.text), c.valid) << c.text;
}

TEST(TextUtilitiesTest, PlainF1) {
  const struct {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool repeat;
    bool plain;
  } cases[] = {{QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, false, true},
               {QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, true, false},
               {QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier, false, false},
               {QEvent::KeyPress, Qt::Key_F1, Qt::ControlModifier, false, false},
               {QEvent::KeyPress, Qt::Key_F1, Qt::AltModifier, false, false},
               {QEvent::KeyPress, Qt::Key_F1, Qt::KeypadModifier, false, true},
               {QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, false, false},
               {QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier, false, false}};
  for (const auto& c : cases) {
    // The event is built directly and never sent, so no window or focus is needed.
    QKeyEvent event(c.type, c.key, c.modifiers, QString(), c.repeat);
    EXPECT_EQ(IsPlainF1KeyDown(event), c.plain);
  }
}

}  // namespace
}  // namespace vaulder_gui
