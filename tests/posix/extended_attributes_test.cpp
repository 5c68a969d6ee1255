#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "rewrite_fixture.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::ChunkedRewriteTest;
using testing::entryNames;
using testing::FaultInjector;
using testing::folderState;
using testing::patternBytes;
using testing::permissionBits;
using testing::readFileBytes;
using testing::shiftedByThree;

using Attributes = std::map<std::string, Bytes>;

const Bytes kContents = patternBytes(3 * testing::kChunk + 17);

// Every attribute of the file or folder, read without the code under test.
Attributes attributesOf(const std::filesystem::path& path) {
  Attributes found;
  std::vector<char> names(
      static_cast<std::size_t>(std::max<ssize_t>(::llistxattr(path.c_str(), nullptr, 0), 0)));
  const ssize_t listed = ::llistxattr(path.c_str(), names.data(), names.size());
  for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    Bytes& value = found[name];
    value.resize(static_cast<std::size_t>(
        std::max<ssize_t>(::lgetxattr(path.c_str(), name.c_str(), nullptr, 0), 0)));
    const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    value.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  }
  return found;
}

bool setAttribute(const std::filesystem::path& path, const std::string& name, const Bytes& value) {
  return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void appendLittleEndian(Bytes& bytes, std::uint32_t value, int width) {
  for (int byte = 0; byte < width; ++byte) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
  }
}

// A POSIX ACL as the kernel takes it through system.posix_acl_*, which is
// what setfacl writes: a version, then (tag, permissions, id) entries in
// tag order.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id;
};

constexpr std::uint16_t kUserObject = 0x01, kUser = 0x02, kGroupObject = 0x04, kMask = 0x10,
                        kOther = 0x20;
constexpr std::uint32_t kNoId = 0xffffffffu;

Bytes aclBytes(const std::vector<AclEntry>& entries) {
  Bytes bytes;
  appendLittleEndian(bytes, 2, 4);
  for (const AclEntry& entry : entries) {
    appendLittleEndian(bytes, entry.tag, 2);
    appendLittleEndian(bytes, entry.permissions, 2);
    appendLittleEndian(bytes, entry.id, 4);
  }
  return bytes;
}

// setfacl -m u:1000:rw on a file of mode 0640: the mask rw becomes the
// group bits, 0660.
const Bytes kAclForUser1000 = aclBytes({{kUserObject, 6, kNoId},
                                        {kUser, 6, 1000},
                                        {kGroupObject, 4, kNoId},
                                        {kMask, 6, kNoId},
                                        {kOther, 0, kNoId}});

// setfacl -d -m u:2000:r on a folder: what a new file in it inherits.
const Bytes kDefaultAclForUser2000 = aclBytes({{kUserObject, 6, kNoId},
                                               {kUser, 4, 2000},
                                               {kGroupObject, 4, kNoId},
                                               {kMask, 4, kNoId},
                                               {kOther, 0, kNoId}});

// A file capability (version 2, effective): CAP_NET_BIND_SERVICE.
Bytes capabilityBytes() {
  Bytes bytes;
  appendLittleEndian(bytes, 0x02000001u, 4);
  appendLittleEndian(bytes, 1u << 10, 4);
  appendLittleEndian(bytes, 0, 4);
  appendLittleEndian(bytes, 0, 4);
  appendLittleEndian(bytes, 0, 4);
  return bytes;
}

// The rewrite through the real file services on a file in a scratch folder,
// skipped where that folder's file system keeps no user attributes.
class ExtendedAttributesTest : public ChunkedRewriteTest {
 protected:
  void SetUp() override {
    ChunkedRewriteTest::SetUp();
    putFile(kContents, 0640);
    if (!setAttribute(path, "user.probe", {1})) {
      GTEST_SKIP() << "the scratch folder's file system keeps no user attributes (errno " << errno
                   << ")";
    }
    ASSERT_EQ(::lremovexattr(path.c_str(), "user.probe"), 0);
    const std::filesystem::path probe = folder / "probe";
    testing::writeFileBytes(probe, {}, 0640);
    keepsAcls = setAttribute(probe, "system.posix_acl_access", kAclForUser1000);
    std::filesystem::remove(probe);
  }

