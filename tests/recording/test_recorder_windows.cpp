/*
 * Tests the recording window and its save window over a fake transport and a fake mixer in a
 * temporary program folder. The Recorder helper lays down the template mod.wav and builds the
 * window, handing it the fake transport while keeping a raw pointer to it. Its recordAndSave sets
 * the bytes of the next take, clicks record and stop, then Save. Tests check captions against text
 * ids through LoadText, the bytes of the working copy mod1.wav and of saved files, recdir.txt, the
 * mixer's calls and the fake's mode. MessageBox answers are canned: init clears the answer before
 * each test, and tests that expect a message set Ok first.
 */
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/program_folder.h"
#include "core/text_table.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_transport_control.h"
#include "recording/form_rec.h"
#include "recording/form_save_file.h"
#include "recording/recording_files.h"
#include "recording/transport_widget.h"
#include "recording/wav_format.h"
#include "support/temp_program_folder.h"
#include "widgets/folder_lists.h"
#include "widgets/message_box.h"

using namespace belvane;

namespace {

// Gives "<missing>" when the file cannot be opened, so a comparison with an absent file fails with
// readable output instead of matching an empty array.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The recorder over a fake transport in a program folder whose template is
// the installed silence.
struct Recorder {
  // Passing false leaves mod.wav absent, for the test that expects the window to write the
  // template again.
  explicit Recorder(bool withTemplate = true) {
    if (withTemplate) folder.writeRaw("mod.wav", silentWav());
  }
  // FormRec takes ownership of the fake, so the transport pointer is valid only while window
  // lives; open must run before click or recordAndSave, which use window.
  FormRec* open() {
    auto fake = std::make_unique<FakeTransportControl>();
    transport = fake.get();
    window = std::make_unique<FormRec>(mixer, std::move(fake), folder.path());
    window->show();
    return window.get();
  }
  QString path(const QString& name) const { return folder.file(name); }
  // On a missing button QVERIFY2 fails the test and returns from this helper only; the caller goes
  // on.
  void click(const char* name) const {
    auto* button = window->findChild<QPushButton*>(QLatin1String(name));
    QVERIFY2(button, name);
    button->click();
  }
  // Records a take and saves it, which opens the save window.
  FormSaveFile* recordAndSave(const QByteArray& sound) {
    // The fake takes these bytes as the take; after record and stop the tests expect mod1.wav to
    // hold them, so the order record, stop, Save matters.
    transport->nextTake = sound;
    window->mmc()->recordButton()->click();
    window->mmc()->stopButton()->click();
    click("CmdSave");
    // Callers check the result, since the click may open no save window.
    return window->saveWindow();
  }

  // Members are destroyed in reverse order, so the window and the transport it owns go before the
  // temporary folder.
  TempProgramFolder folder;
  FakeMixer mixer;
  FakeTransportControl* transport = nullptr;
  std::unique_ptr<FormRec> window;
};

// Group boxes give their title, labels and buttons their text; other widgets and absent names give
// a marker naming the child, so a failed comparison shows which one.
QString childText(QWidget* window, const char* name) {
  QWidget* child = window->findChild<QWidget*>(QLatin1String(name));
  if (!child) return QStringLiteral("<no %1>").arg(QLatin1String(name));
  if (auto* box = qobject_cast<QGroupBox*>(child)) return box->title();
  if (auto* label = qobject_cast<QLabel*>(child)) return label->text();
  if (auto* button = qobject_cast<QPushButton*>(child)) return button->text();
  return QStringLiteral("<%1 has no text>").arg(QLatin1String(name));
}

}  // namespace

