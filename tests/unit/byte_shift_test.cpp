#include "transform/byte_shift.h"

#include <gtest/gtest.h>

#include <numeric>

#include "files/bytes.h"

namespace byteshift {
namespace {

struct ShiftCase {
  const char* name;
  Bytes input;
  ShiftDirection direction;
  std::uint64_t amount;
  Bytes expected;
};

class ShiftBytesTable : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftBytesTable, GivesExpectedBytes) {
  Bytes buffer = GetParam().input;
  shiftBytes(buffer, GetParam().direction, GetParam().amount);
  EXPECT_EQ(buffer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftBytesTable,
    ::testing::Values(
        ShiftCase{"EncryptWrapsPastFF",
                  {0x41, 0x42, 0xff},
                  ShiftDirection::Encrypt,
                  3,
                  {0x44, 0x45, 0x02}},
        ShiftCase{"DecryptWrapsBelowZero", {0x02}, ShiftDirection::Decrypt, 3, {0xff}},
        ShiftCase{"DecryptZeroByOne", {0x00}, ShiftDirection::Decrypt, 1, {0xff}},
        ShiftCase{"Amount256IsIdentity",
                  {0x00, 0x7f, 0xff},
                  ShiftDirection::Encrypt,
                  256,
                  {0x00, 0x7f, 0xff}},
        ShiftCase{"Decrypt512IsIdentity", {0x10, 0x80}, ShiftDirection::Decrypt, 512, {0x10, 0x80}},
        ShiftCase{"OnlyAmountMod256Counts", {0x00}, ShiftDirection::Encrypt, 256 * 7 + 5, {0x05}},
        ShiftCase{
            "HugeAmountDecrypt", {0x00}, ShiftDirection::Decrypt, 0xffffffffffffffffull, {0x01}},
        ShiftCase{"EmptyStaysEmpty", {}, ShiftDirection::Encrypt, 3, {}}),
    [](const ::testing::TestParamInfo<ShiftCase>& row) { return row.param.name; });

Bytes everyByteValue() {
  Bytes all(256);
  std::iota(all.begin(), all.end(), std::uint8_t{0});
  return all;
}

TEST(ShiftBytes, DecryptUndoesEncryptForEveryByteAndAmount) {
  const Bytes original = everyByteValue();
  for (std::uint64_t amount = 0; amount < 300; ++amount) {
    Bytes buffer = original;
    shiftBytes(buffer, ShiftDirection::Encrypt, amount);
    shiftBytes(buffer, ShiftDirection::Decrypt, amount);
    ASSERT_EQ(buffer, original) << "amount " << amount;
  }
}

TEST(ShiftBytes, TwoEncryptsByThreeAreUndoneByOneDecryptBySix) {
  const Bytes original = everyByteValue();
  Bytes buffer = original;
  shiftBytes(buffer, ShiftDirection::Encrypt, 3);
  shiftBytes(buffer, ShiftDirection::Encrypt, 3);
  shiftBytes(buffer, ShiftDirection::Decrypt, 6);
  EXPECT_EQ(buffer, original);
}

TEST(ShiftBytes, LongBufferShiftsEveryPosition) {
  // Long and odd-sized, so a vectorised body and its scalar tail both run.
  Bytes buffer(100003);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    buffer[i] = static_cast<std::uint8_t>(i * 31u);
  }
  Bytes expected = buffer;
  for (auto& byte : expected) {
    byte = static_cast<std::uint8_t>(byte - 200u);
  }
  shiftBytes(buffer, ShiftDirection::Decrypt, 200);
  EXPECT_EQ(buffer, expected);
}

}  // namespace
}  // namespace byteshift
