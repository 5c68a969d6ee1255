#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <ostream>

#include "command_runs.h"
#include "held_file.h"
#include "scratch_tree.h"
#include "win32_test_files.h"

namespace byteshift::win32::testing {
namespace {

struct EditCase {
  const char* name;
  HolderEdit edit;
};

void PrintTo(const EditCase& editor, std::ostream* out) { *out << editor.name; }

const EditCase kEditCases[] = {
    {"EditsAndKeepsItOpen", HolderEdit::KeepOpen},
    {"SavesInPlace", HolderEdit::Save},
};

// Another program opens the file for writing, sharing reads and writes,
// while the command is under way. Either the rewrite keeps it out and
// completes, or the other program's edit stays and no notice is shown.
class EditedDuringTheCommand : public ::testing::TestWithParam<EditCase> {
 protected:
  Bytes edited() const {
    Bytes bytes = original;
    std::copy(kHolderEdit.begin(), kHolderEdit.end(), bytes.begin());
    return bytes;
  }

  ScratchTree tree;
  std::filesystem::path target = tree / L"文档.bin";
  Bytes original = patternBytes(70000);
};

TEST_P(EditedDuringTheCommand, TheOtherProgramsEditIsNeverLost) {
  putFile(target, original);
  std::optional<HeldFile> editor;
  const CommandRun run = runCommand(kEncryptCommand, target, [&] {
    editor.emplace(target, HolderAccess::ReadWrite, HolderShare::ReadWrite, GetParam().edit);
  });
  ASSERT_TRUE(editor.has_value()) << "the rewrite reported no progress";
  const bool editorGotIn = editor->held();
  editor->release();
  std::cout << GetParam().name << ": the other program "
            << (editorGotIn ? "got in and edited the file" : "was kept out") << "\n";
  if (editorGotIn) {
    EXPECT_TRUE(run.notices.empty());
    EXPECT_EQ(fileBytes(target), edited());
  } else {
    EXPECT_EQ(run.notices, std::vector<std::string>{"加密成功！"});
    EXPECT_EQ(fileBytes(target), shiftedBy(kEncryptCommand, original));
  }
  EXPECT_EQ(tree.entries(), std::set<std::wstring>{L"文档.bin"});
}

INSTANTIATE_TEST_SUITE_P(Editors, EditedDuringTheCommand, ::testing::ValuesIn(kEditCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace byteshift::win32::testing
