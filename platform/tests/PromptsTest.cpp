/*
 * Checks FakePrompts: queued answers and texts are handed out in the order questions are asked,
 * and each question beyond the queue gets the safe default for its buttons. Every question's text
 * and kind is recorded. safeDefault and TerminalPrompts are checked to give answers that change
 * nothing.
 */
#include <gtest/gtest.h>

#include "platform/Prompts.h"
#include "platform/fakes/FakePrompts.h"

using namespace platform;

TEST(Prompts, FakeAnswersFromQueueAndRecords) {
    FakePrompts p;
    p.push(Answer::Yes);
    p.pushText("D08M03.BMS");
    EXPECT_TRUE(p.question("Overwrite?"));
    EXPECT_EQ(p.input("Slot name"), "D08M03.BMS");
    // An unexpected question gets the safe answer instead of hanging.
    EXPECT_EQ(p.message("Delete all?", Buttons::YesNoCancel), Answer::Cancel);
    // An unqueued password question also gets no answer.
    EXPECT_EQ(p.password("Password"), std::nullopt);
    EXPECT_EQ(p.texts(),
              (std::vector<std::string>{"Overwrite?", "Slot name", "Delete all?", "Password"}));
    // Index 3 is the fourth question asked, the password.
    EXPECT_EQ(p.asked()[3].kind, FakePrompts::Kind::Password);
}

TEST(Prompts, SafeDefaultsChangeNothing) {
    // Ok is the default only when it is the sole button; otherwise the default is No, Cancel or
    // Abort.
    EXPECT_EQ(safeDefault(Buttons::Ok), Answer::Ok);
    EXPECT_EQ(safeDefault(Buttons::YesNo), Answer::No);
    EXPECT_EQ(safeDefault(Buttons::OkCancel), Answer::Cancel);
    EXPECT_EQ(safeDefault(Buttons::AbortRetryIgnore), Answer::Abort);
    TerminalPrompts t;
    EXPECT_EQ(t.message("x", Buttons::YesNoCancel, Icon::Question, "QARN Kolvane"), Answer::Cancel);
    EXPECT_EQ(t.input("name", "", ""), std::nullopt);
}