class TestRecorderWindows : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Clears any canned answer before each test.
  void init() { MessageBox::setNextAnswer(QMessageBox::NoButton); }

  void loadingUnmutesTheMicrophoneAndOpensAFreshCopy() {
    Recorder rig;
    rig.folder.writeRaw("mod1.wav", "an old recording left behind");
    FormRec* rec = rig.open();
    // Opening makes exactly one mixer call, unmuting entry 9.
    QCOMPARE(rig.mixer.calls, QStringList{"unmute 9"});
    // The stale recording left in mod1.wav is replaced by a copy of the template.
    QCOMPARE(bytesOf(rig.path("mod1.wav")), silentWav());
    QCOMPARE(rig.transport->file, rig.path("mod1.wav"));
    QCOMPARE(rig.transport->mode(), TransportControl::Mode::Stopped);

    QCOMPARE(rec->windowTitle(), LoadText(11001));
    // Each object name is paired with the text id its caption comes from.
    const QList<std::pair<const char*, int>> captions = {{"Frame1", 11002}, {"Frame2", 11003},
                                                         {"Frame3", 11004}, {"Label1", 11005},
                                                         {"CmdNew", 5004},  {"CmdSave", 5006}};
    for (const auto& [name, text] : captions) QCOMPARE(childText(rec, name), LoadText(text));
    QCOMPARE(rec->mmc()->objectName(), QString("MMC"));
    QCOMPARE(rec->mmc()->parentWidget()->objectName(), QString("Frame1"));
    // Each of the four transport buttons exists and lies inside the MMC widget.
    for (QToolButton* button : {rec->mmc()->recordButton(), rec->mmc()->playButton(),
                                rec->mmc()->pauseButton(), rec->mmc()->stopButton()})
      QVERIFY(button && rec->mmc()->isAncestorOf(button));
  }

  void missingTemplateIsLaidOutAgain() {
    Recorder rig(false);
    rig.open();
    // The rewritten template is 44100 Hz mono 16-bit, and the working copy matches it byte for
    // byte.
    const auto format = readWavFormat(rig.path("mod.wav"));
    QVERIFY(format);
    QCOMPARE(format->sampleRate, 44100);
    QCOMPARE(format->channels, 1);
    QCOMPARE(format->bitsPerSample, 16);
    QCOMPARE(bytesOf(rig.path("mod1.wav")), bytesOf(rig.path("mod.wav")));
    QCOMPARE(rig.transport->mode(), TransportControl::Mode::Stopped);
  }

  void workingFileThatCannotBeMadeIsSaid() {
    Recorder rig;
    // A non-empty folder named mod1.wav stands where the working copy goes, so it cannot be made;
    // the message must start with text 11006 and the transport stays Closed.
    QVERIFY(QDir(rig.folder.path()).mkpath("mod1.wav/in the way"));
    MessageBox::setNextAnswer(QMessageBox::Ok);
    rig.open();
    QVERIFY(MessageBox::lastText().startsWith(LoadText(11006)));
    QCOMPARE(rig.transport->mode(), TransportControl::Mode::Closed);
  }

  // The transport's buttons drive it and follow its mode; its own failures
  // show in its display.
  void transportButtonsFollowTheMode() {
    Recorder rig;
    TransportWidget* mmc = rig.open()->mmc();
    // Flags in the order record, play, pause, stop: "1100" means record and play are enabled and
    // pause and stop are not.
    auto enabled = [mmc] {
      QString flags;
      for (QToolButton* button :
           {mmc->recordButton(), mmc->playButton(), mmc->pauseButton(), mmc->stopButton()})
        flags += button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
      return flags;
    };
    QCOMPARE(enabled(), QString("1100"));
    mmc->recordButton()->click();
    QCOMPARE(rig.transport->mode(), TransportControl::Mode::Recording);
    QCOMPARE(enabled(), QString("0011"));
    mmc->pauseButton()->click();
    QCOMPARE(rig.transport->mode(), TransportControl::Mode::Paused);
    // While paused all four buttons are enabled.
    QCOMPARE(enabled(), QString("1111"));
    mmc->stopButton()->click();
    mmc->playButton()->click();
    QCOMPARE(rig.transport->mode(), TransportControl::Mode::Playing);
    QCOMPARE(enabled(), QString("0011"));
    // 63400 ms is 1 min 3.4 s and 75050 ms is 1 min 15.05 s, shown to tenths as "01:03.4 /
    // 01:15.0".
    rig.transport->position = 63'400;
    rig.transport->length = 75'050;
    mmc->refresh();
    QCOMPARE(mmc->findChild<QLabel*>("Position")->text(), QString("01:03.4 / 01:15.0"));
    // A failure reported by the transport appears in the Message label.
    rig.transport->fail("no recording device");
    QCOMPARE(mmc->findChild<QLabel*>("Message")->text(), QString("no recording device"));
  }

  // New throws the take away: also the save window still open copies the
  // template afterwards.
  void newDiscardsTheRecording() {
    Recorder rig;
    rig.open();
    FormSaveFile* save = rig.recordAndSave("first take");
    QVERIFY(save);
    QCOMPARE(bytesOf(rig.path("mod1.wav")), QByteArray("first take"));
    // New ends with the transport closing and reopening mod1.wav, whose bytes are back to the
    // template.
    rig.click("CmdNew");
    QCOMPARE(bytesOf(rig.path("mod1.wav")), silentWav());
    QCOMPARE(rig.transport->calls.mid(rig.transport->calls.size() - 2),
             (QStringList{"close", "open mod1.wav"}));
    // The save window opened before New stays open, and OK then copies the current mod1.wav, which
    // is now silence.
    QVERIFY(rig.window->saveWindow());
    save->textFile()->setText(rig.path("Record/after new"));
    save->ok();
    QCOMPARE(bytesOf(rig.path("Record/after new.wav")), silentWav());
  }

  void closingDeletesTheWorkingFile() {
    Recorder rig;
    rig.open();
    QVERIFY(rig.recordAndSave("a take"));
    // QPointer becomes null if closing deletes the save window, so the check below stays valid
    // either way.
    QPointer<FormSaveFile> save = rig.window->saveWindow();
    rig.window->close();
    QVERIFY(!QFile::exists(rig.path("mod1.wav")));
    QVERIFY(!save || !save->isVisible());
    QCOMPARE(rig.transport->mode(), TransportControl::Mode::Closed);
    // Closing deletes the working copy but does not mute entry 9 and keeps the template.
    QVERIFY(!rig.mixer.calls.contains("mute 9"));
    QVERIFY(QFile::exists(rig.path("mod.wav")));
  }

  // What the file name box holds when OK is pressed, and where the
  // recording lands ("%1" is the default folder).
  void saveNameRule_data() {
    // "%1" is replaced by the default Record folder path before typing.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no extension") << "%1/hello"
                                  << "Record/hello.wav";
    QTest::newRow("lower case") << "%1/hello.wav"
                                << "Record/hello.wav";
    QTest::newRow("mixed case kept") << "%1/Hello.WaV"
                                     << "Record/Hello.WaV";
    // Only a .wav ending, in any case, counts; any other extension gets ".wav" appended after it.
    QTest::newRow("other extension") << "%1/hello.mp3"
                                     << "Record/hello.mp3.wav";
    // Blanks around the typed name are dropped.
    QTest::newRow("blanks around") << "  %1/hello.WAV  "
                                   << "Record/hello.WAV";
    // A bare folder gives a file named ".wav".
    QTest::newRow("folder only") << "%1/"
                                 << "Record/.wav";
    // A relative name is placed in the program folder.
    QTest::newRow("relative to the program") << "bell"
                                             << "bell.wav";
  }
  void saveNameRule() {
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    Recorder rig;
    rig.open();
    FormSaveFile* save = rig.recordAndSave("the take");
    // The name box starts as the folder path with a trailing slash.
    QCOMPARE(save->textFile()->text(), rig.path("Record") + "/");
    save->textFile()->setText(typed.arg(rig.path("Record")));
    save->ok();
    QCOMPARE(bytesOf(rig.path(saved)), QByteArray("the take"));
    QVERIFY(!save->isVisible());
    // Saving copies the take: the working file stays and the transport is left Stopped.
    QVERIFY(QFile::exists(rig.path("mod1.wav")));
    QCOMPARE(rig.transport->mode(), TransportControl::Mode::Stopped);
  }

  void clickedFileIsOverwritten() {
    Recorder rig;
    rig.folder.touch("Record/old.wav");
    rig.folder.writeRaw("Record/old.wav", "old sound");
    rig.folder.writeRaw("Record/notes.txt", "not a wave");
    rig.folder.writeRaw("Record/LOUD.WAV", "another");
    rig.open();
    FormSaveFile* save = rig.recordAndSave("new sound");
    FileList* files = save->lists()->files();
    // Only .wav names, in any case, are listed; notes.txt is left out.
    QCOMPARE(files->fileNames(), (QStringList{"LOUD.WAV", "old.wav"}));
    // Emitting itemClicked stands for a click, which puts the file's full path in the name box.
    Q_EMIT files->itemClicked(files->findItems("old.wav", Qt::MatchExactly).value(0));
    QCOMPARE(save->textFile()->text(), rig.path("Record/old.wav"));
    save->ok();
    QCOMPARE(bytesOf(rig.path("Record/old.wav")), QByteArray("new sound"));
    // No file matching "*.part*" is left in the folder after the overwrite.
    QVERIFY(!QDir(rig.path("Record")).entryList({"*.part*"}, QDir::Files | QDir::Hidden).size());
  }

  // recdir.txt keeps the folder of the last OK; the next opening starts
  // there while it exists, and in the default folder once it is gone.
  void lastFolderIsRemembered() {
    Recorder rig;
    rig.open();
    FormSaveFile* save = rig.recordAndSave("take");
    // The first save window creates the default Record folder.
    QVERIFY(QFileInfo(rig.path("Record")).isDir());
    QCOMPARE(save->lists()->folders()->folder(), rig.path("Record"));
    QVERIFY(QDir().mkpath(rig.path("Record/assembly")));
    // Choosing another folder resets the name box to that folder and a slash.
    save->lists()->folders()->setFolder(rig.path("Record/assembly"));
    QCOMPARE(save->textFile()->text(), rig.path("Record/assembly/"));
    save->textFile()->setText(rig.path("Record/assembly/monday"));
    save->ok();
    // recdir.txt holds the folder in double quotes followed by CR LF.
    QCOMPARE(bytesOf(rig.path("recdir.txt")),
             "\"" + rig.path("Record/assembly").toUtf8() + "\"\r\n");

    // Reopening starts in the remembered folder, which lists the file just saved.
    rig.click("CmdSave");
    save = rig.window->saveWindow();
    QCOMPARE(save->lists()->folders()->folder(), rig.path("Record/assembly"));
    QCOMPARE(save->textFile()->text(), rig.path("Record/assembly/"));
    QVERIFY(save->lists()->files()->fileNames().contains("monday.wav"));
    save->reject();

    // With the remembered folder gone, the save window falls back to Record.
    QVERIFY(QDir(rig.path("Record/assembly")).removeRecursively());
    rig.click("CmdSave");
    QCOMPARE(rig.window->saveWindow()->lists()->folders()->folder(), rig.path("Record"));
  }

  void saveWindowKeepsItsCaptionsAndTabOrder() {
    Recorder rig;
    rig.open();
    FormSaveFile* save = rig.recordAndSave("take");
    QCOMPARE(save->windowTitle(), LoadText(14001));
    const QList<std::pair<const char*, int>> captions = {
        {"Label1", 14002}, {"Frame1", 14003}, {"CmdOk", 1007}, {"CmdCancel", 1008}};
    for (const auto& [name, text] : captions) QCOMPARE(childText(save, name), LoadText(text));
    QCOMPARE(save->findChild<QLabel*>("Label1")->buddy(), save->textFile());
    QVERIFY(save->findChild<QPushButton*>("CmdOk")->isDefault());
    QStringList order;
    // Walks the focus chain from the save window back round to it, keeping visible widgets that
    // take tab focus, which gives the tab order.
    for (QWidget* widget = save->nextInFocusChain(); widget != save;
         widget = widget->nextInFocusChain()) {
      if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(save))
        order.append(widget->objectName());
    }
    QCOMPARE(order, QStringList({"TextFile", "Drive1", "Dir1", "File1", "CmdOk", "CmdCancel"}));
  }

  void failedCopyIsSaidAndKeepsTheWindow() {
    Recorder rig;
    rig.open();
    FormSaveFile* save = rig.recordAndSave("precious take");
    // The folder does not exist, so the copy fails.
    save->textFile()->setText(rig.path("no such folder/take.wav"));
    MessageBox::setNextAnswer(QMessageBox::Ok);
    save->ok();
    // The message starts with text 14005; the window, the typed name and the take all stay, and
    // recdir.txt is not written.
    QVERIFY(MessageBox::lastText().startsWith(LoadText(14005)));
    QVERIFY(save->isVisible());
    QCOMPARE(save->textFile()->text(), rig.path("no such folder/take.wav"));
    QCOMPARE(bytesOf(rig.path("mod1.wav")), QByteArray("precious take"));
    QVERIFY(!QFile::exists(rig.path("recdir.txt")));
  }
};

QTEST_MAIN(TestRecorderWindows)
#include "test_recorder_windows.moc"
