#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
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
  bool mustWork;  // short enough for every Windows program
};

void PrintTo(const LengthCase& path, std::ostream* out) { *out << path.length << " characters"; }

// MAX_PATH counts the terminating zero, so 259 characters is the longest
// path an ordinary program can open.
const LengthCase kLengths[] = {
    {200, true},  {250, false}, {255, false}, {259, false},
    {260, false}, {261, false}, {300, false}, {1000, false},
};

// A path too long for the usual calls must be refused or handled in full:
// never written at a shortened path, never left half done.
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

  static void tell(const char* what, bool handled) {
    std::cout << what << " at " << GetParam().length
              << " characters: " << (handled ? "handled" : "refused") << "\n";
  }

  wchar_t startFolder[MAX_PATH] = {};
  ScratchTree workingFolder;
  ScratchTree tree;
};

TEST_P(LongPath, FileCommandIsRefusedOrDoneInFull) {
  const std::filesystem::path target = pathOfLength(tree.path(), L"data.bin", GetParam().length);
  ASSERT_EQ(target.wstring().size(), GetParam().length);
  makeFolders(target.parent_path());
  const Bytes original = patternBytes(10000);
  putFile(extendedPath(target), original);

  const CommandRun run = runCommand(kEncryptCommand, target);
  EXPECT_TRUE(run.reachedRewrite);
  const Bytes now = fileBytes(extendedPath(target));
  const bool handled = !run.notices.empty();
  tell("encrypt", handled);
  if (handled) {
    EXPECT_EQ(run.notices, std::vector<std::string>{"加密成功！"});
    EXPECT_EQ(now, shiftedBy(kEncryptCommand, original));
  } else {
    EXPECT_FALSE(GetParam().mustWork);
    EXPECT_EQ(now, original);
  }
  EXPECT_EQ(tree.entries(), onlyTheFile(target));
}

TEST_P(LongPath, SettingsWriteIsRefusedOrDoneInFull) {
  const std::filesystem::path settings = pathOfLength(tree.path(), L"配置.ini", GetParam().length);
  ASSERT_EQ(settings.wstring().size(), GetParam().length);
  makeFolders(settings.parent_path());
  const Bytes original = settingsFile(kGbkYes);
  putFile(extendedPath(settings), original);

  writeSetting(settings, kGbkNo);
  const Bytes now = fileBytes(extendedPath(settings));
  const bool handled = now != original;
  tell("settings write", handled);
  if (handled) {
    EXPECT_EQ(now, settingsFile(kGbkNo));
  } else {
    EXPECT_FALSE(GetParam().mustWork);
  }
  EXPECT_EQ(tree.entries(), onlyTheFile(settings));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongPath, ::testing::ValuesIn(kLengths),
                         [](const auto& tested) { return std::to_string(tested.param.length); });

}  // namespace
}  // namespace byteshift::win32::testing