  void putAttribute(const std::string& name, const Bytes& value) {
    ASSERT_TRUE(setAttribute(path, name, value)) << name << ": errno " << errno;
  }

  void putAcl() { putAttribute("system.posix_acl_access", kAclForUser1000); }

  // Given after the file is there, so that only the temp inherits it.
  void putDefaultAclOnTheFolder() {
    ASSERT_TRUE(setAttribute(folder, "system.posix_acl_default", kDefaultAclForUser2000))
        << "errno " << errno;
  }

  void expectRewrittenKeeping(const Attributes& attributes, mode_t mode) {
    EXPECT_EQ(readFileBytes(path), shiftedByThree(kContents));
    EXPECT_EQ(attributesOf(path), attributes);
    EXPECT_EQ(permissionBits(path), mode);
    EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
  }

  bool keepsAcls = false;
};

constexpr const char* kNoAcls = "the scratch folder's file system keeps no POSIX ACLs";

TEST_F(ExtendedAttributesTest, UserAttributesAreKeptWhateverTheirSize) {
  putAttribute("user.note", textBytes("from the camera"));
  putAttribute("user.empty", {});
  putAttribute("user.xdg.origin.url", patternBytes(2000));
  const Attributes before = attributesOf(path);
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  expectRewrittenKeeping(before, 0640);
}

TEST_F(ExtendedAttributesTest, AnAclEntryIsKeptWithTheModeItMasks) {
  if (!keepsAcls) {
    GTEST_SKIP() << kNoAcls;
  }
  putAttribute("user.note", textBytes("shared"));
  putAcl();
  const Attributes before = attributesOf(path);
  ASSERT_EQ(before.at("system.posix_acl_access"), kAclForUser1000);
  ASSERT_EQ(permissionBits(path), 0660u);
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  expectRewrittenKeeping(before, 0660);
}

// A folder's default ACL would give user 2000 a way in that the file itself
// never gave.
TEST_F(ExtendedAttributesTest, AnAclTheTempInheritsButTheFileLacksIsTakenAway) {
  if (!keepsAcls) {
    GTEST_SKIP() << kNoAcls;
  }
  putDefaultAclOnTheFolder();
  const Attributes before = attributesOf(path);
  ASSERT_EQ(before.count("system.posix_acl_access"), 0u);
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  expectRewrittenKeeping(before, 0640);
}

TEST_F(ExtendedAttributesTest, TheFilesOwnAclStandsOverTheFoldersDefault) {
  if (!keepsAcls) {
    GTEST_SKIP() << kNoAcls;
  }
  putAcl();
  putDefaultAclOnTheFolder();
  const Attributes before = attributesOf(path);
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  expectRewrittenKeeping(before, 0660);
}

// Giving the temp away clears a file capability and the set-ID bits; setting
// the ACL rewrites the permission bits. All of it must still be there.
TEST_F(ExtendedAttributesTest, OwnerAclCapabilityAndSetIdBitsAreKeptTogether) {
  if (!testing::runningAsRoot()) {
    GTEST_SKIP() << "only root can give a file away and set trusted.* and file capabilities";
  }
  if (!keepsAcls) {
    GTEST_SKIP() << kNoAcls;
  }
  ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
  putAcl();
  ASSERT_EQ(::chmod(path.c_str(), 06760), 0);
  putAttribute("security.capability", capabilityBytes());
  putAttribute("trusted.origin", textBytes("import"));
  const Attributes before = attributesOf(path);
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  expectRewrittenKeeping(before, 06760);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 8765u);
}

