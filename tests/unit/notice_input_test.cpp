#include "ui/notice_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace byteshift {
namespace {

constexpr InputTime kLast = 0xFFFFFFFFu;

struct InputCase {
  const char* name;
  bool onScreen;
  std::optional<InputTime> shownAt;
  std::optional<InputTime> made;
  bool answers;

  friend void PrintTo(const InputCase& row, std::ostream* out) { *out << row.name; }
};

class NoticeInputTable : public ::testing::TestWithParam<InputCase> {};

TEST_P(NoticeInputTable, TakesOnlyInputMadeOnceTheNoticeWasOnScreen) {
  const InputCase& row = GetParam();
  NoticeInput input;
  if (row.onScreen) {
    input.onScreen(row.shownAt);
  }
  EXPECT_EQ(input.answers(row.made), row.answers);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, NoticeInputTable,
    ::testing::Values(
        // Handed over before the notice is up: queued earlier, whatever its stamp.
        InputCase{"BeforeOnScreenUnstamped", false, std::nullopt, std::nullopt, false},
        InputCase{"BeforeOnScreenStamped", false, std::nullopt, 500, false},
        // A toolkit that hands input over in order needs no stamps.
        InputCase{"OnScreenUnstamped", true, std::nullopt, std::nullopt, true},
        InputCase{"OnScreenNoClockForTheNotice", true, std::nullopt, 500, true},
        InputCase{"StampOnlyOnTheNotice", true, 500, std::nullopt, true},
        // Late input made before the notice was up, and input made after.
        InputCase{"MadeAMillisecondBefore", true, 500, 499, false},
        InputCase{"MadeLongBefore", true, 500, 0, false},
        InputCase{"MadeInTheSameMillisecond", true, 500, 500, true},
        InputCase{"MadeAfter", true, 500, 501, true},
        // The clock wraps every 49.7 days.
        InputCase{"MadeBeforeTheWrapShownAfter", true, 5, kLast - 10, false},
        InputCase{"ShownBeforeTheWrapMadeAfter", true, kLast - 10, 5, true},
        InputCase{"MadeJustBeforeTheWrap", true, 0, kLast, false}),
    [](const ::testing::TestParamInfo<InputCase>& row) { return std::string(row.param.name); });

TEST(NoticeInput, CountsFromTheFirstMomentOnScreen) {
  NoticeInput input;
  input.onScreen(500);
  // Shown again, after being covered: what came between was made once it was up.
  input.onScreen(900);
  EXPECT_TRUE(input.answers(600));
  EXPECT_FALSE(input.answers(499));
}

}  // namespace
}  // namespace byteshift
