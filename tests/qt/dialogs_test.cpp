#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <array>
#include <memory>
#include <vector>

#include "app/control_table.h"
#include "dialog_steps.h"
#include "modal_driver.h"
#include "qt_test_folder.h"
#include "ui/qt/chinese_translations_qt.h"
#include "ui/qt/ui_services_qt.h"

namespace byteshift {
namespace {

using testing::Answer;
using testing::FileDialogSeen;
using testing::ModalDriver;
using testing::NoticeSeen;
using testing::PromptSeen;

QString cwd() { return QFileInfo(QDir::currentPath()).canonicalFilePath(); }

QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

// The dialogs of QtUiServices, each driven as a user would drive it.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init() {
    folder_ = std::make_unique<testing::TestFolder>();
    QVERIFY(folder_->isValid());
    QVERIFY(QDir::setCurrent(folder_->path()));
  }
  void cleanup() { folder_.reset(); }

  void promptReturnsWhatWasTyped_data();
  void promptReturnsWhatWasTyped();
  void promptIsAMaskedModalDialogWithTwoButtons();
  void promptCancels_data();
  void promptCancels();

  void noticeShowsCaptionTextAndOneChineseOkButton();
  void shortNoticeLeavesRoomForItsCaption();
  void noticeIsDismissedBy_data();
  void noticeIsDismissedBy();

  void confirmationAsksWithOurTwoButtonsCancelTheDefault();
  void confirmationAnswers_data();
  void confirmationAnswers();
  void confirmationDropsAKeyQueuedBeforeItShows();

  void fileDialogOffersTheFourFiltersWithTheFirstSelected();
  void confirmedFileIsReturnedAndTheWorkingDirectoryStays();
  void fileDialogFollowsTheSettingsItIsGiven();
  void cancelledFileDialogChangesNothing_data();
  void cancelledFileDialogChangesNothing();
  void missingFileIsRefused();

  void fileDialogLeavesNoSettingsFileBehind();
  void fileDialogHeaderHasOneIconForTheWholeRun();

  void checkBoxSetFromCodeEmitsNoClick();
  void unattachedOrDestroyedCheckBoxReadsUnchecked();

 private:
  ChineseQtTranslations translations_;
  QtUiServices ui_{kOpenFileDialog};
  std::unique_ptr<testing::TestFolder> folder_;
  QTemporaryDir userConfig_;
};

void DialogsTest::initTestCase() {
  QVERIFY(translations_.installed());
  // Where Qt would keep user settings, set before the first dialog reads it.
  QVERIFY(userConfig_.isValid());
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(userConfig_.path()));
}

void DialogsTest::promptReturnsWhatWasTyped_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<Answer>("answer");
  QTest::newRow("ascii, Return") << QStringLiteral("abc") << Answer::ReturnKey;
  QTest::newRow("ascii, keypad Enter") << QStringLiteral("p4ss") << Answer::EnterKey;
  QTest::newRow("chinese, confirm button") << QStringLiteral("密码") << Answer::ConfirmButton;
  QTest::newRow("mixed, Alt+O") << QStringLiteral("a密€") << Answer::ConfirmMnemonic;
  QTest::newRow("empty, Return") << QString() << Answer::ReturnKey;
}

void DialogsTest::promptReturnsWhatWasTyped() {
  QFETCH(QString, typed);
  QFETCH(Answer, answer);
  ModalDriver driver;
  driver.then(testing::answerPrompt(typed, answer));
  driver.start();
  const std::optional<SecretText> text = ui_.promptText("加密框", "请输入加密的密码");
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(text.has_value());
  QCOMPARE(QString::fromUtf8(text->view().data(), static_cast<qsizetype>(text->view().size())),
           typed);
}

void DialogsTest::promptIsAMaskedModalDialogWithTwoButtons() {
  PromptSeen first;
  PromptSeen second;
  ModalDriver driver;
  driver.then(testing::answerPrompt(QStringLiteral("secret"), Answer::ReturnKey, &first))
      .then(testing::answerPrompt(QStringLiteral("x"), Answer::ReturnKey, &second));
  driver.start();
  ui_.promptText("加密框", "请输入加密的密码");
  ui_.promptText("解密框", "请输入解密的密码");
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(first.title, QStringLiteral("加密框"));
  QCOMPARE(first.line, QStringLiteral("请输入加密的密码"));
  QVERIFY(first.masked);
  // A screen reader names the entry by the line above it.
  QCOMPARE(first.entryName, QStringLiteral("请输入加密的密码"));
  QVERIFY(first.appModal);
  QCOMPARE(first.buttons,
           (QStringList{QStringLiteral("确认输入(&O)"), QStringLiteral("取消(&C)")}));
  QCOMPARE(first.defaultButton, QStringLiteral("确认输入(&O)"));
  QCOMPARE(second.title, QStringLiteral("解密框"));
  QCOMPARE(second.line, QStringLiteral("请输入解密的密码"));
  QCOMPARE(second.entryName, QStringLiteral("请输入解密的密码"));
  // The previous password is not offered again.
  QVERIFY(first.startedEmpty);
  QVERIFY(second.startedEmpty);
}

