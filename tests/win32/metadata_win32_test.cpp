#include <windows.h>

#include <gtest/gtest.h>
#include <sddl.h>

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "files/win32/file_services_win32.h"
#include "scripted_file_calls.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using testing::Call;
using testing::fileBytes;
using testing::namesIn;
using testing::putFile;
using testing::ScratchFolder;
using testing::ScriptedFileCalls;

constexpr SECURITY_INFORMATION kShown =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

const Bytes kOriginal{'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l', 0x00, 0xff};

void addOne(std::span<std::uint8_t> chunk) {
  for (std::uint8_t& byte : chunk) {
    byte = static_cast<std::uint8_t>(byte + 1);
  }
}

Bytes plusOne(Bytes bytes) {
  addOne(bytes);
  return bytes;
}

struct LocalText {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

// Owner, group and DACL as text, read with the plain Windows calls; empty
// when they cannot be read.
std::wstring securityOf(const std::filesystem::path& path) {
  DWORD needed = 0;
  GetFileSecurityW(path.c_str(), kShown, nullptr, 0, &needed);
  std::vector<BYTE> descriptor(needed);
  wchar_t* text = nullptr;
  if (needed == 0 ||
      GetFileSecurityW(path.c_str(), kShown, descriptor.data(), needed, &needed) == FALSE ||
      ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                           kShown, &text, nullptr) == FALSE) {
    return {};
  }
  const std::unique_ptr<wchar_t, LocalText> owned(text);
  return owned.get();
}

bool setDacl(const std::filesystem::path& path, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                           &descriptor, nullptr) == FALSE) {
    return false;
  }
  const BOOL set = SetFileSecurityW(
      path.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return set != FALSE;
}

std::wstring currentUserSid() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE) {
    return {};
  }
  std::vector<BYTE> user(256);
  DWORD size = 0;
  const BOOL got =
      GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
  CloseHandle(token);
  wchar_t* text = nullptr;
  if (got == FALSE || ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid,
                                             &text) == FALSE) {
    return {};
  }
  const std::unique_ptr<wchar_t, LocalText> owned(text);
  return owned.get();
}

// Whether the file system shows a stream written beside a file's contents.
bool keepsNamedStreams(const ScratchFolder& folder) {
  const std::filesystem::path probe = folder / L"probe.bin";
  putFile(probe, {1});
  putFile(probe.wstring() + L":probe", {2});
  WIN32_FIND_STREAM_DATA found{};
  const HANDLE search = FindFirstStreamW(probe.c_str(), FindStreamInfoStandard, &found, 0);
  bool named = false;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      named = named || std::wstring(found.cStreamName) == L":probe:$DATA";
    } while (FindNextStreamW(search, &found) != FALSE);
    FindClose(search);
  }
  // Where a stream is a file of its own, it has to go by its name too.
  DeleteFileW((probe.wstring() + L":probe").c_str());
  DeleteFileW(probe.c_str());
  return named;
}

// The rewrite through the real file services, each call through a table
// that a test can fail.
class MetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    putFile(target, kOriginal);
    user = currentUserSid();
    ASSERT_FALSE(user.empty());
  }

  RewriteStatus rewrite() { return files.rewriteInChunks(target, &addOne, {}); }

  // Only this user may reach it, and nothing comes from the folder.
  void keepOthersOut() {
    ASSERT_TRUE(setDacl(target, L"D:P(A;;FA;;;" + user + L")"));
    ASSERT_EQ(securityOf(target).find(L"WD"), std::wstring::npos) << securityOf(target);
  }

  void expectRewrittenWith(const std::wstring& security) {
    EXPECT_EQ(fileBytes(target), plusOne(kOriginal));
    EXPECT_EQ(securityOf(target), security);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"target.bin"});
  }

  void expectUntouched(const std::wstring& security) {
    EXPECT_EQ(fileBytes(target), kOriginal);
    EXPECT_EQ(securityOf(target), security);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"target.bin"});
  }

  ScratchFolder folder;
  std::filesystem::path target = folder / L"target.bin";
  std::wstring user;
  ScriptedFileCalls calls;
  Win32FileServices files{calls};
};

// Under Wine the DACL shows through the Unix mode, which a new file takes
// from the umask: everyone may read it.
TEST_F(MetadataTest, ADaclThatKeepsOthersOutStaysSo) {
  keepOthersOut();
  const std::wstring before = securityOf(target);
  putFile(folder / L"fresh.bin", {});
  ASSERT_NE(securityOf(folder / L"fresh.bin"), before) << "a new file shows no difference";
  std::filesystem::remove(folder / L"fresh.bin");
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  expectRewrittenWith(before);
  EXPECT_GE(calls.count(Call::SetSecurity), 1);
}

// A file whose rights a new file in its folder gets anyway is not given them
// again: under Wine that would rewrite the Unix mode from a made-up
// descriptor, adding execute bits.
TEST_F(MetadataTest, RightsThatANewFileHasAnywayAreNotSetAgain) {
  const std::wstring before = securityOf(target);
  putFile(folder / L"fresh.bin", {});
  ASSERT_EQ(securityOf(folder / L"fresh.bin"), before) << "the folder gives new files other rights";
  std::filesystem::remove(folder / L"fresh.bin");
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  expectRewrittenWith(before);
  EXPECT_EQ(calls.count(Call::SetSecurity), 0);
}

