#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>

#include "command_runs.h"
#include "scratch_tree.h"
#include "settings/gbk_texts.h"
#include "win32_test_files.h"

namespace byteshift::win32::testing {
namespace {

constexpr std::size_t kLongestFolderName = 40;

// A path of exactly length characters to a file called name, through as
// many folders below root as it takes.
std::filesystem::path pathOfLength(const std::filesystem::path& root, const std::wstring& name,
                                   std::size_t length) {
  std::wstring folder = root.wstring();
  for (int level = 0;; ++level) {
    const std::size_t left = length - name.size() - 1 - folder.size();
    const std::size_t part = left - 1 <= kLongestFolderName + 10 ? left - 1 : kLongestFolderName;
    std::wstring component = L"层" + std::to_wstring(level) + L"-";
    component.resize(part, L'x');
    folder += L"\\" + component;
    if (part == left - 1) {
      break;
    }
  }
  return folder + L"\\" + name;
}

struct LengthCase {
  std::size_t length;
};

void PrintTo(const LengthCase& path, std::ostream* out) { *out << path.length << " characters"; }

// MAX_PATH counts the terminating zero, so 259 characters is the longest
// path the plain calls take; the layer's "\\?\" paths go on to 32,767. Wine
// maps them onto Linux paths, whose 4,096 bytes bound what can be tried here.
const LengthCase kLengths[] = {{200}, {250}, {255}, {259}, {260}, {261}, {300}, {1000}};

// Whatever its length, a path is handled in full: never written at a
// shortened path, never left half done, nothing left beside it.
class LongPath : public ::testing::TestWithParam<LengthCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, startFolder), 0u);
    // A temp named from an empty or relative folder would land here.
    ASSERT_NE(SetCurrentDirectoryW(workingFolder.path().c_str()), FALSE);
  }
  void TearDown() override {
    SetCurrentDirectoryW(startFolder);
    EXPECT_TRUE(workingFolder.entries().empty());
  }

  // The folders down to path and the file itself, as the tree lists them.
  std::set<std::wstring> onlyTheFile(const std::filesystem::path& path) const {
    std::set<std::wstring> expected;
    const std::wstring relative = path.wstring().substr(tree.path().wstring().size() + 1);
    for (std::size_t slash = relative.find(L'\\'); slash != std::wstring::npos;
         slash = relative.find(L'\\', slash + 1)) {
      expected.insert(relative.substr(0, slash + 1));
    }
    expected.insert(relative);
    return expected;
  }

  wchar_t startFolder[MAX_PATH] = {};
  ScratchTree workingFolder;
  ScratchTree tree;
};

TEST_P(LongPath, FileCommandIsDoneInFull) {
  const std::filesystem::path target = pathOfLength(tree.path(), L"data.bin", GetParam().length);
  ASSERT_EQ(target.wstring().size(), GetParam().length);
  makeFolders(target.parent_path());
  const Bytes original = patternBytes(10000);
  putFile(extendedPath(target), original);

  const CommandRun run = runCommand(kEncryptCommand, target);
  EXPECT_TRUE(run.reachedRewrite);
  EXPECT_EQ(run.notices, std::vector<std::string>{"加密成功！"});
  EXPECT_EQ(fileBytes(extendedPath(target)), shiftedBy(kEncryptCommand, original));
  EXPECT_EQ(tree.entries(), onlyTheFile(target));
}

TEST_P(LongPath, SettingsWriteIsDoneInFull) {
  const std::filesystem::path settings = pathOfLength(tree.path(), L"配置.ini", GetParam().length);
  ASSERT_EQ(settings.wstring().size(), GetParam().length);
  makeFolders(settings.parent_path());
  putFile(extendedPath(settings), settingsFile(kGbkYes));

  writeSetting(settings, kGbkNo);
  EXPECT_EQ(fileBytes(extendedPath(settings)), settingsFile(kGbkNo));
  EXPECT_EQ(tree.entries(), onlyTheFile(settings));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongPath, ::testing::ValuesIn(kLengths),
                         [](const auto& tested) { return std::to_string(tested.param.length); });

}  // namespace
}  // namespace byteshift::win32::testing
