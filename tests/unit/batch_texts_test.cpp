#include "commands/batch_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace byteshift {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

struct ConfirmationCase {
  ShiftDirection direction;
  std::size_t files;
  std::uint64_t bytes;
  const char* text;
};

class ConfirmationTable : public ::testing::TestWithParam<ConfirmationCase> {};

TEST_P(ConfirmationTable, CountsTheFilesAndRoundsTheSizeUp) {
  const ConfirmationCase& c = GetParam();
  EXPECT_EQ(batchConfirmationText(c.direction, c.files, c.bytes), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConfirmationTable,
    ::testing::Values(
        ConfirmationCase{ShiftDirection::Encrypt, 12, 3 * kGiB / 2,
                         "将加密 12 个文件，共 1.5 GB。"},
        ConfirmationCase{ShiftDirection::Decrypt, 12, 3 * kGiB / 2,
                         "将解密 12 个文件，共 1.5 GB。"},
        ConfirmationCase{ShiftDirection::Encrypt, 3, 0, "将加密 3 个文件，共 0 GB。"},
        ConfirmationCase{ShiftDirection::Encrypt, 1, 1, "将加密 1 个文件，共 0.01 GB。"},
        ConfirmationCase{ShiftDirection::Encrypt, 40, 120 * kMiB, "将加密 40 个文件，共 0.12 GB。"},
        ConfirmationCase{ShiftDirection::Encrypt, 2, 2 * kGiB, "将加密 2 个文件，共 2 GB。"},
        ConfirmationCase{ShiftDirection::Encrypt, 2, 2 * kGiB + 1, "将加密 2 个文件，共 2.01 GB。"},
        ConfirmationCase{ShiftDirection::Encrypt, 100000, 1000 * kGiB + kGiB / 10,
                         "将加密 100000 个文件，共 1000.1 GB。"},
        ConfirmationCase{ShiftDirection::Encrypt, 5, ~std::uint64_t{0},
                         "将加密 5 个文件，共 17179869184 GB。"}));

struct SummaryCase {
  const char* what;
  ShiftDirection direction;
  BatchOutcome outcome;
  const char* text;
};

class SummaryTable : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTable, SaysWhatWasDoneAndNamesWhatWasNot) {
  const SummaryCase& c = GetParam();
  EXPECT_EQ(batchSummaryText(c.direction, c.outcome), c.text) << c.what;
}

BatchOutcome withUnchanged(std::size_t done, std::size_t unchanged, bool cancelled) {
  BatchOutcome outcome{done, unchanged, {}, cancelled};
  const FailureReason reasons[] = {FailureReason::ReadOnly, FailureReason::InUse,
                                   FailureReason::NoSpace,  FailureReason::Gone,
                                   FailureReason::Changed,  FailureReason::Unreadable};
  for (std::size_t i = 0; i < unchanged && i < kUnchangedFilesNamed; ++i) {
    outcome.named.push_back({"f" + std::to_string(i) + ".txt", reasons[i % std::size(reasons)]});
  }
  return outcome;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SummaryTable,
    ::testing::Values(
        SummaryCase{"all done", ShiftDirection::Encrypt, {12, 0, {}, false}, "已加密 12 个文件。"},
        SummaryCase{
            "all done, decrypt", ShiftDirection::Decrypt, {2, 0, {}, false}, "已解密 2 个文件。"},
        SummaryCase{"two left",
                    ShiftDirection::Encrypt,
                    {10,
                     2,
                     {{"照片.jpg", FailureReason::ReadOnly}, {"记录.txt", FailureReason::InUse}},
                     false},
                    "已加密 10 个文件。\r\n2 个文件未改变：\r\n照片.jpg（只读）\r\n"
                    "记录.txt（正被其他程序使用）"},
        SummaryCase{"every reason", ShiftDirection::Decrypt, withUnchanged(0, 6, false),
                    "已解密 0 个文件。\r\n6 个文件未改变：\r\nf0.txt（只读）\r\n"
                    "f1.txt（正被其他程序使用）\r\nf2.txt（空间不足）\r\nf3.txt（已不存在）\r\n"
                    "f4.txt（已被更改）\r\nf5.txt（无法读取）"},
        SummaryCase{"more than the list", ShiftDirection::Encrypt, withUnchanged(1, 13, false),
                    "已加密 1 个文件。\r\n13 个文件未改变：\r\nf0.txt（只读）\r\n"
                    "f1.txt（正被其他程序使用）\r\nf2.txt（空间不足）\r\nf3.txt（已不存在）\r\n"
                    "f4.txt（已被更改）\r\nf5.txt（无法读取）\r\nf6.txt（只读）\r\n"
                    "f7.txt（正被其他程序使用）\r\nf8.txt（空间不足）\r\nf9.txt（已不存在）\r\n"
                    "另有 3 个。"},
        SummaryCase{"cancelled",
                    ShiftDirection::Encrypt,
                    {3, 0, {}, true},
                    "已取消。取消前已加密 3 个文件。"},
        SummaryCase{"cancelled after a failure",
                    ShiftDirection::Encrypt,
                    {3, 1, {{"a.txt", FailureReason::Gone}}, true},
                    "已取消。取消前已加密 3 个文件。\r\n1 个文件未改变：\r\na.txt（已不存在）"},
        SummaryCase{"a folder that could not be read",
                    ShiftDirection::Encrypt,
                    {4, 1, {{"a.txt", FailureReason::InUse}}, false, {"私人"}},
                    "已加密 4 个文件。\r\n1 个文件未改变：\r\na.txt（正被其他程序使用）\r\n"
                    "1 个文件夹无法读取：\r\n私人"},
        SummaryCase{"more folders than the list",
                    ShiftDirection::Decrypt,
                    {2,
                     0,
                     {},
                     false,
                     {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11"}},
                    "已解密 2 个文件。\r\n12 个文件夹无法读取：\r\nd0\r\nd1\r\nd2\r\nd3\r\n"
                    "d4\r\nd5\r\nd6\r\nd7\r\nd8\r\nd9\r\n另有 2 个。"},
        SummaryCase{"a long name cut",
                    ShiftDirection::Encrypt,
                    {0, 1, {{std::string(60, 'x') + ".txt", FailureReason::ReadOnly}}, false},
                    "已加密 0 个文件。\r\n1 个文件未改变：\r\n"
                    "xxxxxxxxxxxxxxxxxxxxxxxxxx…xxxxxxxxx.txt（只读）"}));

}  // namespace
}  // namespace byteshift
