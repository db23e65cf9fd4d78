/*
 * Checks how a progress bar turns its range, value and direction into the filled part of a
 * rectangle, and that values outside the range are clamped.
 */
#include <gtest/gtest.h>

#include "toolkit/controls/progress.h"

namespace {

using ui::UiRect;

TEST(ProgressTest, FillFollowsTheValue) {
  struct Case {
    int min;
    int max;
    double value;
    bool hor;
    UiRect fill;
    int max_after;
  } cases[] = {
      {0, 100, 37, true, {55, 280, 236, 290}, 100},  {0, 100, 150, true, {55, 280, 545, 290}, 100},
      {0, 100, -5, true, {55, 280, 55, 290}, 100},   {5, 5, 5, true, {55, 280, 55, 290}, 6},
      {0, 100, 30, false, {55, 287, 545, 290}, 100},
  };
  // At 37 of 100 the 490-pixel width gives 181.3, so the fill ends at 55 + 181 = 236. A vertical
  // bar fills upwards: 30% of 10 puts its top at 290 - 3 = 287. An empty range of 5 to 5 has its
  // maximum raised to 6.
  for (const auto& c : cases) {
    ui::Progress progress;
    progress.SetMinValue(c.min);
    progress.SetMaxValue(c.max);
    progress.SetValue(c.value);
    progress.SetAttribute(L"hor", c.hor ? L"true" : L"false");
    EXPECT_EQ(progress.FilledRect({55, 280, 545, 290}), c.fill) << c.value;
    EXPECT_EQ(progress.GetMaxValue(), c.max_after);
  }
}

}  // namespace
