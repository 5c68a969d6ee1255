#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "byteshift_fixture.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

using ::testing::Values;
using ::testing::WithParamInterface;

struct RoundTripCase {
  const char* name;
  Bytes contents;
  std::wstring_view encryptPassword;
  std::wstring_view decryptPassword;
  int shift;

  friend void PrintTo(const RoundTripCase& row, std::ostream* out) { *out << row.name; }
};

class EncryptThenDecrypt : public ByteshiftTest, public WithParamInterface<RoundTripCase> {};

TEST_P(EncryptThenDecrypt, ShiftsEveryByteThenRestoresTheFile) {
  const RoundTripCase& row = GetParam();
  const auto path = userFile(L"照片.jpg", row.contents);
  startApp();
  waitForMainWindow();

  runCommand(kEncrypt, row.encryptPassword, path);
  expectSuccessNotice(kEncrypt);
  EXPECT_EQ(readBytes(path), shiftedBy(row.contents, row.shift));

  runCommand(kDecrypt, row.decryptPassword, path);
  expectSuccessNotice(kDecrypt);
  EXPECT_EQ(readBytes(path), row.contents);
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"照片.jpg"});
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, EncryptThenDecrypt,
    Values(RoundTripCase{"AsciiPasswordsOfOneLength", everyByteValue(), L"abc", L"xyz", 3},
           // Two Chinese characters are four bytes in code page 936.
           RoundTripCase{"ChinesePasswordShiftsByItsGbkLength", everyByteValue(), L"密码", L"abcd",
                         4},
           RoundTripCase{"MixedPassword", everyByteValue(), L"a密", L"xyz", 3},
           RoundTripCase{"EmptyPasswordKeepsTheBytes", everyByteValue(), L"", L"", 0},
           RoundTripCase{"EmptyFileStaysEmpty", Bytes{}, L"abc", L"abc", 3}),
    RowName{});

struct CancelCase {
  const char* name;
  const Command* command;
  std::optional<PromptExit> promptExit;  // nullopt: the file dialog is cancelled

  friend void PrintTo(const CancelCase& row, std::ostream* out) { *out << row.name; }
};

class CancelledCommand : public ByteshiftTest, public WithParamInterface<CancelCase> {};

TEST_P(CancelledCommand, LeavesTheFileAloneAndShowsNothing) {
  const CancelCase& row = GetParam();
  const auto path = userFile(L"文档.txt", everyByteValue());
  startApp();
  waitForMainWindow();

  const HWND prompt = clickForPrompt(*row.command);
  if (row.promptExit) {
    cancelPrompt(prompt, *row.promptExit);
  } else {
    answerPrompt(prompt, L"abc");
    cancelFileDialog(waitForFileDialog());
  }
  expectNoNotice();
  EXPECT_EQ(readBytes(path), everyByteValue());
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"文档.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CancelledCommand,
    Values(CancelCase{"EncryptPromptCancelButton", &kEncrypt, PromptExit::CancelButton},
           CancelCase{"EncryptPromptEscapeKey", &kEncrypt, PromptExit::EscapeKey},
           CancelCase{"DecryptPromptCancelButton", &kDecrypt, PromptExit::CancelButton},
           CancelCase{"DecryptPromptCloseBox", &kDecrypt, PromptExit::CloseBox},
           CancelCase{"EncryptFileDialog", &kEncrypt, std::nullopt},
           CancelCase{"DecryptFileDialog", &kDecrypt, std::nullopt}),
    RowName{});

enum class Obstacle { ReadOnlyAttribute, HeldOpenByAnotherProgram };

struct RefusedCase {
  const char* name;
  Obstacle obstacle;

  friend void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }
};

class RefusedWrite : public ByteshiftTest, public WithParamInterface<RefusedCase> {};

TEST_P(RefusedWrite, KeepsTheFileByteIdenticalWithoutNoticeOrTempFile) {
  const RefusedCase& row = GetParam();
  const auto path = userFile(L"程序.exe", everyByteValue());
  UniqueHandle holder;
  if (row.obstacle == Obstacle::ReadOnlyAttribute) {
    ASSERT_TRUE(setReadOnlyAttribute(path, true));
  } else {
    holder = holdOpenDenyingWriters(path);
    ASSERT_TRUE(holder.valid());
  }
  startApp();
  waitForMainWindow();

  runCommand(kEncrypt, L"abc", path);
  expectNoNotice();
  holder.reset();
  EXPECT_EQ(readBytes(path), everyByteValue());
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"程序.exe"});
  EXPECT_EQ(hasReadOnlyAttribute(path), row.obstacle == Obstacle::ReadOnlyAttribute);
  setReadOnlyAttribute(path, false);
}

INSTANTIATE_TEST_SUITE_P(Obstacles, RefusedWrite,
                         Values(RefusedCase{"ReadOnlyAttribute", Obstacle::ReadOnlyAttribute},
                                RefusedCase{"HeldOpenByAnotherProgram",
                                            Obstacle::HeldOpenByAnotherProgram}),
                         RowName{});

}  // namespace
}  // namespace byteshift::e2e