void DialogsTest::promptCancels_data() {
  QTest::addColumn<Answer>("answer");
  QTest::newRow("Escape") << Answer::EscapeKey;
  QTest::newRow("close box") << Answer::CloseBox;
  QTest::newRow("cancel button") << Answer::CancelButton;
  QTest::newRow("Alt+C") << Answer::CancelMnemonic;
}

void DialogsTest::promptCancels() {
  QFETCH(Answer, answer);
  ModalDriver driver;
  driver.then(testing::answerPrompt(QStringLiteral("typed but not confirmed"), answer));
  driver.start();
  const std::optional<SecretText> text = ui_.promptText("解密框", "请输入解密的密码");
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(!text.has_value());
}

void DialogsTest::noticeShowsCaptionTextAndOneChineseOkButton() {
  NoticeSeen seen;
  ModalDriver driver;
  driver.then(testing::dismissNotice(Answer::ReturnKey, &seen));
  driver.start();
  ui_.showNotice("第一行\r\n第二行");
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(seen.className, QStringLiteral("QMessageBox"));
  QCOMPARE(seen.title, QStringLiteral("信息："));
  QCOMPARE(seen.text, QStringLiteral("第一行\n第二行"));
  QCOMPARE(seen.buttons, QStringList{QStringLiteral("确定")});
  QVERIFY(!seen.hasParent);
  QVERIFY(seen.appModal);
}

void DialogsTest::shortNoticeLeavesRoomForItsCaption() {
  NoticeSeen seen;
  ModalDriver driver;
  driver.then(testing::dismissNotice(Answer::ReturnKey, &seen));
  driver.start();
  ui_.showNotice("好");
  QVERIFY2(driver.succeeded(), driver.report());
  // Beside the caption the title bar holds an icon and three buttons.
  QVERIFY2(seen.width >= seen.captionWidth + 80, qPrintable(QString::number(seen.width)));
}

void DialogsTest::noticeIsDismissedBy_data() {
  QTest::addColumn<Answer>("answer");
  QTest::newRow("Return") << Answer::ReturnKey;
  QTest::newRow("keypad Enter") << Answer::EnterKey;
  QTest::newRow("Escape") << Answer::EscapeKey;
  QTest::newRow("OK button") << Answer::ConfirmButton;
  QTest::newRow("close box") << Answer::CloseBox;
}

void DialogsTest::noticeIsDismissedBy() {
  QFETCH(Answer, answer);
  ModalDriver driver;
  driver.then(testing::dismissNotice(answer));
  driver.start();
  ui_.showNotice("加密成功！");
  // A box that stayed open would have been reported as stuck.
  QVERIFY2(driver.succeeded(), driver.report());
}

void DialogsTest::confirmationAsksWithOurTwoButtonsCancelTheDefault() {
  NoticeSeen seen;
  ModalDriver driver;
  driver.then(testing::answerConfirmation(Answer::EscapeKey, &seen));
  driver.start();
  ui_.confirm("将加密 12 个文件，共 1.5 GB。\r\n第二行");
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(seen.title, QStringLiteral("信息："));
  QCOMPARE(seen.text, QStringLiteral("将加密 12 个文件，共 1.5 GB。\n第二行"));
  QCOMPARE(seen.buttons.size(), 2);
  QVERIFY(seen.buttons.contains(QStringLiteral("确定")));
  QVERIFY(seen.buttons.contains(QStringLiteral("取消")));
  QCOMPARE(seen.defaultButton, QStringLiteral("取消"));
  QVERIFY(seen.appModal);
}

void DialogsTest::confirmationAnswers_data() {
  QTest::addColumn<Answer>("answer");
  QTest::addColumn<bool>("yes");
  QTest::newRow("确定") << Answer::ConfirmButton << true;
  QTest::newRow("取消") << Answer::CancelButton << false;
  QTest::newRow("Return, on the default") << Answer::ReturnKey << false;
  QTest::newRow("keypad Enter, on the default") << Answer::EnterKey << false;
  QTest::newRow("Escape") << Answer::EscapeKey << false;
  QTest::newRow("close box") << Answer::CloseBox << false;
}

void DialogsTest::confirmationAnswers() {
  QFETCH(Answer, answer);
  QFETCH(bool, yes);
  ModalDriver driver;
  driver.then(testing::answerConfirmation(answer));
  driver.start();
  const bool answered = ui_.confirm("将解密 40 个文件，共 200.0 MB。");
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(answered, yes);
}

