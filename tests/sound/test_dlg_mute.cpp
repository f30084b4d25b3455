/*
 * Tests DlgMute, the non-modal question that offers to unmute the master line, both on its own
 * over a FakeMixer and inside the main window form1. Program builds form1 over a fake clock,
 * player and mixer with the master line muted. It wires showMuteQuestion to a SingleWindow that
 * creates at most one DlgMute at a time, parented to the main window, whose callback sets the mute
 * button to not muted. Texts are checked against LoadText ids, so the tests follow the text table.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "core/program_folder.h"
#include "core/text_table.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "main_window/main_window.h"
#include "sound/dlg_mute.h"
#include "support/temp_program_folder.h"
#include "widgets/window_order.h"

using namespace belvane;

namespace {

/// The main window over fakes, with the real question wired in as the
/// program wires it.
struct Program {
  // The master line is muted before startUp, so activation finds the speakers off and asks the
  // question.
  Program() : clock(QDateTime(QDate(2026, 12, 14), QTime(7, 0))) {
    mixer.muted[kMasterMute] = true;
    layOutProgramFolder(folder.path());
    services.clock = &clock;
    services.player = &player;
    services.mixer = &mixer;
    services.programFolder = folder.path();
    services.sysDir = sysDir.path();
    services.runTimers = false;
    // Counts every request; question.show() reuses a dialog that is already open.
    services.showMuteQuestion = [this] {
      ++asked;
      question.show();
    };
    // Built only after every service is set, then started.
    window = std::make_unique<form1>(services);
    window->startUp();
  }
  QAction* muteButton() { return window->findChild<QAction*>(QStringLiteral("Mute")); }

  TempProgramFolder folder;
  TempProgramFolder sysDir;
  FakeClock clock;
  FakePlayer player;
  FakeMixer mixer;
  int asked = 0;
  // Members are destroyed in reverse order, so question goes before the window and the mixer that
  // its factory refers to.
  MainWindowServices services;
  std::unique_ptr<form1> window;
  // The dialog is a child of the main window. Its callback puts the mute button in its unmuted
  // state.
  SingleWindow<DlgMute> question{[this] {
    return new DlgMute(
        mixer, [this] { window->setMuteButtonState(false); }, window.get());
  }};
};

}  // namespace

class TestDlgMute : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Built with an empty callback. Equal minimum and maximum sizes after show() mean the dialog
  // cannot be resized.
  void showsTheQuestion() {
    FakeMixer mixer;
    DlgMute dialog(mixer, {});
    QCOMPARE(dialog.windowTitle(), LoadText(1001));
    QVERIFY(dialog.findChild<QWidget*>(QStringLiteral("Frame1")));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(label);
    QCOMPARE(label->text(), LoadText(20001));
    QCOMPARE(label->font().pointSize(), 12);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("YesButton"))->text(), LoadText(20002));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("NoButton"))->text(), LoadText(20003));
    QVERIFY(!dialog.isModal());
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    dialog.show();
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
  }

  // Yes switches the speakers on and says so to its owner; No and the title
  // bar only close.
  void answers_data() {
    // An empty answer stands for closing through the title bar.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("soundOn");
    QTest::newRow("Yes") << "YesButton" << true;
    QTest::newRow("No") << "NoButton" << false;
    QTest::newRow("title bar") << "" << false;
  }
  void answers() {
    QFETCH(QString, answer);
    QFETCH(bool, soundOn);
    FakeMixer mixer;
    mixer.muted[kMasterMute] = true;
    int told = 0;
    DlgMute dialog(mixer, [&told] { ++told; });
    dialog.show();
    if (answer.isEmpty()) {
      dialog.close();
    } else {
      QTest::mouseClick(dialog.findChild<QPushButton*>(answer), Qt::LeftButton);
    }
    QVERIFY(!dialog.isVisible());
    QCOMPARE(mixer.IsLineMuted(kMasterMute), !soundOn);
    QCOMPARE(told, soundOn ? 1 : 0);
    // Yes makes exactly one unmute call on the fake; No and closing make none.
    QCOMPARE(mixer.calls, soundOn ? QStringList{"unmute 7"} : QStringList{});
  }

  // After Yes the question is gone, the master line is unmuted and the mute action switches from
  // text 1042 to 1044, with tooltip 1045.
  void yesLeavesTheMuteButtonHeard() {
    Program program;
    program.window->onActivated();
    QAction* mute = program.muteButton();
    QCOMPARE(mute->text(), LoadText(1042));
    DlgMute* question = program.question.window();
    QVERIFY(question);
    QCOMPARE(question->parentWidget(), program.window.get());
    QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("YesButton")),
                      Qt::LeftButton);
    QVERIFY(!program.question.window());
    QVERIFY(!program.mixer.IsLineMuted(kMasterMute));
    QCOMPARE(mute->text(), LoadText(1044));
    QCOMPARE(mute->toolTip(), LoadText(1045));
  }

  // No closes the question and leaves both the mixer and the button texts (1042, 1043) as they
  // were.
  void noLeavesTheMuteButtonMuted() {
    Program program;
    program.window->onActivated();
    QTest::mouseClick(
        program.question.window()->findChild<QPushButton*>(QStringLiteral("NoButton")),
        Qt::LeftButton);
    QVERIFY(!program.question.window());
    QVERIFY(program.mixer.IsLineMuted(kMasterMute));
    QCOMPARE(program.muteButton()->text(), LoadText(1042));
    QCOMPARE(program.muteButton()->toolTip(), LoadText(1043));
  }

  // The scheduler asks at every item start; a question already open is not
  // opened again.
  void neverTwoAtOnce() {
    // asked reaches 2, one request from activation and one direct, yet the same single DlgMute
    // stays open.
    Program program;
    program.window->onActivated();
    DlgMute* first = program.question.window();
    QVERIFY(first);
    program.window->showMuteQuestion();
    QCOMPARE(program.asked, 2);
    QCOMPARE(program.question.window(), first);
    QCOMPARE(program.window->findChildren<DlgMute*>().size(), 1);
  }
};

QTEST_MAIN(TestDlgMute)
#include "test_dlg_mute.moc"
