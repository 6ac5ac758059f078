// The step-command engine: transitions driven by real mouse messages,
// finishing (the command repeats), cancelling (back to Select mode, or not
// for the point command), forced and swallowed events, nesting, typed
// values through the coordinate boxes, and the assertions for a bad target
// and a fifth command.
#include <memory>
#include <string>

#include "CL/step.h"
#include "cl_fixture.h"

namespace {

std::string g_log;

void log_enter1(Drawing*, GraphicsStream*) { g_log += "enter1 "; }
void log_leave0(Drawing*, GraphicsStream*) { g_log += "leave0 "; }
void log_finish(Drawing*, GraphicsStream*) { g_log += "finish "; }
void log_cancel(Drawing*, GraphicsStream*) { g_log += "cancel "; }
void log_finish_upper(Drawing*, GraphicsStream*) { g_log += "finish-upper "; }
void log_resume(Drawing*, GraphicsStream*) { g_log += "resumed "; }

struct Freer {
  void operator()(CLstep_command* c) const { step_command_free(c); }
};
using Command = std::unique_ptr<CLstep_command, Freer>;

struct CLstep_test : CLtest {
  Command cmd;
  void SetUp() override {
    CLtest::SetUp();
    g_log.clear();
    // The click-or-drag table of the creation commands; a press from step
    // 4 finishes.
    cmd.reset(step_command_new(5));
    CLstep_command* c = cmd.get();
    step_set_transition(c, 0, CLstep_down, 1);
    step_set_transition(c, 1, CLstep_move, 2);
    step_set_transition(c, 1, CLstep_up, 3);
    step_set_transition(c, 2, CLstep_up, 4);
    step_set_transition(c, 3, CLstep_move, 4);
    step_set_transition(c, 4, CLstep_down, CLstep_finish);
    step_set_transition(c, 4, 999, 0);  // not an event: ignored
    step_set_prompt(c, 0, 1023);
    step_set_prompt(c, 2, 1027);
    step_set_cursor(c, 0, 600);
    step_set_enter(c, 1, log_enter1);
    step_set_leave(c, 0, log_leave0);
  }
  void TearDown() override {
    CLreset_commands();
    cmd.reset();
    CLtest::TearDown();
  }
  // Starts the command in a mode of its own, fed by the mode record.
  void start(int id = 401) {
    set_mode(d, gs, id);
    CLstep_install(nullptr, nullptr);
    step_command_start(d, gs, cmd.get(), log_finish, log_cancel);
  }
  int step() const { return cmd->current; }
};

TEST_F(CLstep_test, AClickAndADragBothEndInTheWaitingStep) {
  start();
  EXPECT_EQ(step(), 0);
  EXPECT_EQ(last_prompt(), EIstring(1023));
  EXPECT_EQ(gs->cursor_id, 600);
  // Press, release, then a move away.
  click(1, 1);
  EXPECT_EQ(step(), 3);
  move(2, 2);
  EXPECT_EQ(step(), 4);
  EXPECT_EQ(g_log, "leave0 enter1 ");

  CLreset_commands();
  g_log.clear();
  start();
  // A move within the drag threshold of the press is no move to a step.
  press(1, 1);
  send(CLmsg_move, EGpoint{device(1, 1).x + 5, device(1, 1).y});
  EXPECT_EQ(step(), 1);
  move(2, 2);
  EXPECT_EQ(step(), 2);
  EXPECT_EQ(last_prompt(), EIstring(1027));
  release(2, 2);
  EXPECT_EQ(step(), 4);
}

TEST_F(CLstep_test, AFinishedCommandStartsAgainAtStepZero) {
  start();
  click(1, 1);
  move(2, 2);
  press(2, 2);
  EXPECT_EQ(g_log, "leave0 enter1 finish ");
  EXPECT_EQ(step(), 0);
  EXPECT_EQ(CLstep_depth(), 1);
  EXPECT_EQ(CLstep_top(), cmd.get());
}

TEST_F(CLstep_test, CancellingTheLastCommandReturnsToSelectModeExceptForPoints) {
  struct Case {
    int command;
    int after;
  } cases[] = {{401, CLcmd_select}, {404, 404}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    g_log.clear();
    start(c.command);
    step_force(CLstep_cancel);
    step_event(CLstep_move);
    EXPECT_EQ(g_log, "cancel ");
    EXPECT_EQ(CLstep_depth(), 0);
    EXPECT_EQ(CLcurrent_command(), c.after);
    CLreset_commands();
    set_mode(d, gs, CLcmd_select);
  }
}

TEST_F(CLstep_test, TheRightButtonCancelsThroughTheModeChange) {
  start();
  click(1, 1);
  send(CLmsg_right_down, device(1, 1));
  EXPECT_EQ(g_log, "leave0 enter1 cancel ");
  EXPECT_EQ(CLstep_depth(), 0);
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
}

TEST_F(CLstep_test, SwallowedAndForcedEvents) {
  start();
  step_swallow_next();
  press(1, 1);
  EXPECT_EQ(step(), 0);  // the press was ignored
  release(1, 1);
  step_force(CLstep_finish);
  press(1, 1);  // becomes a finish from step 0, which is left for it
  EXPECT_EQ(g_log, "leave0 finish ");
  EXPECT_EQ(step(), 0);
  step_restart(cmd.get());
  press(1, 1);  // swallowed after a restart
  EXPECT_EQ(step(), 0);
}

TEST_F(CLstep_test, AFinishedUpperCommandResumesTheOneBelow) {
  start();
  click(1, 1);  // the lower command waits at step 3
  step_set_transition(cmd.get(), 3, CLstep_resume, 4);
  Command upper(step_command_new(1));
  step_set_transition(upper.get(), 0, CLstep_down, CLstep_finish);
  step_set_prompt(upper.get(), 0, 1022);
  step_set_enter(cmd.get(), 4, log_resume);
  step_command_start(d, gs, upper.get(), log_finish_upper, log_cancel);
  EXPECT_EQ(CLstep_depth(), 2);
  EXPECT_EQ(last_prompt(), EIstring(1022));
  step_event(CLstep_down);
  EXPECT_EQ(g_log, "leave0 enter1 finish-upper resumed ");
  EXPECT_EQ(CLstep_depth(), 1);
  EXPECT_EQ(step(), 4);
  CLreset_commands();
}

TEST_F(CLstep_test, EnterInTheTakenBoxesGivesTheTypedValuesToTheTopCommand) {
  step_set_transition(cmd.get(), 0, CLstep_enter_key, 4);
  start();
  coord_override_set(3412, 3416, 0, 0);
  EXPECT_STREQ(CLcoord_label(0), EIstring(3412));
  coord_entry_start('3');
  CLcoord_tab(d, gs);
  CLcoord_type('-');
  CLcoord_type('4');
  EXPECT_EQ(coord_entry_commit(d, gs), 1);
  EXPECT_EQ(step(), 4);  // no click: step 0 took Enter
  EXPECT_EQ(typed_value(0), 3);
  EXPECT_EQ(typed_value(1), -4);
  // The boxes are given back when the last step command ends.
  send(CLmsg_right_down, device(1, 1));
  EXPECT_FALSE(CLcoord_taken());
}

TEST_F(CLstep_test, ABadTargetAndAFifthCommandAreAssertions) {
  start();
  step_set_transition(cmd.get(), 0, CLstep_down, 7);
  step_event(CLstep_down);
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_EQ(step(), 0);  // the step in force stays

  Command more[4];
  for (Command& m : more) {
    m.reset(step_command_new(1));
    step_command_start(d, gs, m.get(), nullptr, nullptr);
  }
  EXPECT_EQ(CLstep_depth(), CLstep_stack_max);
  EXPECT_EQ(FWheadless().count(4011), 2);
  CLreset_commands();
  FWheadless().clear();
}

}  // namespace
