#include "notice/startup_notice.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/event_bindings.h"
#include "app/main_window.h"
#include "memory_files.h"
#include "scripted_ui.h"
#include "settings/gbk_texts.h"

namespace byteshift {
namespace {

using testing::MemoryFiles;
using testing::ScriptedUi;

const std::filesystem::path kProgramFolder = "/prog";
const std::string kWelcome = "欢迎进入本程序\r\n作者联系方式：见使用说明";

Bytes settingsFile(std::string_view value) {
  std::string text = "[" + std::string(kGbkNoticeSection) + "]\r\n";
  text += std::string(kGbkNoticeKey) + "=" + std::string(value) + "\r\n";
  return Bytes(text.begin(), text.end());
}

Bytes sectionWithoutKey() {
  const std::string text = "[" + std::string(kGbkNoticeSection) + "]\r\nother=1\r\n";
  return Bytes(text.begin(), text.end());
}

// Records the order of what the user sees.
class RecordingUi : public ScriptedUi {
 public:
  std::vector<std::string> events;

  void showNotice(std::string_view text) override {
    events.push_back("notice");
    ScriptedUi::showNotice(text);
  }
  void setChecked(ControlId control, bool checked) override {
    events.push_back(checked ? "check" : "uncheck");
    ScriptedUi::setChecked(control, checked);
  }
};

class StartupNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override { files.workingDirectory = kProgramFolder; }

  // One program run up to the shown main window.
  void start() {
    ui.emplace();
    onMainWindowCreated(*ui, files, settingsPath);
  }

  // The user toggles the box, then the click handler runs.
  void toggle() {
    ui->noticeBoxChecked = !ui->noticeBoxChecked;
    onNoticeCheckBoxClicked(*ui, files, settingsPath);
  }

  MemoryFiles files;
  std::filesystem::path settingsPath = settingsPathIn(kProgramFolder);
  std::optional<RecordingUi> ui;
};

struct StartupCase {
  const char* name;
  std::optional<Bytes> file;  // none: no settings file
  bool unreadable;
  bool noticeShown;
  bool boxChecked;
};

void PrintTo(const StartupCase& row, std::ostream* out) { *out << row.name; }

class StartupTable : public StartupNoticeTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupTable, NoticeAndBoxFollowTheSetting) {
  const StartupCase& row = GetParam();
  if (row.file) {
    files.files[settingsPath] = *row.file;
  }
  if (row.unreadable) {
    files.unreadable.insert(settingsPath);
  }
  const auto filesBefore = files.files;
  start();
  EXPECT_EQ(ui->notices,
            row.noticeShown ? std::vector<std::string>{kWelcome} : std::vector<std::string>{});
  EXPECT_EQ(ui->noticeBoxChecked, row.boxChecked);
  EXPECT_EQ(ui->setCheckedCalls, 1);
  EXPECT_EQ(files.writes, 0);
  EXPECT_EQ(files.files, filesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupTable,
    ::testing::Values(StartupCase{"SettingYes", settingsFile(kGbkYes), false, true, false},
                      StartupCase{"SettingNo", settingsFile(kGbkNo), false, false, true},
                      StartupCase{"OtherValue", settingsFile("Yes"), false, false, true},
                      StartupCase{"NoKey", sectionWithoutKey(), false, false, true},
                      StartupCase{"NoFile", std::nullopt, false, false, true},
                      StartupCase{"FailedRead", settingsFile(kGbkYes), true, false, true}),
    [](const ::testing::TestParamInfo<StartupCase>& row) { return row.param.name; });

TEST_F(StartupNoticeTest, NoticeIsDismissedBeforeTheBoxIsSet) {
  files.files[settingsPath] = settingsFile(kGbkYes);
  start();
  EXPECT_EQ(ui->events, (std::vector<std::string>{"notice", "uncheck"}));
}

TEST_F(StartupNoticeTest, FirstStartCreatesNoFile) {
  start();
  EXPECT_TRUE(ui->noticeBoxChecked);
  EXPECT_TRUE(files.files.empty());
  EXPECT_EQ(files.writes, 0);
}

TEST_F(StartupNoticeTest, UncheckingTurnsTheNoticeOnForTheNextStart) {
  start();
  toggle();
  EXPECT_EQ(files.files[settingsPath], settingsFile(kGbkYes));
  start();
  EXPECT_EQ(ui->notices, std::vector<std::string>{kWelcome});
  EXPECT_FALSE(ui->noticeBoxChecked);
}

TEST_F(StartupNoticeTest, CheckingTurnsTheNoticeOffForTheNextStart) {
  files.files[settingsPath] = settingsFile(kGbkYes);
  start();
  toggle();
  EXPECT_EQ(files.files[settingsPath], settingsFile(kGbkNo));
  start();
  EXPECT_TRUE(ui->notices.empty());
  EXPECT_TRUE(ui->noticeBoxChecked);
}

TEST_F(StartupNoticeTest, TogglingTwiceLeavesTheValueOfTheFinalState) {
  files.files[settingsPath] = settingsFile(kGbkYes);
  start();
  toggle();
  EXPECT_EQ(files.files[settingsPath], settingsFile(kGbkNo));
  toggle();
  EXPECT_EQ(files.files[settingsPath], settingsFile(kGbkYes));
  EXPECT_FALSE(ui->noticeBoxChecked);
  EXPECT_EQ(files.writes, 2);
}

TEST_F(StartupNoticeTest, SettingThatCannotBeWrittenIsSilentAndKept) {
  files.files[settingsPath] = settingsFile(kGbkNo);
  files.unwritable.insert(settingsPath);
  start();
  toggle();
  EXPECT_EQ(files.writes, 1);
  EXPECT_EQ(files.files[settingsPath], settingsFile(kGbkNo));
  EXPECT_TRUE(ui->notices.empty());
  start();
  EXPECT_TRUE(ui->notices.empty());
  EXPECT_TRUE(ui->noticeBoxChecked);
}

TEST_F(StartupNoticeTest, UnknownProgramFolderNeitherReadsNorWrites) {
  settingsPath = settingsPathIn({});
  start();
  EXPECT_TRUE(ui->noticeBoxChecked);
  toggle();
  EXPECT_EQ(files.writes, 0);
  EXPECT_TRUE(files.files.empty());
}

// A command moves the working directory to its file's folder; the setting
// must stay beside the program all the same.
TEST_F(StartupNoticeTest, ToggleAfterEncryptElsewhereWritesBesideTheProgram) {
  const std::filesystem::path photo = "/photos/cat.jpg";
  files.files[photo] = {1, 2, 3};
  files.files[settingsPath] = settingsFile(kGbkNo);
  ui.emplace();
  ProgramValues values;
  EventBindings bindings(*ui, files, values, settingsPathIn(files.currentDirectory()));
  bindings.onMainWindowCreated();
  ui->promptAnswers.push_back("abc");
  ui->fileChoices.push_back(photo);
  bindings.run(Handler::EncryptCommand);
  ASSERT_EQ(files.workingDirectory, photo.parent_path());
  ASSERT_EQ(files.files[photo], (Bytes{4, 5, 6}));

  ui->noticeBoxChecked = false;
  bindings.run(Handler::NoticeCheckBoxClicked);

  EXPECT_EQ(files.files[settingsPath], settingsFile(kGbkYes));
  EXPECT_EQ(files.files.count(settingsPathIn(photo.parent_path())), 0u);
  EXPECT_EQ(files.files.size(), 2u);
}

}  // namespace
}  // namespace byteshift
