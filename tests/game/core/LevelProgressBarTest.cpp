/*
 * Drives a level progress bar in a simulated world and checks its labels, its slider and when it
 * takes updates. The fixture builds the bar with a slider and labels as children and hands them
 * over through the test access class, so no scene file is needed. The calls follow the order the
 * bar depends on: first the level number, then the value range, then progress updates until the
 * finish value closes it. Animation is checked by stepping frames of 1/60 s.
 */
#include "game/core/LevelProgressBar.h"

#include <gtest/gtest.h>

#include "tests/game/core/CoreTestFixture.h"

namespace Vellicor {
namespace {

using namespace coretest;

class LevelProgressBarTest : public CoreTest {
  protected:
    void Build(bool withNextLabel) {
        bar = &world.CreateObject("Progress").AddComponent<LevelProgressBar>();
        slider = &world.CreateObject("Slider", &bar->Node()).AddComponent<engine::Slider>();
        current = &world.CreateObject("Current", &bar->Node()).AddComponent<engine::TextLabel>();
        if (withNextLabel) next = &world.CreateObject("Next", &bar->Node()).AddComponent<engine::TextLabel>();
        CoreTestAccess::Wire(*bar, slider, current, next, "LVL ");
    }
    LevelProgressBar* bar = nullptr;
    engine::Slider* slider = nullptr;
    engine::TextLabel* current = nullptr;
    engine::TextLabel* next = nullptr;
};

TEST_F(LevelProgressBarTest, InitShowsBothNumbersAndEmptiesTheBar) {
    Build(true);
    slider->SetValue(0.6f);
    bar->InitProgressBar(7);
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_EQ(current->Text(), "LVL 7");
    EXPECT_EQ(next->Text(), "LVL 8");
}

TEST_F(LevelProgressBarTest, NextLabelIsOptional) {
    Build(false);
    // This is the largest 32-bit int, so a next number would not fit in one. With no next label
    // wired, the current label alone has to come out right.
    bar->InitProgressBar(2147483647);
    EXPECT_EQ(current->Text(), "LVL 2147483647");
}

TEST_F(LevelProgressBarTest, UpdatesWaitForValuesAndStopAtTheFinish) {
    Build(true);
    bar->InitProgressBar(1);
    bar->UpdateProgressBar(0.5f);
    world.StepFrames(10);
    EXPECT_EQ(slider->Value(), 0) << "before SetProgressBarValues nothing moves";

    bar->SetProgressBarValues(0, 2);
    EXPECT_EQ(slider->MaxValue(), 2);
    bar->UpdateProgressBar(1.0f);
    world.StepFrames(3);
    EXPECT_NEAR(slider->Value(), 0.5f, 0.02f) << "linear over 0.1 s";
    world.StepFrames(4);
    EXPECT_FLOAT_EQ(slider->Value(), 1.0f);

    // The finish animates from 1 to the maximum of 2, so three frames (0.05 of 0.1 s) reach 1.5.
    // Had the later 0.2 been accepted, the bar would be heading back down instead.
    bar->UpdateProgressBar(LevelProgressBar::kFinished);
    EXPECT_FALSE(bar->CanUpdate());
    bar->UpdateProgressBar(0.2f);  // ignored after the finish
    world.StepFrames(3);
    EXPECT_NEAR(slider->Value(), 1.5f, 0.02f);
    world.StepFrames(10);
    EXPECT_FLOAT_EQ(slider->Value(), 2.0f) << "the finish fills the bar";
}

}  // namespace
}  // namespace Vellicor