// Hashes of the old contents would mark the new ones as tampered with.
TEST_F(ExtendedAttributesTest, MeasurementsOfTheOldContentsAreNotCopied) {
  if (!testing::runningAsRoot()) {
    GTEST_SKIP() << "only root can set security.ima and security.evm";
  }
  putAttribute("user.note", textBytes("kept"));
  putAttribute("security.ima", {0x04, 0x04, 0xaa, 0xbb});
  putAttribute("security.evm", {0x03, 0x02, 0xcc});
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  expectRewrittenKeeping({{"user.note", textBytes("kept")}}, 0640);
}

// A label the kernel gives each new file, as SELinux does, played here by
// one put on the named temp just before its attributes are listed (after the
// original's size and list).
struct LabelCase {
  const char* name;
  bool kernelLabelsTheTemp;
  int setError;  // 0: the label may be changed
  RewriteStatus status;
  const char* resultLabel;  // nullptr: the file is left as it was
};

class KernelLabel : public ExtendedAttributesTest,
                    public ::testing::WithParamInterface<LabelCase> {};

TEST_P(KernelLabel, IsReplacedWherePermittedAndStandsWhereNot) {
  if (!testing::runningAsRoot()) {
    GTEST_SKIP() << "only root can set security.* labels where no security module does";
  }
  const std::string label = "security.selinux";
  putAttribute(label, textBytes("user_u:object_r:photo_t:s0"));
  const Attributes before = attributesOf(path);
  const auto state = folderState(folder);
  RewriteStatus status = RewriteStatus::Done;
  {
    FaultInjector injector;
    injector.failCall("openat tmpfile", EOPNOTSUPP);
    if (GetParam().kernelLabelsTheTemp) {
      injector.runBefore(
          "flistxattr",
          [&] {
            for (const std::string& name : entryNames(folder)) {
              if (name != "photo.jpg") {
                ASSERT_TRUE(setAttribute(folder / name, label, textBytes("kernel_t")));
              }
            }
          },
          3);
    }
    if (GetParam().setError != 0) {
      injector.failCall("fsetxattr", GetParam().setError);
    }
    status = rewrite();
  }
  EXPECT_EQ(status, GetParam().status);
  if (GetParam().resultLabel == nullptr) {
    EXPECT_EQ(folderState(folder), state);
    EXPECT_EQ(attributesOf(path), before);
    return;
  }
  expectRewrittenKeeping({{label, textBytes(GetParam().resultLabel)}}, 0640);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, KernelLabel,
    ::testing::Values(
        LabelCase{"ReplacedWherePermitted", true, 0, RewriteStatus::Done,
                  "user_u:object_r:photo_t:s0"},
        LabelCase{"KernelsStandsWherePolicyRefuses", true, EACCES, RewriteStatus::Done, "kernel_t"},
        LabelCase{"KernelsStandsWhereModuleRefuses", true, EPERM, RewriteStatus::Done, "kernel_t"},
        LabelCase{"OtherErrorsFail", true, EIO, RewriteStatus::Failed, nullptr},
        LabelCase{"CopiedWhereTheKernelGaveNone", false, 0, RewriteStatus::Done,
                  "user_u:object_r:photo_t:s0"},
        LabelCase{"FailsWhereTheKernelGaveNone", false, EACCES, RewriteStatus::Failed, nullptr}),
    [](const ::testing::TestParamInfo<LabelCase>& row) { return row.param.name; });

// A user attribute, an ACL that the folder's default would overwrite, and
// one the temp inherits that the file lacks: every attribute call is made.
class AttributeCallTest : public ExtendedAttributesTest {
 protected:
  void SetUp() override {
    ExtendedAttributesTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (!keepsAcls) {
      GTEST_SKIP() << kNoAcls;
    }
    putAttribute("user.note", textBytes("from the camera"));
    putDefaultAclOnTheFolder();
  }

  RewriteStatus rewriteWith(const std::function<void(FaultInjector&)>& plan) {
    FaultInjector injector;
    plan(injector);
    const RewriteStatus status = rewrite();
    log = injector.log();
    return status;
  }