// Tab to 确定 and Return, handed over as the window system would once the
// program comes to them, but made before the box was on screen: the keys of
// the password prompt's last moment. They would answer yes; the box must stay
// up for the user's own answer.
void DialogsTest::confirmationDropsAKeyQueuedBeforeItShows() {
  bool handedOver = false;
  QMetaObject::invokeMethod(
      this,
      [&handedOver] {
        QWidget* modal = QApplication::activeModalWidget();
        if (QWindow* window = modal != nullptr ? modal->windowHandle() : nullptr) {
          for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
            qt_handleKeyEvent(window, QEvent::KeyPress, key, Qt::NoModifier);
            qt_handleKeyEvent(window, QEvent::KeyRelease, key, Qt::NoModifier);
          }
        }
        handedOver = true;
      },
      Qt::QueuedConnection);
  bool stayedOnScreen = false;
  ModalDriver driver;
  driver.then([&](QWidget& box) {
    stayedOnScreen = QTest::qWaitForWindowExposed(&box) &&
                     QTest::qWaitFor([&handedOver] { return handedOver; }) && box.isVisible();
    testing::answerConfirmation(Answer::ConfirmButton)(box);
  });
  driver.start();
  const bool answered = ui_.confirm("将加密 12 个文件，共 1.5 GB。");
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(handedOver);
  QVERIFY(stayedOnScreen);
  QVERIFY(answered);
}

void DialogsTest::fileDialogOffersTheFourFiltersWithTheFirstSelected() {
  FileDialogSeen seen;
  ModalDriver driver;
  driver.then(testing::cancelFileDialog(Answer::EscapeKey, &seen));
  driver.start();
  ui_.chooseFileToOpen();
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(seen.className, QStringLiteral("QFileDialog"));
  QCOMPARE(seen.acceptMode, QFileDialog::AcceptOpen);
  QCOMPARE(seen.fileMode, QFileDialog::ExistingFile);
  QVERIFY(seen.appModal);
  const QStringList expected{
      QStringLiteral("文本文档(*.txt) (*.txt)"), QStringLiteral("图片（*.jpg） (*.jpg)"),
      QStringLiteral("应用程序（*.exe） (*.exe)"), QStringLiteral("所有文件（*.*） (*.*)")};
  QCOMPARE(seen.nameFilters, expected);
  // The user sees each description alone, as the table spells it.
  QCOMPARE(seen.selectedNameFilter, QStringLiteral("文本文档(*.txt)"));
  QCOMPARE(seen.shownFilter, QStringLiteral("文本文档(*.txt)"));
}

// Nothing of 通用对话框1 is built in: other settings give another dialog.
void DialogsTest::fileDialogFollowsTheSettingsItIsGiven() {
  constexpr std::array<FileFilter, 2> kFilters{{{"图片", "*.jpg"}, {"全部", "*"}}};
  const FileDialogSettings settings{kFilters, 2, false, true, true};
  QtUiServices ui(settings);
  const QString sub = folder_->filePath(QStringLiteral("别处"));
  QVERIFY(QDir().mkpath(sub));
  const QString chosen = sub + QStringLiteral("/笔记.txt");
  QVERIFY(writeFile(chosen, "text"));
  FileDialogSeen seen;
  ModalDriver driver;
  driver.then(testing::pickFile(chosen, &seen));
  driver.start();
  const std::optional<std::filesystem::path> path = ui.chooseFileToOpen();
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(seen.fileMode, QFileDialog::AnyFile);
  QCOMPARE(seen.nameFilters,
           QStringList({QStringLiteral("图片 (*.jpg)"), QStringLiteral("全部 (*)")}));
  QCOMPARE(seen.shownFilter, QStringLiteral("全部"));
  QVERIFY(path.has_value());
  QCOMPARE(canonical(QFile::decodeName(path->c_str())), canonical(chosen));
}

void DialogsTest::confirmedFileIsReturnedAndTheWorkingDirectoryStays() {
  const QString sub = folder_->filePath(QStringLiteral("照片"));
  QVERIFY(QDir().mkpath(sub));
  const QString chosen = sub + QStringLiteral("/假期.jpg");
  QVERIFY(writeFile(chosen, "jpeg"));
  FileDialogSeen seen;
  ModalDriver driver;
  driver.then(testing::pickFile(chosen, &seen));
  driver.start();
  const QString before = cwd();
  const std::optional<std::filesystem::path> path = ui_.chooseFileToOpen();
  QVERIFY2(driver.succeeded(), driver.report());
  // It opens where the last command left the working directory.
  QCOMPARE(canonical(seen.folder), before);
  QVERIFY(path.has_value());
  QVERIFY(path->is_absolute());
  QCOMPARE(canonical(QFile::decodeName(path->c_str())), canonical(chosen));
  // The command enters the file's folder, not the dialog.
  QCOMPARE(cwd(), before);
}

