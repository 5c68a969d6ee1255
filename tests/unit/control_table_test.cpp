#include "app/control_table.h"

#include <gtest/gtest.h>

#include <string>

namespace byteshift {
namespace {

struct DpiCase {
  int dpi;
  Size outer;
  Point origin;  // on a 1024 x 768 screen
  ControlEntry encrypt;
};

class ControlTableDpiTest : public ::testing::TestWithParam<DpiCase> {};

TEST_P(ControlTableDpiTest, ScalesTheWindowAndItsControlsTogether) {
  const DpiCase& expected = GetParam();
  const Size outer = outerSizeAt(expected.dpi);
  EXPECT_EQ(outer.width, expected.outer.width);
  EXPECT_EQ(outer.height, expected.outer.height);
  const Point origin = centredOrigin(1024, 768, expected.dpi);
  EXPECT_EQ(origin.x, expected.origin.x);
  EXPECT_EQ(origin.y, expected.origin.y);
  const ControlEntry encrypt = scaledEntry(controlEntry(ControlId::EncryptButton), expected.dpi);
  EXPECT_EQ(encrypt.left, expected.encrypt.left);
  EXPECT_EQ(encrypt.top, expected.encrypt.top);
  EXPECT_EQ(encrypt.width, expected.encrypt.width);
  EXPECT_EQ(encrypt.height, expected.encrypt.height);
  EXPECT_EQ(encrypt.caption, "加密");
}

constexpr ControlEntry box(int left, int top, int width, int height) {
  return {ControlId::EncryptButton,
          "",
          ControlKind::PushButton,
          "",
          left,
          top,
          width,
          height,
          true,
          true,
          Handler::None,
          Handler::None};
}

INSTANTIATE_TEST_SUITE_P(
    CommonDpis, ControlTableDpiTest,
    ::testing::Values(DpiCase{96, {214, 128}, {405, 320}, box(16, 16, 80, 32)},
                      DpiCase{120, {268, 160}, {378, 304}, box(20, 20, 100, 40)},
                      DpiCase{144, {321, 192}, {351, 288}, box(24, 24, 120, 48)},
                      DpiCase{192, {428, 256}, {298, 256}, box(32, 32, 160, 64)}));

// The pairs are what the dialogs are built from; the window definition's
// "|" text is what they must say.
TEST(OpenFileDialogFilters, JoinedWithBarsTheyAreTheWindowDefinitionsText) {
  std::string joined;
  for (const FileFilter& filter : kOpenFileDialog.filters) {
    joined.append(filter.description).append("|").append(filter.pattern).append("|");
  }
  EXPECT_EQ(joined, kOpenFileDialogFilterText);
}

TEST(OpenFileDialogFilters, TheInitialFilterIsOneOfThem) {
  EXPECT_GE(kOpenFileDialog.initialFilterIndex, 1);
  EXPECT_LE(static_cast<std::size_t>(kOpenFileDialog.initialFilterIndex),
            kOpenFileDialog.filters.size());
}

}  // namespace
}  // namespace byteshift
