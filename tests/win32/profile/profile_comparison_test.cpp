#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "ini_cases.h"
#include "profile_file.h"
#include "settings/ini_document.h"

namespace byteshift::profile {
namespace {

using testing::IniReadCase;
using testing::IniWriteCase;
using testing::kIniReadCases;
using testing::kIniWriteCases;

// Rows on which the profile functions here are known to answer otherwise
// than our code, and why. A marked row must still differ, so that a mark
// never outlives its reason.
struct KnownDifference {
  std::string_view row;
  std::string_view reason;
};

constexpr KnownDifference kKnownDifferences[] = {
    // Where Wine is not Windows, whose answers the tables hold.
    {"ControlCharactersCountAsBlanks",
     "Wine trims only the C white-space characters (and 0x1A) around names and values; Windows "
     "trims every character up to 0x20"},
    {"TextAfterClosingBracketIgnored",
     "Wine ends a section name at the last ']' of the line; Windows at the first"},
    {"CutNeverSplitsGbkCharacter",
     "where the cut falls inside a double-byte character, Wine returns 10239 bytes, the last a "
     "NUL; Windows returns the 10238 bytes of whole characters"},
    {"CutKnowsAsciiRangeTrailBytes", "as CutNeverSplitsGbkCharacter"},
    {"Utf8ByteOrderMark",
     "Wine decodes a file with a UTF-8 byte-order mark as UTF-8; Windows reads the mark as bytes "
     "of the first line, which then is no section header"},
    // Where our code departs from the profile functions on purpose.
    {"Utf16LeByteOrderMark",
     "a file with a byte-order mark holds no GBK text, so the setting reads as empty; the profile "
     "functions decode UTF-16"},
    {"Utf16BeByteOrderMark", "as Utf16LeByteOrderMark"},
    {"Utf8ByteOrderMarkFileLeftAlone",
     "our writer leaves a file of another encoding alone; the profile writer edits it"},
    {"Utf16ByteOrderMarkFileLeftAlone", "as Utf8ByteOrderMarkFileLeftAlone"},
};

std::optional<std::string_view> knownDifference(std::string_view row) {
  for (const KnownDifference& difference : kKnownDifferences) {
    if (difference.row == row) {
      return difference.reason;
    }
  }
  return std::nullopt;
}

// Long values are told by their length and ends, not dumped whole.
std::string describe(std::string_view bytes) {
  std::string text = std::to_string(bytes.size()) + " bytes:";
  const auto hex = [&](std::string_view part) {
    for (char byte : part) {
      char digits[4];
      std::snprintf(digits, sizeof(digits), " %02X", static_cast<unsigned char>(byte));
      text += digits;
    }
  };
  if (bytes.size() <= 64) {
    hex(bytes);
  } else {
    hex(bytes.substr(0, 24));
    text += " ...";
    hex(bytes.substr(bytes.size() - 24));
  }
  return text;
}

std::optional<std::string_view> contentsOf(std::string_view bytes, bool exists) {
  return exists ? std::optional<std::string_view>(bytes) : std::nullopt;
}

// The program skips the leading characters 1 to 32 of each name before it
// calls the profile reader, and makes no call for a name that is then empty.
std::string_view withoutLeadingControls(std::string_view name) {
  while (!name.empty() && name.front() >= 1 && name.front() <= 32) {
    name.remove_prefix(1);
  }
  return name;
}

std::string programRead(const ScratchIni& file, std::string_view section, std::string_view key) {
  section = withoutLeadingControls(section);
  key = withoutLeadingControls(key);
  if (section.empty() || key.empty()) {
    return {};
  }
  return profileRead(file, section, key);
}

// Checks that ours and theirs agree, or for a marked row that they still differ.
void expectAgreement(std::string_view row, const std::string& ours, const std::string& theirs,
                     const std::string& details) {
  if (const auto reason = knownDifference(row)) {
    EXPECT_NE(ours, theirs) << "marked as a known difference, but the two agree now: " << *reason;
    std::printf("known difference in %s: %s\n", std::string(row).c_str(),
                std::string(*reason).c_str());
    return;
  }
  EXPECT_EQ(ours, theirs) << details;
}

class ReadAgainstProfile : public ::testing::TestWithParam<IniReadCase> {};

TEST_P(ReadAgainstProfile, GivesTheProfileReadersValue) {
  const IniReadCase& row = GetParam();
  const ScratchIni file(contentsOf(row.fileBytes, row.fileExists));
  const std::string theirs = programRead(file, row.section, row.key);
  const std::string ours = ini::IniDocument(row.fileBytes).value(row.section, row.key);
  expectAgreement(row.name, ours, theirs,
                  "ours: " + describe(ours) + "\nprofile reader: " + describe(theirs) +
                      "\ntable: " + describe(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAgainstProfile, ::testing::ValuesIn(kIniReadCases),
                         [](const ::testing::TestParamInfo<IniReadCase>& row) {
                           return row.param.name;
                         });

class WriteAgainstProfile : public ::testing::TestWithParam<IniWriteCase> {
 protected:
  // What our writer leaves in the file.
  static std::string ourResult(const IniWriteCase& row) {
    const std::optional<std::string> updated =
        ini::IniDocument(row.before).withValue(row.section, row.key, row.value);
    return updated.value_or(std::string(row.before));
  }
};

TEST_P(WriteAgainstProfile, LeavesWhatTheProfileWriterLeaves) {
  const IniWriteCase& row = GetParam();
  const ScratchIni theirs(contentsOf(row.before, row.fileExists));
  ASSERT_TRUE(profileWrite(theirs, row.section, row.key, row.value));
  const std::string theirBytes = theirs.bytes().value_or("");
  const ScratchIni ours(ourResult(row));
  const std::string details =
      "ours: " + describe(*ours.bytes()) + "\nprofile writer: " + describe(theirBytes);

  if (row.profileWriterForm) {
    expectAgreement(row.name, *ours.bytes(), theirBytes, details);
  } else {
    // The profile writer lays out a file of any other form anew, so what
    // must agree is everything a reader finds in the two files.
    expectAgreement(row.name, profileView(ours), profileView(theirs), details);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteAgainstProfile, ::testing::ValuesIn(kIniWriteCases),
                         [](const ::testing::TestParamInfo<IniWriteCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace byteshift::profile