TEST_F(MetadataTest, AttributesAreKept) {
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  EXPECT_EQ(fileBytes(target), plusOne(kOriginal));
  EXPECT_EQ(GetFileAttributesW(target.c_str()),
            DWORD{FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});
}

TEST_F(MetadataTest, NamedStreamsAreKept) {
  if (!keepsNamedStreams(folder)) {
    GTEST_SKIP() << "this file system shows no named streams (Wine 8: FindFirstStreamW finds "
                    "none, and \"file:stream\" opens a separate file of that name)";
  }
  const std::wstring mark = target.wstring() + L":Zone.Identifier";
  const Bytes zone{'[', 'Z', 'o', 'n', 'e', 'T', 'r', 'a', 'n', 's', 'f', 'e', 'r', ']'};
  putFile(mark, zone);
  putFile(target.wstring() + L":empty", {});
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  EXPECT_EQ(fileBytes(target), plusOne(kOriginal));
  EXPECT_EQ(fileBytes(mark), zone);
  EXPECT_EQ(fileBytes(target.wstring() + L":empty"), Bytes{});
}

// Where the process may not give a file away, the copy stays its own, as on
// Linux; the DACL is still carried over.
struct RefusalCase {
  const char* name;
  Call call;
  DWORD error;
  int times;
  RewriteStatus status;
};

class Refusal : public MetadataTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, FailsQuietlyOrKeepsWhatItMay) {
  keepOthersOut();
  const std::wstring before = securityOf(target);
  calls.failKind = GetParam().call;
  calls.failError = GetParam().error;
  calls.failTimes = GetParam().times;
  EXPECT_EQ(rewrite(), GetParam().status);
  EXPECT_EQ(calls.failures, GetParam().times);
  if (GetParam().status == RewriteStatus::Done) {
    expectRewrittenWith(before);
  } else {
    expectUntouched(before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Refusal,
    ::testing::Values(RefusalCase{"OwnerRefused", Call::SetSecurity, ERROR_INVALID_OWNER, 1,
                                  RewriteStatus::Done},
                      RefusalCase{"OwnerNeedsAPrivilege", Call::SetSecurity,
                                  ERROR_PRIVILEGE_NOT_HELD, 1, RewriteStatus::Done},
                      RefusalCase{"DaclRefusedToo", Call::SetSecurity, ERROR_INVALID_OWNER, 2,
                                  RewriteStatus::Failed},
                      RefusalCase{"DaclRefused", Call::SetSecurity, ERROR_ACCESS_DENIED, 1,
                                  RewriteStatus::Failed},
                      RefusalCase{"AuditListNeedsAPrivilege", Call::GetSecurity,
                                  ERROR_PRIVILEGE_NOT_HELD, 1, RewriteStatus::Done},
                      RefusalCase{"DescriptorUnreadable", Call::GetSecurity, ERROR_ACCESS_DENIED, 2,
                                  RewriteStatus::Failed},
                      RefusalCase{"DescriptorReadFails", Call::GetSecurity, ERROR_WRITE_FAULT, 1,
                                  RewriteStatus::Failed},
                      RefusalCase{"StreamsUnlisted", Call::FindFirstStream, ERROR_ACCESS_DENIED, 1,
                                  RewriteStatus::Failed},
                      RefusalCase{"NoStreamsHere", Call::FindFirstStream, ERROR_INVALID_FUNCTION, 1,
                                  RewriteStatus::Done}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

// Every call the carry-over makes, failed in turn; around it, the temp's
// mark lifted and put back.
TEST_F(MetadataTest, FailingAnyCallOfTheCarryOverLeavesTheFileAndNoTemp) {
  keepOthersOut();
  const std::wstring before = securityOf(target);
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  const std::vector<Call> clean = calls.log;
  const std::set<Call> carryOver{Call::FindFirstStream, Call::FindNextStream, Call::GetSecurity,
                                 Call::SetSecurity};
  std::vector<std::size_t> steps;
  for (std::size_t step = 0; step < clean.size(); ++step) {
    const bool aroundIt = clean[step] == Call::SetInfo && step + 1 < clean.size() &&
                          clean[step + 1] == Call::FindFirstStream;
    const bool markBack =
        clean[step] == Call::SetInfo && step > 0 && clean[step - 1] == Call::SetSecurity;
    if (carryOver.count(clean[step]) == 1 || aroundIt || markBack) {
      steps.push_back(step);
    }
  }
  ASSERT_GE(steps.size(), 4u);
  for (const std::size_t step : steps) {
    SCOPED_TRACE("call " + std::to_string(step + 1));
    putFile(target, kOriginal);
    ASSERT_TRUE(setDacl(target, L"D:P(A;;FA;;;" + user + L")"));
    ScriptedFileCalls failing;
    failing.failAt = static_cast<int>(step + 1);
    Win32FileServices failingFiles(failing);
    EXPECT_EQ(failingFiles.rewriteInChunks(target, &addOne, {}), RewriteStatus::Failed);
    expectUntouched(before);
  }
}

}  // namespace
}  // namespace byteshift::win32
