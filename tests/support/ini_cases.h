/*
 * Two compile-time tables pair a settings file's bytes and one lookup or one change with the
 * value, or the file bytes, that must come out. Rows hold views into literals and into the
 * constexpr arrays defined above the tables, so the bytes they show last as long as the program.
 * The short texts are joined from byte-string macros, which are undefined again at the end so that
 * they do not leak into including files. For values near the buffer limit, repeatAfter builds the
 * file, viewOf shows it to the row, and cutValue takes the expected value out of those same bytes.
 */
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string_view>

// Settings-file cases as plain data, every text in GBK bytes, so that the same
// rows can be run against our reader and writer and against the Windows
// profile functions.

namespace byteshift::testing {

using std::string_view_literals::operator""sv;

// One lookup. Rows are filled by position, so the order of these fields is part of every row. An
// empty expected stands both for a key that is not found and for a value that is empty; a row
// cannot tell the two apart.
struct IniReadCase {
  // Printed as a C string, so it must end in a NUL. The views beside it carry their length and may
  // hold NUL bytes, as the UTF-16 files do.
  const char* name;
  // A plain literal converted to this view ends at its first NUL byte. Content with zero bytes
  // needs the sv suffix to arrive whole.
  std::string_view fileBytes;
  // Tells a missing file from an empty one, since fileBytes is empty for both: compare the rows
  // MissingFile and EmptyFile.
  bool fileExists;
  // The name as the caller passes it, not as the file spells it. It may differ in ASCII case or
  // carry control characters and blanks around it, which the rows on the caller's names rely on.
  std::string_view section;
  std::string_view key;
  // The value after its surrounding blanks and one matching outer pair of quotes are gone, and
  // after the cut to the buffer. It does not include the line ending.
  std::string_view expected;
};

// One change: setting key in section to value turns the bytes of before into those of after. As
// with the read rows, fields are filled by position.
struct IniWriteCase {
  const char* name;
  std::string_view before;
  // When false, before is empty and the writer has to create the file. An existing empty file must
  // end up with the same bytes, as the first two rows show.
  bool fileExists;
  std::string_view section;
  // This spelling reaches the file when a key line is added. A key line that is already there
  // keeps its own spelling: writing "show" over "Show=on" gives "Show=off".
  std::string_view key;
  std::string_view value;
  // Equal to before when the file must not be rewritten at all.
  std::string_view after;
  // before is already in the form the Windows profile writer writes, so its
  // output can be compared byte for byte.
  bool profileWriterForm;
};

// Failures name the row rather than dump its bytes.
inline void PrintTo(const IniReadCase& row, std::ostream* out) { *out << row.name; }
// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to stay in the
// namespace of its row type. Elsewhere it would be passed over without an error and the default
// printing used.
inline void PrintTo(const IniWriteCase& row, std::ostream* out) { *out << row.name; }

// head, then repeats copies of unit, laid out at compile time.
template <std::size_t Repeats, std::size_t HeadSize, std::size_t UnitSize>
constexpr std::array<char, HeadSize - 1 + (UnitSize - 1) * Repeats> repeatAfter(
    const char (&head)[HeadSize], const char (&unit)[UnitSize]) {
  // Both array sizes count the literal's NUL, so each gives up one byte. A head of "ab" and a unit
  // of "c" repeated 3 times have sizes 3 and 2, which makes 2 + 1 * 3 = 5 bytes.
  std::array<char, HeadSize - 1 + (UnitSize - 1) * Repeats> bytes{};
  std::size_t at = 0;
  // Stops before the head's NUL. Written as i + 1 < HeadSize, an empty literal of size 1 copies
  // nothing, and no unsigned subtraction is involved.
  for (std::size_t i = 0; i + 1 < HeadSize; ++i) {
    bytes[at++] = head[i];
  }
  // The write position carries on from the head, so the copies follow it without a gap. It ends
  // exactly at the array's size, because the return type was computed from the same counts.
  for (std::size_t copy = 0; copy < Repeats; ++copy) {
    for (std::size_t i = 0; i + 1 < UnitSize; ++i) {
      bytes[at++] = unit[i];
    }
  }
  // The result has no NUL at its end, so it must be read by its size and never as a C string.
  return bytes;
}

// Takes the length from the array's type instead of looking for a NUL. The view does not own the
// bytes: the array must outlive it, which holds for the namespace-scope constants here but would
// not for a temporary.
template <std::size_t Size>
constexpr std::string_view viewOf(const std::array<char, Size>& bytes) {
  return {bytes.data(), Size};
}

// Literals rather than constants, so that rows can be joined at compile time.
#define INI_SECTION "\xBF\xAA\xC6\xF4"                                     /* 开启 */
// The key begins with the bytes of INI_YES and INI_NO, which is why its first four bytes can serve
// as the shorter key that must not match. A digit may follow the macro, as in INI_KEY "2=":
// escapes are converted before adjacent literals are joined, so the 2 is not drawn into the last
// hex escape. Inside one literal it would be.
#define INI_KEY "\xCA\xC7\xB7\xF1\xB5\xAF\xB3\xF6\xD0\xC5\xCF\xA2\xBF\xF2" /* 是否弹出信息框 */
// Two bytes long, which the buffer rows depend on: 5120 copies make 10240 bytes, one more than the
// limit.
#define INI_YES "\xCA\xC7"                                                 /* 是 */
#define INI_NO "\xB7\xF1"                                                  /* 否 */
#define INI_OTHER "\xC6\xE4\xCB\xFB"                                       /* 其他 */
#define INI_NOTE "\xD7\xA2\xCA\xCD"                                        /* 注释 */
// A bare header without a line ending, so that rows can put their own ending, or stray text, after
// the bracket.
#define INI_HEADER "[" INI_SECTION "]"
// Stops right after the equals sign, so the next literal in a row begins the value. Its length is
// 6 bytes of header, 2 of line ending, 14 of key and 1 for the equals sign, 23 in all, and
// kIniValueHead follows from it.
#define INI_VALUE_START INI_HEADER "\r\n" INI_KEY "="

// Constants beside the macros, because these stay available to including files after the macros
// are undefined.
inline constexpr std::string_view kIniSection = INI_SECTION;
inline constexpr std::string_view kIniKey = INI_KEY;

// The profile reader's buffer holds 10239 value bytes and the NUL.
inline constexpr std::size_t kIniValueHead = sizeof(INI_VALUE_START) - 1;
// The limit is odd, so a value made purely of two-byte characters can never fill it exactly: 5119
// of them take 10238 bytes and the next one would need byte 10240.
inline constexpr std::size_t kIniValueLimit = 10239;
// One byte too long, so exactly the last "a" must go. The file ends without a line ending, and the
// value runs to its last byte.
inline constexpr auto kAsciiValueOverLimit = repeatAfter<kIniValueLimit + 1>(INI_VALUE_START, "a");
// Fills the buffer exactly and must come back whole. A reader that cuts one byte too early passes
// the row above the limit's neighbours but fails on this one.
inline constexpr auto kAsciiValueAtLimit = repeatAfter<kIniValueLimit>(INI_VALUE_START, "a");
// The limit falls between the lead and trail byte of the last 是.
inline constexpr auto kGbkValueSplitAtLimit = repeatAfter<5120>(INI_VALUE_START, INI_YES);
// After one ASCII byte the same limit falls between two whole characters,
// although the byte before it (C7) could also be a lead byte.
inline constexpr auto kGbkValueWholeAtLimit = repeatAfter<5120>(INI_VALUE_START "a", INI_YES);
// 丂 (81 40) has a trail byte in the ASCII range.
inline constexpr auto kAsciiRangeTrailSplitAtLimit = repeatAfter<5120>(INI_VALUE_START, "\x81\x40");

// Works only on a file that begins with INI_VALUE_START, since it skips that many bytes. With the
// split GBK file and a length of 10238 it returns 5119 whole characters; with the file that has an
// "a" first, 10239 bytes are that "a" and 5119 whole characters. A length past the end is clamped
// by substr, while a file shorter than the head would throw, which in a constant expression stops
// the build.
constexpr std::string_view cutValue(std::string_view file, std::size_t length) {
  return file.substr(kIniValueHead, length);
}

// A file starting with a byte-order mark holds no GBK text: the program's
// reader finds no value in it and its writer leaves it alone.
inline constexpr std::string_view kUtf8BomFile =
    "\xEF\xBB\xBF"
    "[开启]\r\n是否弹出信息框=是\r\n";
// The sv suffix on the last piece applies to the whole joined literal and keeps its zero bytes.
// Without it the view would end after three bytes, at the first 00.
inline constexpr std::string_view kUtf16LeBomFile =
    "\xFF\xFE\x5B\x00\x00\x5F\x2F\x54\x5D\x00\x0D\x00\x0A\x00\x2F\x66\x26\x54\x39\x5F\xFA\x51\xE1"
    "\x4F\x6F\x60\x46\x68\x3D\x00\x2F\x66\x0D\x00\x0A\x00"sv;
// Here the first zero byte comes right after the mark, so without the suffix nothing but the mark
// itself would be left to test.
inline constexpr std::string_view kUtf16BeBomFile =
    "\xFE\xFF\x00\x5B\x5F\x00\x54\x2F\x00\x5D\x00\x0D\x00\x0A\x66\x2F\x54\x26\x5F\x39\x51\xFA\x4F"
    "\xE1\x60\x6F\x68\x46\x00\x3D\x66\x2F\x00\x0D\x00\x0A"sv;

// Together the rows fix the order of the steps. The search stops at the first section of the name
// and, inside it, at the first key line, even one without an equals sign. Blanks around the value
// go before the quotes do, so blanks inside quotes survive, and one pair is removed: two quotes on
// each side leave one on each side. A name that is empty once its leading controls are skipped
// finds nothing, although the file holds a matching "[]" or "=" line.
inline constexpr IniReadCase kIniReadCases[] = {
    // Line endings and blanks.
    {"CanonicalYes", INI_VALUE_START INI_YES "\r\n", true, kIniSection, kIniKey, INI_YES},
    {"CanonicalNo", INI_VALUE_START INI_NO "\r\n", true, kIniSection, kIniKey, INI_NO},
    {"MissingFile", "", false, kIniSection, kIniKey, ""},
    {"EmptyFile", "", true, kIniSection, kIniKey, ""},
    {"LfEndings", INI_HEADER "\n" INI_KEY "=" INI_YES "\n", true, kIniSection, kIniKey, INI_YES},
    {"CrEndings", INI_HEADER "\r" INI_KEY "=" INI_YES "\r", true, kIniSection, kIniKey, INI_YES},
    {"LastLineWithoutEnding", INI_VALUE_START INI_YES, true, kIniSection, kIniKey, INI_YES},
    {"MixedEndingsAndBlankLines",
     "[" INI_OTHER "]\na=1\r\r\n" INI_HEADER "\r\n \t\r\nb=2\n\n" INI_KEY "=" INI_YES "\r", true,
     kIniSection, kIniKey, INI_YES},
    {"BlanksAroundNamesAndValueTrimmed",
     " \t" INI_HEADER " \r\n\t " INI_KEY " \t= \t" INI_YES " \t\r\n", true, kIniSection, kIniKey,
     INI_YES},
    {"ControlCharactersCountAsBlanks",
     "\x01" INI_HEADER "\x1f\r\n\x0b" INI_KEY "\x1f=\x0c" INI_YES "\x1f\r\n", true, kIniSection,
     kIniKey, INI_YES},
    {"BlanksInsideValueKept", INI_VALUE_START INI_YES " \t " INI_NO "\r\n", true, kIniSection,
     kIniKey, INI_YES " \t " INI_NO},
    {"EqualsInsideValueKept", INI_VALUE_START "a=b\r\n", true, kIniSection, kIniKey, "a=b"},
    {"EmptyValue", INI_VALUE_START "\r\n", true, kIniSection, kIniKey, ""},

    // Section headers.
    {"BlanksInsideHeaderTrimmed", "[ \t" INI_SECTION " ]\r\n" INI_KEY "=" INI_YES "\r\n", true,
     kIniSection, kIniKey, INI_YES},
    {"TextAfterClosingBracketIgnored", INI_HEADER " ;" INI_NOTE "]\r\n" INI_KEY "=" INI_YES "\r\n",
     true, kIniSection, kIniKey, INI_YES},
    {"HeaderWithoutClosingBracketIsNoSection", "[" INI_SECTION "\r\n" INI_KEY "=" INI_YES "\r\n",
     true, kIniSection, kIniKey, ""},
    // 乚 is 81 5D: its trail byte is "]" but does not close the header.
    {"BracketAsTrailByteDoesNotCloseHeader", "[\x81\x5D]\r\n" INI_KEY "=" INI_YES "\r\n", true,
     "\x81\x5D", kIniKey, INI_YES},

    // Matching names.
    {"AsciiNamesIgnoreCase", "[NoticeSettings]\r\nShowNotice=" INI_YES "\r\n", true,
     "noticesettings", "SHOWNOTICE", INI_YES},
    {"FullWidthLettersMatchExactly", "[\xA3\xC1]\r\n" INI_KEY "=" INI_YES "\r\n", true, "\xA3\xE1",
     kIniKey, ""},  // Ａ and ａ
    {"TrailBytesInLetterRangeMatchExactly", "[\x81\x41]\r\n" INI_KEY "=" INI_YES "\r\n", true,
     "\x81\x61", kIniKey, ""},  // 丄 and 乤
    {"LongerSectionNameDoesNotMatch", "[" INI_SECTION "2]\r\n" INI_KEY "=" INI_YES "\r\n", true,
     kIniSection, kIniKey, ""},
    {"LongerKeyDoesNotMatch", INI_HEADER "\r\n" INI_KEY "2=" INI_YES "\r\n", true, kIniSection,
     kIniKey, ""},
    {"ShorterKeyDoesNotMatch", INI_HEADER "\r\n\xCA\xC7\xB7\xF1=" INI_YES "\r\n", true, kIniSection,
     kIniKey, ""},  // 是否

    // Which line is found.
    {"OnlyFirstSectionOfNameSearched",
     INI_HEADER "\r\na=1\r\n" INI_HEADER "\r\n" INI_KEY "=" INI_YES "\r\n", true, kIniSection,
     kIniKey, ""},
    {"FirstKeyLineWins", INI_VALUE_START INI_NO "\r\n" INI_KEY "=" INI_YES "\r\n", true,
     kIniSection, kIniKey, INI_NO},
    {"FirstKeyLineWithoutEqualsGivesEmpty",
     INI_HEADER "\r\n" INI_KEY "\r\n" INI_KEY "=" INI_YES "\r\n", true, kIniSection, kIniKey, ""},
    {"KeyBeforeAnySectionUnreachable", INI_KEY "=" INI_YES "\r\n" INI_HEADER "\r\n", true,
     kIniSection, kIniKey, ""},
    {"KeyOfAnotherSectionNotFound",
     "[" INI_OTHER "]\r\n" INI_KEY "=" INI_YES "\r\n" INI_HEADER "\r\nb=2\r\n", true, kIniSection,
     kIniKey, ""},
    {"SectionEndsAtNextHeader",
     INI_HEADER "\r\nb=2\r\n[" INI_OTHER "]\r\n" INI_KEY "=" INI_YES "\r\n", true, kIniSection,
     kIniKey, ""},

    // Quotes.
    {"QuotedValueKeepsInnerBlanks", INI_VALUE_START " \" " INI_YES " \" \r\n", true, kIniSection,
     kIniKey, " " INI_YES " "},
    {"SingleQuotesStripped", INI_VALUE_START "'" INI_YES "'\r\n", true, kIniSection, kIniKey,
     INI_YES},
    {"UnmatchedQuoteKept", INI_VALUE_START "\"" INI_YES "\r\n", true, kIniSection, kIniKey,
     "\"" INI_YES},
    {"MixedQuotesKept", INI_VALUE_START "\"" INI_YES "'\r\n", true, kIniSection, kIniKey,
     "\"" INI_YES "'"},
    {"EmptyQuotesGiveEmpty", INI_VALUE_START "\"\"\r\n", true, kIniSection, kIniKey, ""},
    {"OnlyOuterPairStripped", INI_VALUE_START "\"\"" INI_YES "\"\"\r\n", true, kIniSection, kIniKey,
     "\"" INI_YES "\""},
    {"LoneQuoteKept", INI_VALUE_START "\"\r\n", true, kIniSection, kIniKey, "\""},

    // Comments.
    {"CommentLineIgnored", INI_HEADER "\r\n;" INI_KEY "=" INI_NO "\r\n" INI_KEY "=" INI_YES "\r\n",
     true, kIniSection, kIniKey, INI_YES},
    {"NoInlineComments", INI_VALUE_START INI_YES " ;x\r\n", true, kIniSection, kIniKey,
     INI_YES " ;x"},
    {"HashStartsNoComment", "[s]\r\n#k=v\r\n", true, "s", "#k", "v"},

    // Byte-order marks.
    {"Utf8ByteOrderMark", kUtf8BomFile, true, kIniSection, kIniKey, ""},
    {"Utf8ByteOrderMarkBeforeGbkLines", "\xEF\xBB\xBF\r\n" INI_VALUE_START INI_YES "\r\n", true,
     kIniSection, kIniKey, ""},
    {"Utf16LeByteOrderMark", kUtf16LeBomFile, true, kIniSection, kIniKey, ""},
    {"Utf16BeByteOrderMark", kUtf16BeBomFile, true, kIniSection, kIniKey, ""},

    // The caller's names: leading characters 1 to 32 are skipped.
    {"LeadingControlsOfNamesSkipped", INI_VALUE_START INI_YES "\r\n", true, "\x01\x1f " INI_SECTION,
     "\t\x20" INI_KEY, INI_YES},
    {"TrailingBlanksOfNamesIgnored", INI_VALUE_START INI_YES "\r\n", true, INI_SECTION " \t",
     INI_KEY " ", INI_YES},
    {"SectionOfOnlyControlsReadsNothing", "[]\r\n" INI_KEY "=" INI_YES "\r\n", true, " \x01",
     kIniKey, ""},
    {"KeyOfOnlyControlsReadsNothing", INI_HEADER "\r\n=" INI_YES "\r\n", true, kIniSection, "\t",
     ""},

    // The value buffer.
    {"AsciiValueCutToBuffer", viewOf(kAsciiValueOverLimit), true, kIniSection, kIniKey,
     cutValue(viewOf(kAsciiValueOverLimit), kIniValueLimit)},
    {"ValueFillingBufferKept", viewOf(kAsciiValueAtLimit), true, kIniSection, kIniKey,
     cutValue(viewOf(kAsciiValueAtLimit), kIniValueLimit)},
    {"CutNeverSplitsGbkCharacter", viewOf(kGbkValueSplitAtLimit), true, kIniSection, kIniKey,
     cutValue(viewOf(kGbkValueSplitAtLimit), kIniValueLimit - 1)},
    {"CutKeepsWholeCharacterBeforeLimit", viewOf(kGbkValueWholeAtLimit), true, kIniSection, kIniKey,
     cutValue(viewOf(kGbkValueWholeAtLimit), kIniValueLimit)},
    {"CutKnowsAsciiRangeTrailBytes", viewOf(kAsciiRangeTrailSplitAtLimit), true, kIniSection,
     kIniKey, cutValue(viewOf(kAsciiRangeTrailSplitAtLimit), kIniValueLimit - 1)},
};

// A replaced line is written anew as key=value: its indent and the blanks around the equals sign
// go, but its own ending stays, LF included. Added lines end in CR LF, and a last line without an
// ending gets one first. A new key goes after the section's last key line, or after the header if
// there is none, and so before trailing comments. Whether the value changed is judged by what a
// reader would get, so a quoted equal value leaves the file untouched.
inline constexpr IniWriteCase kIniWriteCases[] = {
    // A new file.
    {"AbsentFile", "", false, kIniSection, kIniKey, INI_NO, INI_VALUE_START INI_NO "\r\n", true},
    {"EmptyFile", "", true, kIniSection, kIniKey, INI_NO, INI_VALUE_START INI_NO "\r\n", true},

    // Replacing the value.
    {"ValueReplacedInPlace", INI_VALUE_START INI_YES "\r\n", true, kIniSection, kIniKey, INI_NO,
     INI_VALUE_START INI_NO "\r\n", true},
    {"ValueReplacedAmongOtherKeys",
     "[" INI_OTHER "]\r\na=1\r\n" INI_HEADER "\r\nb=2\r\n" INI_KEY "=" INI_NO "\r\nc=3\r\n", true,
     kIniSection, kIniKey, INI_YES,
     "[" INI_OTHER "]\r\na=1\r\n" INI_HEADER "\r\nb=2\r\n" INI_KEY "=" INI_YES "\r\nc=3\r\n", true},
    {"OtherBytesKeptAroundReplacedLine",
     ";" INI_NOTE "\r\n[" INI_OTHER "]\n a = 1 \r\n\r\n" INI_HEADER " x\r\n x=1\r\n  " INI_KEY
     " = " INI_YES " \n y=2\r[" INI_OTHER "2]",
     true, kIniSection, kIniKey, INI_NO,
     ";" INI_NOTE "\r\n[" INI_OTHER "]\n a = 1 \r\n\r\n" INI_HEADER " x\r\n x=1\r\n" INI_KEY
     "=" INI_NO "\n y=2\r[" INI_OTHER "2]",
     false},
    {"ReplacedLastLineGetsEnding", INI_VALUE_START INI_YES, true, kIniSection, kIniKey, INI_NO,
     INI_VALUE_START INI_NO "\r\n", false},
    {"ReplacedKeyKeepsFileSpelling", "[Notice]\r\nShow=on\r\n", true, "NOTICE", "show", "off",
     "[Notice]\r\nShow=off\r\n", true},
    {"KeyLineWithoutEqualsGetsValue", INI_HEADER "\r\n" INI_KEY "\r\n", true, kIniSection, kIniKey,
     INI_NO, INI_VALUE_START INI_NO "\r\n", false},
    {"FirstOfDuplicateKeysReplaced", INI_VALUE_START INI_YES "\r\n" INI_KEY "=" INI_YES "\r\n",
     true, kIniSection, kIniKey, INI_NO, INI_VALUE_START INI_NO "\r\n" INI_KEY "=" INI_YES "\r\n",
     false},
    {"HeaderWithBlanksMatches", "[ " INI_SECTION " ] x\r\n" INI_KEY "=" INI_YES "\r\n", true,
     kIniSection, kIniKey, INI_NO, "[ " INI_SECTION " ] x\r\n" INI_KEY "=" INI_NO "\r\n", false},

    // No change, no rewrite.
    {"UnchangedValueNotRewritten", INI_VALUE_START INI_NO "\r\n", true, kIniSection, kIniKey,
     INI_NO, INI_VALUE_START INI_NO "\r\n", true},
    {"UnchangedQuotedValueNotRewritten", INI_HEADER "\r\n " INI_KEY " = \"" INI_NO "\" \r\n", true,
     kIniSection, kIniKey, INI_NO, INI_HEADER "\r\n " INI_KEY " = \"" INI_NO "\" \r\n", false},

    // Adding the key to the section.
    {"KeyAddedAsLastKeyLine", INI_HEADER "\r\na=1\r\n[" INI_OTHER "]\r\nb=2\r\n", true, kIniSection,
     kIniKey, INI_NO, INI_HEADER "\r\na=1\r\n" INI_KEY "=" INI_NO "\r\n[" INI_OTHER "]\r\nb=2\r\n",
     true},
    {"KeyAddedBeforeTrailingCommentAndBlankLine",
     INI_HEADER "\r\na=1\r\n;" INI_NOTE "\r\n\r\n[" INI_OTHER "]\r\n", true, kIniSection, kIniKey,
     INI_NO,
     INI_HEADER "\r\na=1\r\n" INI_KEY "=" INI_NO "\r\n;" INI_NOTE "\r\n\r\n[" INI_OTHER "]\r\n",
     false},
    {"KeyAddedToEmptySection", INI_HEADER "\r\n", true, kIniSection, kIniKey, INI_NO,
     INI_VALUE_START INI_NO "\r\n", true},
    {"CommentedKeyIsNoKeyLine", INI_HEADER "\r\n;" INI_KEY "=" INI_YES "\r\n", true, kIniSection,
     kIniKey, INI_NO, INI_VALUE_START INI_NO "\r\n;" INI_KEY "=" INI_YES "\r\n", false},
    {"KeyAddedAfterHeaderWithoutEnding", INI_HEADER, true, kIniSection, kIniKey, INI_NO,
     INI_VALUE_START INI_NO "\r\n", false},
    {"KeyAddedAfterLastLineWithoutEnding", INI_HEADER "\r\na=1", true, kIniSection, kIniKey, INI_NO,
     INI_HEADER "\r\na=1\r\n" INI_KEY "=" INI_NO "\r\n", false},
    {"KeyAddedToFirstOfDuplicateSections", INI_HEADER "\r\na=1\r\n" INI_VALUE_START INI_YES "\r\n",
     true, kIniSection, kIniKey, INI_NO,
     INI_HEADER "\r\na=1\r\n" INI_KEY "=" INI_NO "\r\n" INI_VALUE_START INI_YES "\r\n", false},

    // Appending the section.
    {"SectionAppended", "[" INI_OTHER "]\r\nb=2\r\n", true, kIniSection, kIniKey, INI_NO,
     "[" INI_OTHER "]\r\nb=2\r\n" INI_VALUE_START INI_NO "\r\n", true},
    {"SectionAppendedAfterLastLineWithoutEnding", "[" INI_OTHER "]\r\nb=2", true, kIniSection,
     kIniKey, INI_NO, "[" INI_OTHER "]\r\nb=2\r\n" INI_VALUE_START INI_NO "\r\n", false},
    {"SectionAppendedWhenKeyBeforeAnySection", INI_KEY "=" INI_YES "\r\n", true, kIniSection,
     kIniKey, INI_NO, INI_KEY "=" INI_YES "\r\n" INI_VALUE_START INI_NO "\r\n", false},
    {"SectionAppendedAfterUnclosedHeader", "[" INI_SECTION "\r\n" INI_KEY "=" INI_YES "\r\n", true,
     kIniSection, kIniKey, INI_NO,
     "[" INI_SECTION "\r\n" INI_KEY "=" INI_YES "\r\n" INI_VALUE_START INI_NO "\r\n", false},
    {"SectionAppendedToBlankFile", "\r\n", true, kIniSection, kIniKey, INI_NO,
     "\r\n" INI_VALUE_START INI_NO "\r\n", false},

    // Files of another encoding are left alone.
    {"Utf8ByteOrderMarkFileLeftAlone", kUtf8BomFile, true, kIniSection, kIniKey, INI_NO,
     kUtf8BomFile, false},
    {"Utf16ByteOrderMarkFileLeftAlone", kUtf16LeBomFile, true, kIniSection, kIniKey, INI_NO,
     kUtf16LeBomFile, false},
};

#undef INI_VALUE_START
#undef INI_HEADER
#undef INI_NOTE
#undef INI_OTHER
#undef INI_NO
#undef INI_YES
#undef INI_KEY
#undef INI_SECTION

}  // namespace byteshift::testing
