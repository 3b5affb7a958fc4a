// The key wait of the rectangle lifecycle programs on a real terminal.
#include <gtest/gtest.h>

#ifdef _WIN32

// The Windows key wait is the platform's own _getch, which reads the console
// itself; there is no pseudo-terminal to type into here.
TEST(KeyWait, OnARealTerminal) { GTEST_SKIP() << "no pseudo-terminal on Windows"; }

#else

#include <csignal>
#include <string>

#include "programs/lifecycle_outputs.h"
#include "support/pty_session.h"

namespace {

using support::PtySession;

std::string name_of(const testing::TestParamInfo<LifecycleOutput>& info) {
  return info.param.program;
}

class KeyWait : public testing::TestWithParam<LifecycleOutput> {};

TEST_P(KeyWait, OneKeyWithoutEnterEndsTheWaitUnechoed) {
  const LifecycleOutput& expected = GetParam();
  const std::string before = expected.before_key;
  PtySession session(expected.program);

  ASSERT_TRUE(session.wait_for_key_wait());
  // Everything before the wait is on the terminal, and nothing after it.
  EXPECT_EQ(session.output(before.size()), before);
  ASSERT_TRUE(session.running());

  session.type("k");
  EXPECT_EQ(session.wait_for_end(), "exit 0");
  EXPECT_EQ(session.output(), before + expected.after_key);  // no "k" echoed
  EXPECT_TRUE(support::same_modes(session.modes(), session.modes_before()));
  EXPECT_EQ(session.unread_input(), 0U);
}

TEST_P(KeyWait, WorksOnANonBlockingTerminal) {
  const LifecycleOutput& expected = GetParam();
  PtySession session(expected.program, PtySession::Options{true});

  ASSERT_TRUE(session.wait_for_key_wait());
  session.type("k");
  EXPECT_EQ(session.wait_for_end(), "exit 0");
  EXPECT_EQ(session.output(), std::string(expected.before_key) + expected.after_key);
  EXPECT_TRUE(support::same_modes(session.modes(), session.modes_before()));
}

// The wait flushes what is pending first: a prompt with no line end, still in
// the line-buffered stream, is on the terminal before any key is typed.
TEST(KeyWaitFlush, PendingOutputIsOnTheTerminalBeforeTheWait) {
  PtySession session(GETCH_PROBE);
  ASSERT_TRUE(session.wait_for_key_wait());
  EXPECT_EQ(session.output(13), "Press a key: ");
  session.type("k");
  EXPECT_EQ(session.wait_for_end(), "exit 0");
  EXPECT_EQ(session.output(), "Press a key: \nkey 107\n");
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, KeyWait, testing::ValuesIn(kLifecycleOutputs), name_of);

// Keys that send more than one byte are consumed whole: nothing is left for
// the shell to read after the program ends.
struct Key {
  const char* name;
  const char* bytes;
};

const Key kKeys[] = {
    {"ArrowUp", "\x1b[A"},
    {"F5", "\x1b[15~"},
    {"F1", "\x1bOP"},
    {"ShiftArrow", "\x1b[1;2A"},
    {"LinuxConsoleF1", "\x1b[[A"},
    {"AltX", "\x1bx"},
    {"UWithDiaeresis", "\xc3\xbc"},
    {"Euro", "\xe2\x82\xac"},
    {"Emoji", "\xf0\x9f\x98\x80"},
    {"Escape", "\x1b"},
    {"Enter", "\r"},
};

class MultiByteKey : public testing::TestWithParam<Key> {};

TEST_P(MultiByteKey, LeavesNoBytesUnread) {
  PtySession session("rect_clone");
  ASSERT_TRUE(session.wait_for_key_wait());
  session.type(GetParam().bytes);
  EXPECT_EQ(session.wait_for_end(), "exit 0");
  EXPECT_TRUE(support::same_modes(session.modes(), session.modes_before()));
  EXPECT_EQ(session.unread_input(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Keys, MultiByteKey, testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyWaitTypeAhead, TakesOneKeyAndLeavesTheNext) {
  PtySession session("rect_clone");
  ASSERT_TRUE(session.wait_for_key_wait());
  session.type("ab");
  EXPECT_EQ(session.wait_for_end(), "exit 0");
  EXPECT_EQ(session.unread_input(), 1U);
}

// A signal that ends the program during the wait leaves the terminal as it
// found it, and the program still ends by that signal.
struct Signal {
  const char* name;
  int number;
};

class EndingSignal : public testing::TestWithParam<Signal> {};

TEST_P(EndingSignal, RestoresTheTerminalAndEndsTheProgram) {
  PtySession session("rect_teardown");
  ASSERT_TRUE(session.wait_for_key_wait());
  session.send_signal(GetParam().number);
  EXPECT_EQ(session.wait_for_end(), "signal " + std::to_string(GetParam().number));
  EXPECT_TRUE(support::same_modes(session.modes(), session.modes_before()));
  // The automatic objects never die: their lines are not written.
  EXPECT_EQ(session.output(), kLifecycleOutputs[0].before_key);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(Signal{"TERM", SIGTERM}, Signal{"HUP", SIGHUP},
                                         Signal{"INT", SIGINT}, Signal{"QUIT", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyWaitCtrlC, EndsTheProgramWithTheTerminalRestored) {
  PtySession session("rect_teardown");
  ASSERT_TRUE(session.wait_for_key_wait());
  session.type("\x03");
  EXPECT_EQ(session.wait_for_end(), "signal " + std::to_string(SIGINT));
  EXPECT_TRUE(support::same_modes(session.modes(), session.modes_before()));
}

// Ctrl-Z during the wait stops the program with the terminal restored; once
// it is continued, the wait goes on and a key ends it as usual.
TEST(KeyWaitCtrlZ, SuspendsWithTheTerminalRestoredAndResumesTheWait) {
  PtySession session("rect_teardown", PtySession::Options{false, true});
  ASSERT_TRUE(session.wait_for_key_wait());
  session.type("\x1a");
  ASSERT_TRUE(session.wait_until_stopped());
  EXPECT_TRUE(support::same_modes(session.modes(), session.modes_before()));

  kill(-session.foreground_group(), SIGCONT);
  ASSERT_TRUE(session.wait_for_key_wait());
  session.type("k");
  EXPECT_EQ(session.wait_for_end(), "exit 0");
  EXPECT_EQ(session.output(),
            std::string(kLifecycleOutputs[0].before_key) + kLifecycleOutputs[0].after_key);
  EXPECT_TRUE(support::same_modes(session.modes(), session.modes_before()));
}

}  // namespace

#endif  // _WIN32