  std::vector<std::string> log;
};

bool isAttributeCall(const std::string& call) {
  return call == "flistxattr" || call == "fgetxattr" || call == "fsetxattr" ||
         call == "fremovexattr";
}

// The original's own open, status and close come just before and after its
// attributes are read.
TEST_F(AttributeCallTest, FailingAnyOneLeavesTheFileAsItWasAndNoTemp) {
  ASSERT_EQ(rewriteWith([](FaultInjector&) {}), RewriteStatus::Done);
  const std::vector<std::string> clean = log;
  const auto first = std::find_if(clean.begin(), clean.end(), isAttributeCall);
  const auto last = std::find_if(clean.rbegin(), clean.rend(), isAttributeCall).base();
  ASSERT_NE(first, clean.end());
  ASSERT_EQ(*(first - 2), "openat file");
  ASSERT_EQ(*(first - 1), "fstat file");
  ASSERT_EQ(*last, "close file");
  for (const char* call : {"flistxattr", "fgetxattr", "fsetxattr", "fremovexattr"}) {
    EXPECT_GT(std::count(first, last, call), 0) << call;
  }
  for (auto at = first - 2; at <= last; ++at) {
    const std::string& call = *at;
    const int occurrence = static_cast<int>(std::count(clean.begin(), at + 1, call));
    for (const int error : {EIO, ENOSPC, EDQUOT, EPERM, E2BIG}) {
      SCOPED_TRACE(call + " #" + std::to_string(occurrence) + " errno " + std::to_string(error));
      putFile(kContents, 0640);
      putAttribute("user.note", textBytes("from the camera"));
      const Attributes before = attributesOf(path);
      const auto state = folderState(folder);
      EXPECT_EQ(
          rewriteWith([&](FaultInjector& injector) { injector.failCall(call, error, occurrence); }),
          RewriteStatus::Failed);
      EXPECT_EQ(folderState(folder), state);
      EXPECT_EQ(attributesOf(path), before);
    }
  }
}

TEST_F(AttributeCallTest, AListOrValueThatGrewIsReadAgain) {
  for (const char* call : {"flistxattr", "fgetxattr"}) {
    SCOPED_TRACE(call);
    putFile(kContents, 0640);
    putAttribute("user.note", textBytes("from the camera"));
    const Attributes before = attributesOf(path);
    // The second call is the one that reads, after the size was asked.
    ASSERT_EQ(rewriteWith([&](FaultInjector& injector) { injector.failCall(call, ERANGE, 2); }),
              RewriteStatus::Done);
    expectRewrittenKeeping(before, 0640);
  }
}

TEST_F(AttributeCallTest, AValueThatKeepsGrowingFailsTheCommand) {
  const Attributes before = attributesOf(path);
  const auto state = folderState(folder);
  EXPECT_EQ(rewriteWith([](FaultInjector& injector) {
              for (const int occurrence : {2, 4, 6, 8}) {
                injector.failCall("fgetxattr", ERANGE, occurrence);
              }
            }),
            RewriteStatus::Failed);
  EXPECT_EQ(folderState(folder), state);
  EXPECT_EQ(attributesOf(path), before);
}

// As on exFAT or vfat, whose files have no extended attributes.
TEST_F(AttributeCallTest, AFileSystemWithoutAttributesHasNoneToCopy) {
  ASSERT_EQ(rewriteWith([](FaultInjector& injector) {
              injector.failCall("flistxattr", ENOTSUP, 1);
              injector.failCall("flistxattr", ENOTSUP, 2);
            }),
            RewriteStatus::Done);
  EXPECT_EQ(readFileBytes(path), shiftedByThree(kContents));
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& call) {
                            return call != "flistxattr" && isAttributeCall(call);
                          }),
            0);
}

}  // namespace
}  // namespace byteshift