void DialogsTest::cancelledFileDialogChangesNothing_data() {
  QTest::addColumn<Answer>("answer");
  QTest::newRow("Escape") << Answer::EscapeKey;
  QTest::newRow("cancel button") << Answer::CancelButton;
  QTest::newRow("close box") << Answer::CloseBox;
}

void DialogsTest::cancelledFileDialogChangesNothing() {
  QFETCH(Answer, answer);
  const QString before = cwd();
  ModalDriver driver;
  driver.then(testing::cancelFileDialog(answer));
  driver.start();
  const std::optional<std::filesystem::path> path = ui_.chooseFileToOpen();
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(!path.has_value());
  QCOMPARE(cwd(), before);
}

void DialogsTest::missingFileIsRefused() {
  const QString before = cwd();
  FileDialogSeen seen;
  ModalDriver driver;
  driver.then(
      testing::tryMissingFileThenCancel(folder_->filePath(QStringLiteral("无.txt")), &seen));
  driver.start();
  const std::optional<std::filesystem::path> path = ui_.chooseFileToOpen();
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(seen.stayedOpen);
  QVERIFY(!path.has_value());
  QCOMPARE(cwd(), before);
}

void DialogsTest::fileDialogLeavesNoSettingsFileBehind() {
  const QString chosen = folder_->filePath(QStringLiteral("a.txt"));
  QVERIFY(writeFile(chosen, "a"));
  ModalDriver driver;
  driver.then(testing::pickFile(chosen)).then(testing::cancelFileDialog(Answer::EscapeKey));
  driver.start();
  QVERIFY(ui_.chooseFileToOpen().has_value());
  ui_.chooseFileToOpen();
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(
      QDir(userConfig_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
      QStringList());
  QCOMPARE(folder_->entries(), QStringList{QStringLiteral("a.txt")});
}

// Qt's file model answers its header with a new image every time; each one
// drawn would stay in Qt's pixmap cache, where nothing would hit it again.
void DialogsTest::fileDialogHeaderHasOneIconForTheWholeRun() {
  std::vector<qint64> icons;  // the cache key of each, -1 for no icon
  const auto askHeaderTwice = [&icons](QWidget& widget) {
    const auto* view = widget.findChild<QTreeView*>(QStringLiteral("treeView"));
    for (int ask = 0; view != nullptr && ask < 2; ++ask) {
      const QVariant icon =
          view->header()->model()->headerData(0, Qt::Horizontal, Qt::DecorationRole);
      icons.push_back(
          icon.metaType() == QMetaType::fromType<QIcon>() ? icon.value<QIcon>().cacheKey() : -1);
    }
    testing::cancelFileDialog(Answer::EscapeKey)(widget);
  };
  ModalDriver driver;
  driver.then(askHeaderTwice).then(askHeaderTwice);
  driver.start();
  ui_.chooseFileToOpen();
  ui_.chooseFileToOpen();
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(icons.size(), std::size_t{4});
  QVERIFY(icons.front() != -1);
  for (const qint64 icon : icons) {
    QCOMPARE(icon, icons.front());
  }
}

void DialogsTest::checkBoxSetFromCodeEmitsNoClick() {
  QCheckBox box;
  ui_.attachToggle(ControlId::NoticeCheckBox, box);
  QSignalSpy clicks(&box, &QCheckBox::clicked);
  ui_.setChecked(ControlId::NoticeCheckBox, true);
  QVERIFY(box.isChecked());
  QVERIFY(ui_.isChecked(ControlId::NoticeCheckBox));
  ui_.setChecked(ControlId::NoticeCheckBox, false);
  QVERIFY(!ui_.isChecked(ControlId::NoticeCheckBox));
  QCOMPARE(clicks.count(), 0);
}

void DialogsTest::unattachedOrDestroyedCheckBoxReadsUnchecked() {
  QtUiServices ui(kOpenFileDialog);
  ui.setChecked(ControlId::NoticeCheckBox, true);
  QVERIFY(!ui.isChecked(ControlId::NoticeCheckBox));
  auto box = std::make_unique<QCheckBox>();
  ui.attachToggle(ControlId::NoticeCheckBox, *box);
  ui.setChecked(ControlId::NoticeCheckBox, true);
  QVERIFY(ui.isChecked(ControlId::NoticeCheckBox));
  box.reset();
  QVERIFY(!ui.isChecked(ControlId::NoticeCheckBox));
  ui.setChecked(ControlId::NoticeCheckBox, true);
}

}  // namespace byteshift

QTEST_MAIN(byteshift::DialogsTest)
#include "dialogs_test.moc"
