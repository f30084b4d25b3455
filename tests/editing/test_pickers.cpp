/*
 * Tests the audio file picker (Form3) and folder picker (FormDir) that the item editor opens,
 * along with the path helpers, drive/folder/file lists and duration totalling behind them. Most
 * tests build a Rig, in which a FakeHost owns a temporary program folder with an empty list.mdb
 * table. In the Rig, an ItemEditor opens a Form2 for adding, and PickerWindows is wired into the
 * editor context so the editor's buttons open and close pickers. A FakeDurationProbe answers from
 * its durations map and records every request. On OK a picker measures asynchronously, writes the
 * whole-second total into the editor, and only then records the chosen folder in the
 * remembered-folder file.
 */
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "core/duration_probe.h"
#include "core/table_storage.h"
#include "editing/editor_host.h"
#include "editing/form2.h"
#include "editing/picker_paths.h"
#include "editing/picker_windows.h"
#include "fakes/fake_duration_probe.h"
#include "support/temp_program_folder.h"
#include "widgets/folder_lists.h"

using namespace belvane;

namespace {

// Gives the editor a table over an empty list.mdb in its own temporary folder. The two
// notification overrides do nothing, so the editor's callbacks have no effect here.
struct FakeHost : EditorHost {
  FakeHost() {
    // The table file must exist before setDatabaseName and refresh read it.
    folder.writeTable("list.mdb", {});
    table.setDatabaseName(folder.file("list.mdb"));
    table.refresh();
  }
  TableCursor& editorTable() override { return table; }
  QWidget* editorOwner() override { return &owner; }
  void editorChangedTable() override {}
  void editorFinished() override {}

  // Members are destroyed in reverse order, so the table closes before the temporary folder is
  // deleted.
  TempProgramFolder folder;
  TableCursor table;
  QWidget owner;
};

// An editor with a fake probe and the pickers wired as the program wires them.
struct Rig {
  // host and probe are declared before pickers, so both are fully built when pickers is
  // constructed from them.
  Rig() : pickers(probe, host.folder.path()) {
    EditorContext context;
    context.scratchPath = host.folder.file("listtemp.mdb");
    // The callbacks capture this, so a Rig must stay where it was built; every test uses it in
    // place.
    context.openPicker = [this](Form2& target, int row) { pickers.open(target, row); };
    context.closePickers = [this] { pickers.closeAll(); };
    editor = std::make_unique<ItemEditor>(context);
    // form is a QPointer, so it turns null if the editor deletes the form itself.
    form = editor->OpenItemForAdd(host);
  }
  // Pickers refer to the form, so they close before it is deleted. Deleting a null QPointer's data
  // does nothing.
  ~Rig() {
    pickers.closeAll();
    delete form.data();
  }
  QString path(const QString& name) const { return host.folder.file(name); }
  QByteArray fileBytes(const QString& name) const {
    QFile file(path(name));
    // The marker lets tests tell an absent file from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  Form3* openFile(int row) {
    pickers.open(*form, row);
    return pickers.form3();
  }
  FormDir* openDir() {
    // Row 5 is the folder row; rows 1 to 4 open the file picker, as the editor's CmdLL buttons
    // show.
    pickers.open(*form, 5);
    return pickers.formDir();
  }

  FakeHost host;
  FakeDurationProbe probe;
  PickerWindows pickers;
  std::unique_ptr<ItemEditor> editor;
  QPointer<Form2> form;
};

// The controls Tab visits in turn, from the window's first.
QStringList tabOrder(QWidget* window) {
  QStringList order;
  for (QWidget* widget = window->nextInFocusChain(); widget != window;
       widget = widget->nextInFocusChain()) {
    // The bitwise test also accepts StrongFocus and WheelFocus, which include the Tab bit. Hidden
    // or disabled widgets are skipped, as Tab skips them.
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window) &&
        widget->isEnabled())
      order.append(widget->objectName());
  }
  return order;
}

QString caption(QWidget* window, const char* name) {
  // Group box, label and button are tried in that order. Any other widget gives a marker naming
  // it, so a mismatch shows which one failed.
  QWidget* child = window->findChild<QWidget*>(QLatin1String(name));
  if (auto* box = qobject_cast<QGroupBox*>(child)) return box->title();
  if (auto* label = qobject_cast<QLabel*>(child)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(child)) return button->text();
  return QStringLiteral("<no caption %1>").arg(QLatin1String(name));
}

QStringList names(const QStringList& paths) {
  // Only file names are kept and then sorted, so the result depends neither on the temporary path
  // nor on the order the total asked for them.
  QStringList out;
  for (const QString& path : paths) out.append(QFileInfo(path).fileName());
  out.sort();
  return out;
}

}  // namespace

class TestPickers : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void folderOfPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("file in a folder") << "/music/a.mp3"
                                      << "/music";
    // The root stays "/" rather than becoming empty. A bare name comes back unchanged.
    QTest::newRow("file at the root") << "/a.mp3"
                                      << "/";
    QTest::newRow("folder with trailing slash") << "/music/"
                                                << "/music";
    QTest::newRow("bare name") << "a.mp3"
                               << "a.mp3";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("relative") << "music/bell/ring.wav"
                              << "music/bell";
  }
  void folderOfPath() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QCOMPARE(FolderOfPath(path), folder);
  }

  void rememberedFolderFallsBackToMusic_data() {
    QTest::addColumn<QByteArray>("content");  // "<none>": no file at all
    QTest::addColumn<QString>("expected");    // relative to the program folder
    // Only a name of an existing folder is kept. Missing, empty, unreadable or wrong-type content
    // all fall back to the music folder. Relative names resolve against the program folder.
    QTest::newRow("missing file") << QByteArray("<none>") << "music";
    QTest::newRow("empty file") << QByteArray() << "music";
    QTest::newRow("empty name") << QByteArray("\"\"\r\n") << "music";
    // The explicit length keeps the embedded zero byte, which a plain C string would end at.
    QTest::newRow("garbled bytes") << QByteArray("\xff\xfe\x00\x01\"\x9c", 6) << "music";
    QTest::newRow("no such folder") << QByteArray("\"/no/such/folder\"\r\n") << "music";
    QTest::newRow("names a file") << QByteArray("\"list.mdb\"\r\n") << "music";
    QTest::newRow("existing folder") << QByteArray("\"bells\"\r\n") << "bells";
  }
  void rememberedFolderFallsBackToMusic() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    TempProgramFolder folder;
    folder.writeTable("list.mdb", {});
    QDir(folder.path()).mkdir("bells");
    // Both remembered-folder files must behave alike, given the same content. The isDir check
    // shows music is created when it is the fallback.
    for (const char* file : {kMusicDirFile, kMusicDir1File}) {
      if (content != "<none>") folder.writeRaw(file, content);
      QCOMPARE(rememberedFolder(folder.path(), file), folder.file(expected));
      QVERIFY(QFileInfo(folder.file(expected)).isDir());
    }
  }

  void filePickerOpensOnMusicAtFirstUse() {
    Rig rig;
    // music does not exist yet; opening the file picker must create it.
    QVERIFY(!QFileInfo::exists(rig.path("music")));
    Form3* picker = rig.openFile(1);
    QVERIFY(picker);
    QCOMPARE(picker->windowTitle(), QString("Setting the audio file"));
    QVERIFY(QFileInfo(rig.path("music")).isDir());
    QCOMPARE(picker->lists()->folders()->folder(), rig.path("music"));
    QCOMPARE(picker->lists()->files()->folder(), rig.path("music"));
    QVERIFY(!picker->lists()->drives()->drive().isEmpty());
  }

  // The path box first, then the lists, then the buttons: a keyboard user
  // tabs through the pickers the same way.
  void pickersKeepTheirCaptionsAndTabOrder() {
    Rig rig;
    Form3* file = rig.openFile(1);
    QCOMPARE(tabOrder(file),
             QStringList({"TextFile", "Drive1", "Dir1", "File1", "CmdTest", "CmdOk", "CmdCancel"}));
    // The label's buddy is the path box, so the label's shortcut moves focus there.
    QCOMPARE(qobject_cast<QLabel*>(file->findChild<QWidget*>("Label1"))->buddy(), file->textFile());
    const QStringList fileCaptions = {"Audio file:", "Select audio file", "Test", "Ok", "Cancel"};
    QStringList seen;
    for (const char* name : {"Label1", "Frame1", "CmdTest", "CmdOk", "CmdCancel"})
      seen.append(caption(file, name));
    QCOMPARE(seen, fileCaptions);
    QVERIFY(file->findChild<QPushButton*>("CmdOk")->isDefault());

    FormDir* dir = rig.openDir();
    QCOMPARE(tabOrder(dir), QStringList({"TextDir", "Drive1", "Dir1", "CmdOk", "CmdCancel"}));
    // The folder picker has no file list at all, not just a hidden one.
    QVERIFY(!dir->findChild<QWidget*>("File1"));
    QCOMPARE(qobject_cast<QLabel*>(dir->findChild<QWidget*>("Label1"))->buddy(), dir->textDir());
    seen.clear();
    for (const char* name : {"Label1", "Frame1", "CmdOk", "CmdCancel"})
      seen.append(caption(dir, name));
    QCOMPARE(seen, QStringList({"Directory:", "Select the audio files directory", "Ok", "Cancel"}));
    QVERIFY(dir->findChild<QPushButton*>("CmdOk")->isDefault());
  }

  void fileListShowsItsPatternsOnly() {
    Rig rig;
    for (const char* name :
         {"music/a.mp3", "music/B.WAV", "music/c.mid", "music/d.midi", "music/e.rmi", "music/f.snd",
          "music/g.au", "music/h.aif", "music/i.m3u", "music/j.wma", "music/k.txt", "music/l.ogg",
          "music/mp3", "music/sub/m.wav"})
      rig.host.folder.touch(name);
    Form3* picker = rig.openFile(1);
    QCOMPARE(picker->lists()->files()->fileNames(),
             QStringList({"a.mp3", "B.WAV", "c.mid", "d.midi", "e.rmi", "f.snd", "g.au", "h.aif",
                          "i.m3u", "j.wma"}));
    // The folder list moves the file list along.
    FolderList* folders = picker->lists()->folders();
    folders->setFolder(rig.path("music/sub"));
    QCOMPARE(picker->lists()->files()->fileNames(), QStringList({"m.wav"}));
    // The folder list shows a ".." item; activating it must move both lists up one level.
    auto* listed = folders->findItems("..", Qt::MatchExactly).value(0);
    QVERIFY(listed);
    Q_EMIT folders->itemActivated(listed);
    QCOMPARE(folders->folder(), rig.path("music"));
    // A click on a file names it in full.
    auto* file = picker->lists()->files()->findItems("B.WAV", Qt::MatchExactly).value(0);
    // A single click writes the full path into the box, not just the name.
    Q_EMIT picker->lists()->files()->itemClicked(file);
    QCOMPARE(picker->textFile()->text(), rig.path("music/B.WAV"));
  }

  void drivesAreMountedFileSystems() {
    // driveOf picks the longest mount point that contains the path at a folder boundary. So
    // "/homework/x" is not under "/home" and falls back to "/", while an exact match such as
    // "/home/u2" wins outright.
    QCOMPARE(DriveList::driveOf("/home/u/a.wav", {"/", "/home", "/home/u2"}), QString("/home"));
    QCOMPARE(DriveList::driveOf("/home/u2", {"/", "/home", "/home/u2"}), QString("/home/u2"));
    QCOMPARE(DriveList::driveOf("/homework/x", {"/", "/home"}), QString("/"));
    DriveList drives;
    QVERIFY(drives.count() > 0);
    QVERIFY(drives.findData(QString("/")) >= 0);

    // Changing the drive goes to that drive's last folder, else its root.
    TempProgramFolder folder;
    QWidget window;
    FileSystemLists lists(&window, true);
    lists.showFolder(folder.path());
    const QString home = lists.drives()->drive();
    QCOMPARE(home, DriveList::driveOf(folder.path(), {home, "/"}));
    Q_EMIT lists.drives()->driveChanged("/");
    // If the temporary folder is itself on "/", switching to "/" returns to that folder as the
    // drive's last one; otherwise it lands on the root.
    QCOMPARE(lists.folders()->folder(), home == "/" ? folder.path() : QString("/"));
    QCOMPARE(lists.files()->folder(), lists.folders()->folder());
    Q_EMIT lists.drives()->driveChanged(home);
    QCOMPARE(lists.folders()->folder(), folder.path());
  }

  void fileOkTotalsTheFourBoxes_data() {
    QTest::addColumn<int>("commandNo");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QStringList>("boxes");
    // Boxes before OK: 1 = ten.wav (10.6 s), 2 = bad.wav (unmeasurable).
    QTest::newRow("fills row 2") << 2 << "/m/twenty.wav"
                                 << "31" << QStringList{"/m/ten.wav", "/m/twenty.wav", "", ""};
    QTest::newRow("fills row 4, row 2 adds 0")
        << 4 << "/m/twenty.wav"
        << "31" << QStringList{"/m/ten.wav", "/m/bad.wav", "", "/m/twenty.wav"};
    QTest::newRow("fraction dropped")
        << 3 << "/m/ten.wav"
        << "21" << QStringList{"/m/ten.wav", "/m/bad.wav", "/m/ten.wav", ""};
    QTest::newRow("no row") << 0 << "/m/twenty.wav"
                            << "10" << QStringList{"/m/ten.wav", "/m/bad.wav", "", ""};
  }
  void fileOkTotalsTheFourBoxes() {
    QFETCH(int, commandNo);
    QFETCH(QString, chosen);
    QFETCH(QString, duration);
    QFETCH(QStringList, boxes);
    Rig rig;
    rig.probe.durations = {{"/m/ten.wav", 10.6}, {"/m/twenty.wav", 20.7}};
    rig.form->findChild<QAbstractButton*>("OptNeiRong(0)")->click();
    rig.form->fileBox(1)->setText("/m/ten.wav");
    rig.form->fileBox(2)->setText("/m/bad.wav");
    Form3* picker = rig.openFile(1);
    picker->CommandNo = commandNo;
    picker->textFile()->setText(chosen);
    picker->findChild<QPushButton*>("CmdOk")->click();
    // Measuring is asynchronous. The progress bar shows and nothing is remembered until it ends.
    QVERIFY(picker->measuring());
    QVERIFY(picker->findChild<QProgressBar*>("Progress")->isVisible());
    QCOMPARE(rig.fileBytes(kMusicDirFile), QByteArray("<missing>"));  // nothing before the end
    // The picker closes itself once the total is written.
    QTRY_VERIFY(!rig.pickers.form3());
    QCOMPARE(rig.form->durationBox()->text(), duration);
    for (int row = 1; row <= 4; ++row) QCOMPARE(rig.form->fileBox(row)->text(), boxes[row - 1]);
    // The remembered folder is the chosen file's folder, written quoted and ended with CRLF.
    QCOMPARE(rig.fileBytes(kMusicDirFile), QByteArray("\"/m\"\r\n"));
    // Empty boxes are never sent to the probe. For example, the "no row" case has two filled boxes
    // and makes two requests.
    QCOMPARE(rig.probe.requested.size(), 4 - boxes.count(QString()));
  }

  void fileOkRemembersTheFolderForNextTime() {
    Rig rig;
    rig.host.folder.touch("Music/Bell/ring.wav");
    Form3* picker = rig.openFile(1);
    picker->textFile()->setText(rig.path("Music/Bell/ring.wav"));
    picker->ok();
    QTRY_VERIFY(!rig.pickers.form3());
    QCOMPARE(rig.fileBytes(kMusicDirFile), '"' + rig.path("Music/Bell").toUtf8() + "\"\r\n");
    QCOMPARE(rig.form->fileBox(1)->text(), rig.path("Music/Bell/ring.wav"));
    // Reopening starts in the remembered folder and lists it at once.
    picker = rig.openFile(2);
    QCOMPARE(picker->lists()->folders()->folder(), rig.path("Music/Bell"));
    QCOMPARE(picker->lists()->files()->fileNames(), QStringList{"ring.wav"});
    // A bare name is remembered as it is, and then leads to the default folder.
    picker->textFile()->setText("ring.wav");
    picker->ok();
    QTRY_VERIFY(!rig.pickers.form3());
    QCOMPARE(rig.fileBytes(kMusicDirFile), QByteArray("\"ring.wav\"\r\n"));
    QCOMPARE(rig.openFile(1)->lists()->folders()->folder(), rig.path("music"));
  }

  void cancelWritesNothing_data() {
    QTest::addColumn<bool>("whileMeasuring");
    QTest::newRow("before OK") << false;
    QTest::newRow("while measuring") << true;
  }
  void cancelWritesNothing() {
    QFETCH(bool, whileMeasuring);
    Rig rig;
    rig.form->fileBox(1)->setText("/m/old.wav");
    rig.form->durationBox()->setText("7");
    Form3* picker = rig.openFile(1);
    // Opening prefills the box from the editor's box for that row.
    QCOMPARE(picker->textFile()->text(), QString("/m/old.wav"));
    picker->textFile()->setText("/m/new.wav");
    if (whileMeasuring) {
      picker->ok();
      QVERIFY(picker->measuring());
    }
    // Cancel closes at once and leaves no probe request pending. The short wait lets any late
    // answer arrive and proves it changes nothing.
    picker->findChild<QPushButton*>("CmdCancel")->click();
    QVERIFY(!rig.pickers.form3());
    QCOMPARE(rig.probe.pending(), 0);
    QTest::qWait(20);
    QCOMPARE(rig.form->fileBox(1)->text(), QString("/m/old.wav"));
    QCOMPARE(rig.form->durationBox()->text(), QString("7"));
    QCOMPARE(rig.fileBytes(kMusicDirFile), QByteArray("<missing>"));
  }

  void openAgainOnlyBringsForward() {
    Rig rig;
    rig.form->findChild<QAbstractButton*>("OptNeiRong(0)")->click();
    rig.form->fileBox(1)->setText("/m/one.wav");
    rig.form->fileBox(2)->setText("/m/two.wav");
    // CmdLL1 reaches the picker through the editor's openPicker callback with row 1.
    rig.form->findChild<QPushButton*>("CmdLL1")->click();
    Form3* first = rig.pickers.form3();
    QVERIFY(first);
    QCOMPARE(first->CommandNo, 1);
    QCOMPARE(first->textFile()->text(), QString("/m/one.wav"));
    first->lists()->folders()->setFolder(rig.host.folder.path());
    rig.form->findChild<QPushButton*>("CmdLL2")->click();
    Form3* second = rig.pickers.form3();
    QCOMPARE(second, first);
    QCOMPARE(second->CommandNo, 2);
    QCOMPARE(second->textFile()->text(), QString("/m/two.wav"));
    // The same window is reused: only CommandNo and the text change, and the folder the user moved
    // to stays.
    QCOMPARE(second->lists()->folders()->folder(), rig.host.folder.path());  // not reopened
    rig.form->findChild<QAbstractButton*>("OptNeiRong(1)")->click();
    rig.form->findChild<QPushButton*>("CmdLL5")->click();
    QVERIFY(rig.pickers.formDir());
    // Leaving the editor closes both pickers.
    rig.form->cancel();
    QVERIFY(!rig.pickers.form3());
    QVERIFY(!rig.pickers.formDir());
  }

  void previewOpensOnceAndClosesWithThePicker() {
    FakeHost host;
    FakeDurationProbe probe;
    QStringList previewed;
    // The third argument builds the preview window. The test records each file it is asked to show
    // and returns a plain tool window owned by the given parent.
    PickerWindows pickers(probe, host.folder.path(), [&](const QString& file, QWidget* parent) {
      previewed.append(file);
      auto* window = new QWidget(parent, Qt::Tool);
      window->setObjectName("FormTest");
      return window;
    });
    EditorContext context;
    context.scratchPath = host.folder.file("listtemp.mdb");
    Form2 form(host, context);
    pickers.open(form, 1);
    Form3* picker = pickers.form3();
    picker->textFile()->setText("  /m/a.wav ");
    picker->findChild<QPushButton*>("CmdTest")->click();
    picker->textFile()->setText("/m/b.wav");
    picker->findChild<QPushButton*>("CmdTest")->click();
    // The text is trimmed before previewing. The second click opens nothing new because a preview
    // already exists.
    QCOMPARE(previewed, QStringList{"/m/a.wav"});
    QPointer<QWidget> preview = picker->preview();
    QVERIFY(preview && preview->isVisible());
    picker->cancel();
    // The QPointer covers both outcomes of cancel: the preview deleted or only hidden.
    QVERIFY(!preview || !preview->isVisible());
  }

  void folderPickerShowsTheEditorsFolder() {
    Rig rig;
    QDir(rig.host.folder.path()).mkdir("bells");
    rig.host.folder.writeRaw(kMusicDir1File, "\"bells\"\r\n");
    FormDir* picker = rig.openDir();
    QCOMPARE(picker->windowTitle(), QString("Select the audio files directory"));
    QCOMPARE(picker->lists()->folders()->folder(), rig.path("bells"));
    QCOMPARE(picker->textDir()->text(), QString());  // the editor's, though empty
    rig.form->durationBox()->setText("9");
    picker->ok();
    QTRY_VERIFY(!rig.pickers.formDir());
    // An empty folder name totals 0 without asking the probe, and that empty name is what gets
    // remembered.
    QCOMPARE(rig.form->durationBox()->text(), QString("0"));
    QCOMPARE(rig.fileBytes(kMusicDir1File), QByteArray("\"\"\r\n"));
    QVERIFY(rig.probe.requested.isEmpty());
  }

  void folderTotalTakesEveryPlainFile() {
    Rig rig;
    const QString bells = rig.path("bells");
    for (const char* name :
         {"bells/a.wav", "bells/b.mp3", "bells/notes.txt", "bells/.hidden.wav", "bells/sub/c.wav"})
      rig.host.folder.touch(name);
    rig.probe.durations = {{bells + "/a.wav", 10.6}, {bells + "/b.mp3", 20.7}};
    FormDir* picker = rig.openDir();
    // Picking in the list names the folder.
    picker->lists()->folders()->setFolder(bells);
    QCOMPARE(picker->textDir()->text(), bells);
    picker->findChild<QPushButton*>("CmdOk")->click();
    QTRY_VERIFY(!rig.pickers.formDir());
    // Every regular file directly in the folder is measured whatever its extension. Hidden files
    // and subfolders are skipped. notes.txt has no duration and adds 0, so 10.6 + 20.7 = 31.3
    // gives "31".
    QCOMPARE(names(rig.probe.requested), QStringList({"a.wav", "b.mp3", "notes.txt"}));
    QCOMPARE(rig.form->dirBox()->text(), bells);
    QCOMPARE(rig.form->durationBox()->text(), QString("31"));
    QCOMPARE(rig.fileBytes(kMusicDir1File), '"' + bells.toUtf8() + "\"\r\n");
  }

  // 200 files, one measured per turn of the loop: a timer keeps firing, the
  // progress moves, and Cancel stops it with nothing written.
  void longFolderTotalKeepsTheLoopRunningAndCancels() {
    Rig rig;
    for (int i = 0; i < 200; ++i) rig.host.folder.touch(QString("many/%1.wav").arg(i));
    // Spacing out the probe's answers makes the total span many event loop turns.
    rig.probe.setInterval(5);
    QPointer<FormDir> picker = rig.openDir();
    picker->textDir()->setText(rig.path("many"));
    int ticks = 0;
    // A zero-interval timer counts loop turns. At least ten ticks while measuring shows the total
    // does not block the loop.
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();
    QPointer<QProgressBar> progress = picker->findChild<QProgressBar*>("Progress");
    picker->ok();
    QVERIFY(picker->measuring());
    QTRY_VERIFY(progress && progress->value() >= 50);
    QVERIFY(picker->measuring());
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QCOMPARE(progress->maximum(), 200);
    QVERIFY(progress->isVisible());
    picker->findChild<QPushButton*>("CmdCancel")->click();
    // The request count is taken right after Cancel. It must not grow over the next 30 ms and must
    // stay under 200.
    const qsizetype asked = rig.probe.requested.size();
    QTest::qWait(30);
    QVERIFY(!rig.pickers.formDir());
    QCOMPARE(rig.probe.requested.size(), asked);
    QVERIFY(asked < 200);
    QCOMPARE(rig.probe.pending(), 0);
    QCOMPARE(rig.form->dirBox()->text(), QString());
    QCOMPARE(rig.fileBytes(kMusicDir1File), QByteArray("<missing>"));
  }

  void totalOfAFullFolderCompletes() {
    FakeDurationProbe probe;
    QStringList paths;
    for (int i = 0; i < 200; ++i) {
      paths.append(QString("/f/%1.wav").arg(i));
      probe.durations.insert(paths.last(), 0.5);
    }
    // The empty path at index 100 makes 201 entries. It is never sent to the probe (200 requests)
    // but still counts toward progress (201). The total is 200 × 0.5 = 100.0.
    paths.insert(100, QString());
    DurationTotal total(probe);
    QSignalSpy finished(&total, &DurationTotal::finished);
    QSignalSpy progress(&total, &DurationTotal::progress);
    total.start(paths);
    QVERIFY(finished.wait());
    QCOMPARE(finished.first().at(0).toDouble(), 100.0);
    QCOMPARE(progress.last().at(0).toInt(), 201);
    QCOMPARE(probe.requested.size(), 200);
    // wholeSeconds drops the fraction (31.99 gives "31") and turns a negative value into "0".
    QCOMPARE(wholeSeconds(31.3 + 0.69), QString("31"));
    QCOMPARE(wholeSeconds(-1), QString("0"));
  }
};

QTEST_MAIN(TestPickers)
#include "test_pickers.moc"
