/*
 * GUI tests of the item editor window Form2, which ItemEditor opens to add a row to a host's table
 * or to edit one. FakeHost gives the editor its own table file, an owner widget and counters for
 * change and finish calls. Controls are found by object name and driven by clicks, typed keys, or
 * keyboard and screen-reader choice. Editing takes the row out of the table and records it in the
 * scratch file until OK or Cancel, and tests read the table back from disk. The last test repeats
 * the flow with the main window as host and checks the scheduler's planned item.
 */
#include <QAccessible>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <memory>

#include "core/program_folder.h"
#include "core/table_storage.h"
#include "editing/editor_host.h"
#include "editing/form2.h"
#include "editing/pending_edit.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "main_window/main_window.h"
#include "support/choose_without_mouse.h"
#include "support/temp_program_folder.h"
#include "widgets/message_box.h"
#include "zones/zone_settings.h"

using namespace belvane;
using belvane::test::NoMouse;

// Registered so NoMouse values can be stored in QTest data columns.
Q_DECLARE_METATYPE(NoMouse)

namespace {

/// A host like an arrangement window: its own table, no scheduler.
struct FakeHost : EditorHost {
  // The table is written into the host's own temporary folder and read at once, so the cursor
  // starts on the first row.
  explicit FakeHost(const QList<ProgramItem>& rows, const QString& name = "listjm1.mdb") {
    folder.writeTable(name, rows);
    table.setDatabaseName(folder.file(name));
    table.refresh();
  }
  TableCursor& editorTable() override { return table; }
  QWidget* editorOwner() override { return &owner; }
  // Counted so tests can check whether the editor reported a change or finished; for example
  // finished stays 0 when OK is refused.
  void editorChangedTable() override { ++changes; }
  void editorFinished() override { ++finished; }

  // Reads from disk rather than from the cursor, so it shows what the editor actually stored;
  // value() throws if the file cannot be read.
  QList<ProgramItem> rows() const { return TableCursor::readRows(table.databaseName()).value(); }
  QStringList times() const {
    QStringList out;
    for (const ProgramItem& row : rows()) out.append(row.time + " " + row.title);
    return out;
  }
  // Only scratchPath is set; the tests read pending edits from this file with pendingEdits.
  EditorContext context() const {
    EditorContext c;
    c.scratchPath = folder.file("listtemp.mdb");
    return c;
  }

  TempProgramFolder folder;
  TableCursor table;
  QWidget owner;
  int changes = 0;
  int finished = 0;
};

// Finds a control by object name and reports a failure naming it when there is none.
template <typename T>
T* child(QWidget* window, const QString& name) {
  T* found = window->findChild<T*>(name);
  if (!found) QTest::qFail(qPrintable("no control " + name), __FILE__, __LINE__);
  return found;
}

QLineEdit* box(QWidget* w, const char* name) { return child<QLineEdit>(w, name); }
void click(QWidget* w, const char* name) { child<QAbstractButton>(w, name)->click(); }
void setTime(QWidget* w, const QString& h, const QString& m, const QString& s) {
  box(w, "TextHour")->setText(h);
  box(w, "TextMinute")->setText(m);
  box(w, "TextSecond")->setText(s);
}
// The three content kinds are the radio buttons OptNeiRong(0) to OptNeiRong(2).
QRadioButton* kindOption(QWidget* w, int kind) {
  return child<QRadioButton>(w, QStringLiteral("OptNeiRong(%1)").arg(kind));
}

/// The zone boxes by accessible name (the zone's name), checked or not.
QMap<QString, bool> zoneBoxes(QWidget* w) {
  QMap<QString, bool> boxes;
  for (QCheckBox* zone : w->findChildren<QCheckBox*>("ChkZone"))
    boxes.insert(zone->accessibleName(), zone->isChecked());
  return boxes;
}
QCheckBox* zoneBox(QWidget* w, const QString& name) {
  for (QCheckBox* zone : w->findChildren<QCheckBox*>("ChkZone"))
    if (zone->accessibleName() == name) return zone;
  QTest::qFail(qPrintable("no zone box " + name), __FILE__, __LINE__);
  return nullptr;
}

// Two items an hour apart, used wherever a test needs rows before and after a new time.
QList<ProgramItem> twoRows() {
  return {makeItem("08:00:00", 60, "eight"), makeItem("09:00:00", 60, "nine")};
}

}  // namespace

class TestForm2 : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void opensInItsOpeningState() {
    FakeHost host({});
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    QCOMPARE(form->windowTitle(), QString("Set the program"));
    // There is no close or maximize button, and close() is ignored; only CmdCancel hides the
    // window.
    QVERIFY(!(form->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    form->close();
    QVERIFY2(form->isVisible(), "the close box must do nothing");
    QCOMPARE(child<QLabel>(form, "Label13")->buddy(), box(form, "TextTitle"));
    QCOMPARE(child<QLabel>(form, "Label1")->buddy(), box(form, "TextHour"));
    QCOMPARE(child<QLabel>(form, "Label9")->buddy(), box(form, "Textf2"));
    QCOMPARE(child<QLabel>(form, "Label12")->buddy(), box(form, "TextDir"));
    QCOMPARE(child<QLabel>(form, "Label3")->text(), QString("Duration:"));
    QCOMPARE(child<QRadioButton>(form, "OptNeiRong(2)")->text(),
             QString("Rebroadcast the outside program(input from the Line In port of the "
                     "soundcard)"));
    QCOMPARE(child<QPushButton>(form, "CmdLL5")->text(), QString("Open"));
    // On opening no content kind is chosen, so the file, folder and order controls start disabled
    // while the common boxes and OK are enabled.
    for (const char* off : {"Label2", "Textf1", "CmdLL1", "Textf4", "CmdLL4", "Label12", "TextDir",
                            "CmdLL5", "Label14", "OptSX(0)", "OptSX(1)"})
      QVERIFY2(!child<QWidget>(form, off)->isEnabled(), off);
    for (const char* on : {"TextTitle", "TextHour", "TextLong", "Check1", "Check3", "OptNeiRong(0)",
                           "OptNeiRong(1)", "OptNeiRong(2)", "CmdOk"})
      QVERIFY2(child<QWidget>(form, on)->isEnabled(), on);
    for (const char* option : {"OptNeiRong(0)", "OptNeiRong(1)", "OptNeiRong(2)"})
      QVERIFY2(!child<QRadioButton>(form, option)->isChecked(), option);
    QVERIFY(child<QRadioButton>(form, "OptSX(0)")->isChecked());
    QCOMPARE(box(form, "TextLong")->text(), QString());
    QCOMPARE(child<QSpinBox>(form, "UpDownH")->maximum(), 23);
    QCOMPARE(child<QSpinBox>(form, "UpDownS")->maximum(), 59);
    click(form, "CmdCancel");
    QVERIFY(!form->isVisible());
  }

  // The proposal is the last row's start plus its duration plus one second, wrapped to the day:
  // 08:00:00 + 300 + 1 gives 08:05:01, and 23:59:30 + 40 + 1 gives 00:00:11. The boxes show
  // unpadded numbers, while the stored time is padded.
  void addProposesOneSecondAfterTheLastItem_data() {
    QTest::addColumn<QList<ProgramItem>>("table");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty table") << QList<ProgramItem>{} << QStringList{"0", "0", "0"}
                                 << "00:00:00";
    QTest::newRow("after 08:00:00 + 300")
        << QList<ProgramItem>{makeItem("07:00:00", 10), makeItem("08:00:00", 300)}
        << QStringList{"8", "5", "1"} << "08:05:01";
    QTest::newRow("wraps past midnight") << QList<ProgramItem>{makeItem("23:59:30", 40)}
                                         << QStringList{"0", "0", "11"} << "00:00:11";
  }
  void addProposesOneSecondAfterTheLastItem() {
    QFETCH(QList<ProgramItem>, table);
    QFETCH(QStringList, boxes);
    QFETCH(QString, stored);
    FakeHost host(table);
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    QCOMPARE((QStringList{box(form, "TextHour")->text(), box(form, "TextMinute")->text(),
                          box(form, "TextSecond")->text()}),
             boxes);
    // EditYN is false for an add, and composedItem gives the time OK would store.
    QVERIFY(!form->EditYN());
    QCOMPARE(form->composedItem().time, stored);
  }

  void editFillsTheBoxesAndTakesTheRowOut_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("h:mm:ss") << "8:05:00" << QStringList{"8", "05", "00"};
    QTest::newRow("hh:mm:ss") << "18:05:00" << QStringList{"18", "05", "00"};
  }
  void editFillsTheBoxesAndTakesTheRowOut() {
    QFETCH(QString, time);
    QFETCH(QStringList, boxes);
    ProgramItem row = makeItem(time, 125, "assembly");
    row.FileOrDir = "1";
    row.dir = "/music/march";
    row.file1 = "/music/a.wav";
    row.off = "1";
    row.WaitToEnd = "1";
    row.BFSX = "1";
    FakeHost host({makeItem("07:00:00", 1, "first"), row});
    // Row 1 is made current so the editor opens the second row rather than the first.
    host.table.moveTo(1);
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForEdit(host);
    QVERIFY(form && form->EditYN());
    QCOMPARE((QStringList{box(form, "TextHour")->text(), box(form, "TextMinute")->text(),
                          box(form, "TextSecond")->text()}),
             boxes);
    QCOMPARE(box(form, "TextTitle")->text(), QString("assembly"));
    QCOMPARE(box(form, "TextLong")->text(), QString("125"));
    // The item's kind is 1 (FileOrDir "1"), and TimeLongWJJ holds its 125 while TimeLongWJ stays
    // 0.
    QCOMPARE(form->TimeLongWJJ(), 125);
    QCOMPARE(form->TimeLongWJ(), 0);
    QVERIFY(child<QRadioButton>(form, "OptNeiRong(1)")->isChecked());
    QVERIFY(child<QRadioButton>(form, "OptSX(1)")->isChecked());
    QVERIFY(child<QCheckBox>(form, "Check1")->isChecked());
    QVERIFY(child<QCheckBox>(form, "Check3")->isChecked());
    QVERIFY(box(form, "TextDir")->isEnabled());
    QVERIFY(!box(form, "Textf1")->isEnabled());
    // Opening for edit has taken the row out of the table and recorded one pending edit in the
    // scratch file.
    QCOMPARE(host.times(), QStringList{"07:00:00 first"});
    QCOMPARE(pendingEdits(host.context().scratchPath).size(), 1);

    // Cancel puts the row back unchanged at its place.
    click(form, "CmdCancel");
    // After Cancel the table equals the original two rows in their order, and no pending edit
    // remains.
    QCOMPARE(host.rows(), (QList<ProgramItem>{makeItem("07:00:00", 1, "first"), row}));
    QVERIFY(pendingEdits(host.context().scratchPath).isEmpty());
    QCOMPARE(host.finished, 1);
  }

  void timeBoxesClampAndFollowTheirSpins_data() {
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("spin");
    QTest::newRow("minute 75") << "TextMinute"
                               << "75"
                               << "59" << 59;
    QTest::newRow("minute -3") << "TextMinute"
                               << "-3"
                               << "0" << 0;
    QTest::newRow("minute 7a stays") << "TextMinute"
                                     << "7a"
                                     << "7a" << 7;
    QTest::newRow("hour 24") << "TextHour"
                             << "24"
                             << "23" << 23;
    QTest::newRow("hour 23") << "TextHour"
                             << "23"
                             << "23" << 23;
    QTest::newRow("second 60") << "TextSecond"
                               << "60"
                               << "59" << 59;
    QTest::newRow("second ab") << "TextSecond"
                               << "ab"
                               << "ab" << 0;
  }
  void timeBoxesClampAndFollowTheirSpins() {
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, spin);
    FakeHost host({});
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    QLineEdit* edit = child<QLineEdit>(form, boxName);
    // Picks the spin box paired with the edited box: UpDownH, UpDownM or UpDownS.
    QSpinBox* upDown = child<QSpinBox>(form, QString("UpDown") + (boxName == "TextHour"     ? "H"
                                                                  : boxName == "TextMinute" ? "M"
                                                                                            : "S"));
    edit->clear();
    QTest::keyClicks(edit, typed);
    // Numbers over the range clamp to the maximum and negatives to 0; text that is not a number
    // stays as typed while the spin takes its leading digits, 7 for "7a" or 0 for "ab".
    QCOMPARE(edit->text(), shown);
    QCOMPARE(upDown->value(), spin);
    // Moving the spin writes its value back into the box; spin - 1, or 1 when spin is 0, makes
    // sure the value really changes.
    upDown->setValue(spin == 0 ? 1 : spin - 1);
    QCOMPARE(edit->text(), QString::number(spin == 0 ? 1 : spin - 1));
  }

  void okComposesTwoDigitsFromTheClampedValues_data() {
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("stored");
    // OK reads each box as a clamped number and writes two digits: an empty box gives 0, "007"
    // gives 7, "7a" gives 7, "ab" gives 0, and "7.5" rounds half to even, to 8.
    QTest::newRow("8 5 0") << QStringList{"8", "5", "0"} << "08:05:00";
    QTest::newRow("hour emptied") << QStringList{"", "5", "0"} << "00:05:00";
    QTest::newRow("007 7a ab") << QStringList{"007", "7a", "ab"} << "07:07:00";
    QTest::newRow("7.5 rounds to even") << QStringList{"7.5", "0", "0"} << "08:00:00";
  }
  void okComposesTwoDigitsFromTheClampedValues() {
    QFETCH(QStringList, boxes);
    QFETCH(QString, stored);
    FakeHost host({});
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    setTime(form, boxes[0], boxes[1], boxes[2]);
    box(form, "TextLong")->setText("5");
    click(form, "CmdOk");
    QVERIFY(!form->isVisible());
    QCOMPARE(host.rows().size(), 1);
    QCOMPARE(host.rows()[0].time, stored);
  }

  void contentKindSetsTheEnabledStates_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    QTest::newRow("files") << 0 << QStringList{"Label2", "Textf1", "CmdLL1", "Textf2", "Check3"}
                           << QStringList{"Textf3", "TextDir", "CmdLL5", "Label14", "OptSX(1)"};
    QTest::newRow("folder") << 1 << QStringList{"Label12",  "TextDir",  "CmdLL5", "Label14",
                                                "OptSX(0)", "OptSX(1)", "Check3"}
                            << QStringList{"Textf1", "Textf2", "CmdLL1"};
    QTest::newRow("relay") << 2 << QStringList{"Check1", "TextLong"}
                           << QStringList{"Textf1", "Textf2", "TextDir", "OptSX(0)", "Check3"};
  }
  void contentKindSetsTheEnabledStates() {
    QFETCH(int, kind);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    FakeHost host({});
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    // Check3 is checked first so the test can see the relay kind clear it.
    child<QCheckBox>(form, "Check3")->setChecked(true);
    click(form, "OptNeiRong(0)");
    box(form, "Textf1")->setText("/music/a.wav");  // the cascade opens row 2
    child<QRadioButton>(form, QStringLiteral("OptNeiRong(%1)").arg(kind))->click();
    for (const QString& name : enabled)
      QVERIFY2(child<QWidget>(form, name)->isEnabled(), qPrintable(name));
    for (const QString& name : disabled)
      QVERIFY2(!child<QWidget>(form, name)->isEnabled(), qPrintable(name));
    // Choosing kind 2 unchecks Check3, while the other kinds leave it checked.
    QCOMPARE(child<QCheckBox>(form, "Check3")->isChecked(), kind != 2);
  }

  void fileBoxCascadeOnlyOpens() {
    FakeHost host({});
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    click(form, "OptNeiRong(0)");
    QVERIFY(!box(form, "Textf2")->isEnabled());
    // Typing into Textf1 opens row 2, and clearing Textf1 afterwards does not close it.
    QTest::keyClicks(box(form, "Textf1"), "a");
    QVERIFY(box(form, "Textf2")->isEnabled());
    QVERIFY(child<QPushButton>(form, "CmdLL2")->isEnabled());
    QVERIFY(!box(form, "Textf3")->isEnabled());
    box(form, "Textf1")->clear();
    QVERIFY(box(form, "Textf2")->isEnabled());
    box(form, "Textf3")->setText("c");  // tested on its own, though row 3 is closed
    QVERIFY(box(form, "Textf4")->isEnabled());
  }

  void durationIsRememberedPerContentKind() {
    FakeHost host({});
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    QLineEdit* duration = box(form, "TextLong");
    // Typed before any kind: the first kind chosen keeps it.
    duration->setText("99");
    click(form, "OptNeiRong(0)");
    QCOMPARE(duration->text(), QString("99"));
    // A kind with nothing of its own keeps what the box shows.
    click(form, "OptNeiRong(1)");
    QCOMPARE(duration->text(), QString("99"));
    // Leaving kind 1 saves the box's leading number, 600 from "600x", and kind 0 brings back its
    // own 99.
    duration->setText("600x");
    click(form, "OptNeiRong(0)");
    QCOMPARE(duration->text(), QString("99"));
    duration->setText("30");
    click(form, "OptNeiRong(1)");
    // Each kind keeps its own duration: 30 for kind 0 and 600 for kind 1, with 0 for kind 2, which
    // was never given one.
    QCOMPARE(duration->text(), QString("600"));
    QCOMPARE(form->TimeLongWJ(), 30);
    QCOMPARE(form->TimeLongWJJ(), 600);
    QCOMPARE(form->TimeLongZB(), 0);
    // An emptied box gives the next kind nothing to keep.
    duration->clear();
    click(form, "OptNeiRong(2)");
    QCOMPARE(duration->text(), QString("0"));
  }

  // Filled from top to bottom, as a user reads the window.
  void durationTypedBeforeTheKindIsStored_data() {
    QTest::addColumn<NoMouse>("way");
    // NoMouse(-1) is none of the named ways and selects a plain click.
    QTest::newRow("mouse") << NoMouse(-1);
    QTest::newRow("space") << NoMouse::Space;
    QTest::newRow("screen reader") << NoMouse::ScreenReader;
  }
  void durationTypedBeforeTheKindIsStored() {
    QFETCH(NoMouse, way);
    FakeHost host({});
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    QTest::keyClicks(box(form, "TextTitle"), "assembly");
    setTime(form, "8", "0", "0");
    QTest::keyClicks(box(form, "TextLong"), "45");
    if (way == NoMouse(-1))
      click(form, "OptNeiRong(0)");
    else
      belvane::test::chooseWithoutMouse(kindOption(form, 0), way);
    QCOMPARE(box(form, "TextLong")->text(), QString("45"));
    box(form, "Textf1")->setText("/music/bell.wav");
    // The No answer makes OK fail if any question comes up, which proves the 45 typed before the
    // kind is a real duration; NoButton afterwards clears the preset answer.
    MessageBox::setNextAnswer(QMessageBox::No);  // would refuse if asked
    click(form, "CmdOk");
    MessageBox::setNextAnswer(QMessageBox::NoButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(host.rows().size(), 1);
    QCOMPARE(host.rows()[0].long_, QString("45"));
    QCOMPARE(host.rows()[0].FileOrDir, QString("0"));
  }

  void okOnAnItemOfNoDurationAsks_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("yes");
    QTest::newRow("empty, no") << "" << false;
    QTest::newRow("0, yes") << "0" << true;
    // "-5" counts as no duration as well, and the question names 0 seconds.
    QTest::newRow("-5, no") << "-5" << false;
  }
  void okOnAnItemOfNoDurationAsks() {
    QFETCH(QString, duration);
    QFETCH(bool, yes);
    FakeHost host(twoRows());
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    setTime(form, "8", "30", "0");
    box(form, "TextTitle")->setText("silent");
    click(form, "OptNeiRong(2)");
    box(form, "TextLong")->setText(duration);
    MessageBox::setNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
    click(form, "CmdOk");
    QVERIFY(MessageBox::lastText().contains("0 seconds"));
    QCOMPARE(form->isVisible(), !yes);
    // With Yes the 08:30 item is placed between eight and nine; with No nothing is written, the
    // window stays open and finished stays 0.
    QCOMPARE(host.times(), yes ? (QStringList{"08:00:00 eight", "08:30:00 silent", "09:00:00 nine"})
                               : (QStringList{"08:00:00 eight", "09:00:00 nine"}));
    if (!yes) {
      QCOMPARE(host.finished, 0);
      box(form, "TextLong")->setText("5");  // and then OK asks nothing more
      MessageBox::setNextAnswer(QMessageBox::No);
      click(form, "CmdOk");
      MessageBox::setNextAnswer(QMessageBox::NoButton);
      QVERIFY(!form->isVisible());
      QCOMPARE(host.rows()[1].long_, QString("5"));
    }
  }

  // A kind chosen with the keys or a screen reader opens its rows and is
  // the kind stored, as a click would.
  void kindChosenWithoutTheMouseIsStored_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<NoMouse>("way");
    QTest::addColumn<int>("neighbour");
    for (int kind : {0, 1, 2}) {
      QTest::addRow("kind %d, space", kind) << kind << NoMouse::Space << -1;
      QTest::addRow("kind %d, screen reader", kind) << kind << NoMouse::ScreenReader << -1;
      // The arrow key moves the choice from a neighbouring option, so the focus starts on kind 1
      // for kind 0 and on kind - 1 otherwise.
      QTest::addRow("kind %d, arrow", kind) << kind << NoMouse::Arrow << (kind == 0 ? 1 : kind - 1);
    }
  }
  void kindChosenWithoutTheMouseIsStored() {
    QFETCH(int, kind);
    QFETCH(NoMouse, way);
    QFETCH(int, neighbour);
    FakeHost host({});
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    box(form, "TextLong")->setText("20");
    belvane::test::chooseWithoutMouse(kindOption(form, kind), way,
                                      neighbour < 0 ? nullptr : kindOption(form, neighbour));
    QCOMPARE(box(form, "Textf1")->isEnabled(), kind == 0);
    QCOMPARE(child<QPushButton>(form, "CmdLL1")->isEnabled(), kind == 0);
    QCOMPARE(box(form, "TextDir")->isEnabled(), kind == 1);
    QCOMPARE(child<QCheckBox>(form, "Check3")->isEnabled(), kind != 2);
    box(form, "Textf1")->setText("/music/a.wav");
    box(form, "TextDir")->setText("/music");
    // Only kind 1 also sets OptSX(1), so BFSX is stored as "1" only for that kind.
    if (kind == 1)
      belvane::test::chooseWithoutMouse(child<QRadioButton>(form, "OptSX(1)"),
                                        NoMouse::ScreenReader);
    click(form, "CmdOk");
    QVERIFY(!form->isVisible());
    const ProgramItem stored = host.rows().value(0);
    QCOMPARE(stored.FileOrDir, QString::number(kind));
    QCOMPARE(stored.long_, QString("20"));
    QCOMPARE(stored.BFSX, QString(kind == 1 ? "1" : "0"));
  }

  void screenReadersSeeAWindowWithNamedControls() {
    FakeHost host({});
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QString("Set the program"));
    // Accessible names match the label texts, and the spin boxes are named after their units.
    const QList<std::pair<const char*, QString>> named = {
        {"UpDownH", "hours"},     {"UpDownM", "minutes"},    {"UpDownS", "seconds"},
        {"TextTitle", "Title:"},  {"TextLong", "Duration:"}, {"Textf3", "File3:"},
        {"TextDir", "Directory:"}};
    for (const auto& [name, expected] : named) {
      QAccessibleInterface* control =
          QAccessible::queryAccessibleInterface(child<QWidget>(form, name));
      QCOMPARE(control->text(QAccessible::Name), expected);
    }
  }

  void okWritesTheItemInOrder() {
    FakeHost host(twoRows());
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForAdd(host);
    setTime(form, "8", "30", "0");
    box(form, "TextTitle")->setText("break");
    click(form, "OptNeiRong(1)");
    box(form, "TextDir")->setText("/music");
    box(form, "TextLong")->setText("90");
    click(form, "OptSX(1)");
    click(form, "CmdOk");
    // OK inserts the item by time rather than at the end, and reports both a change and finishing
    // to the host.
    QCOMPARE(host.times(), (QStringList{"08:00:00 eight", "08:30:00 break", "09:00:00 nine"}));
    const ProgramItem saved = host.rows()[1];
    QCOMPARE(saved.long_, QString("90"));
    QCOMPARE(saved.FileOrDir, QString("1"));
    QCOMPARE(saved.BFSX, QString("1"));
    QCOMPARE(saved.dir, QString("/music"));
    QVERIFY(!form->isVisible());
    QVERIFY(host.changes > 0);
    QCOMPARE(host.finished, 1);
  }

  void clashQuestion_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes replaces") << true;
    QTest::newRow("no keeps everything") << false;
  }
  void clashQuestion() {
    QFETCH(bool, yes);
    FakeHost host(twoRows());
    // Row 0, eight at 08:00, is edited to 09:00 and clashes with nine.
    host.table.moveTo(0);
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForEdit(host);
    QVERIFY(form);
    setTime(form, "9", "0", "0");
    MessageBox::setNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
    click(form, "CmdOk");
    QVERIFY(MessageBox::lastText().startsWith("The start time of the new program is the same"));
    QCOMPARE(form->isVisible(), !yes);
    // Yes replaces nine with the edited item, leaving one row; No writes nothing and keeps the
    // pending edit, so Cancel can restore both rows.
    QCOMPARE(host.times(), yes ? QStringList{"09:00:00 eight"} : QStringList{"09:00:00 nine"});
    QCOMPARE(pendingEdits(host.context().scratchPath).size(), yes ? 0 : 1);
    QCOMPARE(host.finished, 1);  // the scheduler check runs either way
    if (!yes) {
      click(form, "CmdCancel");
      QCOMPARE(host.rows(), twoRows());
    }
  }

  void editedItemKeepingItsTimeAsksNothing() {
    FakeHost host(twoRows());
    host.table.moveTo(1);
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForEdit(host);
    box(form, "TextTitle")->setText("nine o'clock");
    // Keeping its own time is no clash, since the edited row is out of the table while it is open;
    // the No preset makes OK fail if a question were asked.
    MessageBox::setNextAnswer(QMessageBox::No);  // would refuse if asked
    click(form, "CmdOk");
    QCOMPARE(host.times(), (QStringList{"08:00:00 eight", "09:00:00 nine o'clock"}));
    MessageBox::setNextAnswer(QMessageBox::NoButton);
  }

  void secondOpeningOnlyBringsTheEditorForward() {
    FakeHost host(twoRows());
    host.table.moveTo(0);
    ItemEditor editor(host.context());
    Form2* first = editor.OpenItemForEdit(host);
    // A second opening, for edit or add, returns the same window and takes no further row out.
    host.table.moveTo(0);  // now the 09:00:00 row
    QCOMPARE(editor.OpenItemForEdit(host), first);
    QCOMPARE(editor.OpenItemForAdd(host), first);
    QCOMPARE(host.times(), QStringList{"09:00:00 nine"});
    QCOMPARE(first->openedItem(), twoRows()[0]);
    click(first, "CmdCancel");
    QCOMPARE(host.rows(), twoRows());
  }

  void writesIntoTheTableTheRowCameFrom() {
    FakeHost host(twoRows(), "listjm2.mdb");
    host.folder.writeTable("listjm3.mdb", {});
    host.table.moveTo(1);
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForEdit(host);
    // OK must still write into listjm2.mdb, where the row came from, and leave the host's new
    // table empty.
    host.table.setDatabaseName(host.folder.file("listjm3.mdb"));  // the day changed meanwhile
    host.table.refresh();
    setTime(form, "10", "0", "0");
    click(form, "CmdOk");
    QCOMPARE(TableCursor::readRows(host.folder.file("listjm2.mdb"))->size(), 2);
    QCOMPARE(TableCursor::readRows(host.folder.file("listjm3.mdb"))->size(), 0);
  }

  void goneTableKeepsTheItemOpen() {
    FakeHost host(twoRows());
    host.table.moveTo(1);
    ItemEditor editor(host.context());
    Form2* form = editor.OpenItemForEdit(host);
    // With the table file gone, OK and Cancel each show a message naming it and leave the window
    // open; the pending edit is kept and no table file is made again.
    QVERIFY(QFile::remove(host.table.databaseName()));
    MessageBox::setNextAnswer(QMessageBox::Ok);
    click(form, "CmdOk");
    QVERIFY(MessageBox::lastText().contains("listjm1.mdb"));
    QVERIFY(form->isVisible());
    MessageBox::setNextAnswer(QMessageBox::Ok);
    click(form, "CmdCancel");
    QVERIFY(form->isVisible());
    QCOMPARE(pendingEdits(host.context().scratchPath).size(), 1);
    QVERIFY(!QFile::exists(host.table.databaseName()));
  }

  void itemOutForEditingSurvivesTheProgramDying() {
    FakeHost host(twoRows());
    host.table.moveTo(0);
    {
      ItemEditor editor(host.context());
      Form2* form = editor.OpenItemForEdit(host);
      box(form, "TextTitle")->setText("half edited");
      // The row stays out of the table and stays recorded in the scratch file, so
      // recoverPendingEdit can put it back.
      delete form;  // gone without OK or Cancel, as when the process ends
    }
    QCOMPARE(host.times(), QStringList{"09:00:00 nine"});
    const RecoveryReport report = recoverPendingEdit(host.folder.path());
    QCOMPARE(report.restored, 1);
    QCOMPARE(host.rows(), twoRows());
  }

  // The chooser shows the folder's zones; the item's zones go into the table
  // file and come back checked. A zone the settings no longer know stays
  // with the item, checked and marked, until it is unchecked.
  void zoneChooserStoresTheItemsZones() {
    ProgramItem nine = twoRows()[1];
    // "yard" in lower case matches the Yard zone, and "Gone" is not in the settings, so it is
    // shown checked with a note.
    nine.zones = "yard;Gone";
    FakeHost host({twoRows()[0], nine});
    ZoneSettings zones;
    zones.zones = {{"Hall", "", ""}, {"Yard", "north", "/run/snapserver/north"}};
    QString error;
    QVERIFY2(storeZoneSettings(host.folder.path(), zones, &error), qPrintable(error));
    ItemEditor editor(host.context());

    host.table.moveTo(1);
    Form2* form = editor.OpenItemForEdit(host);
    QVERIFY(child<QWidget>(form, "FrameZones")->isVisibleTo(form));
    QCOMPARE(zoneBoxes(form),
             (QMap<QString, bool>{{"Hall", false}, {"Yard", true}, {"Gone", true}}));
    QCOMPARE(zoneBox(form, "Hall")->text(), QString("Hall"));
    QCOMPARE(zoneBox(form, "Gone")->text(), QString("Gone (no longer among the zones)"));
    zoneBox(form, "Hall")->click();
    zoneBox(form, "Yard")->click();
    click(form, "CmdOk");
    // Hall is now checked and Yard unchecked; the stored list uses the settings' spelling and
    // keeps the unknown zone, giving "Hall;Gone".
    QCOMPARE(host.rows()[1].zones, QString("Hall;Gone"));

    QVERIFY(host.table.refresh());
    host.table.moveTo(1);
    form = editor.OpenItemForEdit(host);
    QCOMPARE(zoneBoxes(form),
             (QMap<QString, bool>{{"Hall", true}, {"Yard", false}, {"Gone", true}}));
    zoneBox(form, "Gone")->click();
    zoneBox(form, "Hall")->click();  // none checked: everywhere
    click(form, "CmdOk");
    QCOMPARE(host.rows()[1].zones, QString());

    form = editor.OpenItemForAdd(host);
    // A new item starts with no zone checked and is offered only the zones in the settings.
    QCOMPARE(zoneBoxes(form), (QMap<QString, bool>{{"Hall", false}, {"Yard", false}}));
    setTime(form, "10", "0", "0");
    box(form, "TextLong")->setText("5");
    zoneBox(form, "Yard")->click();
    click(form, "CmdOk");
    QCOMPARE(host.rows().last().zones, QString("Yard"));
  }

  // Without zones in the folder there is nothing to choose, and an item's
  // zones (from a folder that had them) stay as they are.
  void withoutZonesTheItemsZonesPassThrough() {
    ProgramItem nine = twoRows()[1];
    nine.zones = "Hall";
    FakeHost host({twoRows()[0], nine});
    ItemEditor editor(host.context());
    host.table.moveTo(1);
    Form2* form = editor.OpenItemForEdit(host);
    // No zone settings were stored, so no FrameZones exists and the item's "Hall" passes through
    // untouched.
    QVERIFY(!form->findChild<QWidget*>("FrameZones"));
    QVERIFY(zoneBoxes(form).isEmpty());
    box(form, "TextTitle")->setText("renamed");
    click(form, "CmdOk");
    QCOMPARE(host.rows()[1].title, QString("renamed"));
    QCOMPARE(host.rows()[1].zones, QString("Hall"));
  }

  // The main window as host: Add, Edit and the scheduler check.
  void mainWindowPicksUpANewNextItem() {
    TempProgramFolder folder;
    TempProgramFolder sysDir;
    layOutProgramFolder(folder.path());
    folder.writeTable("list.mdb", {});
    // The clock starts one second before 08:00, so every item added at 08:30 or later is still
    // ahead and can become the planned one.
    FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(7, 59, 59)));
    FakePlayer player;
    FakeMixer mixer;
    EditorContext context;
    context.scratchPath = folder.file("listtemp.mdb");
    ItemEditor editor(context);
    MainWindowServices services;
    services.clock = &clock;
    services.player = &player;
    services.mixer = &mixer;
    services.programFolder = folder.path();
    services.sysDir = sysDir.path();
    // Timers are off, so the scheduler changes only through the actions the test triggers.
    services.runTimers = false;
    // Add and Edit reach the editor through this callback, so they open the same ItemEditor whose
    // window the test drives.
    services.openItemEditor = [&](EditorHost& host, bool forEdit) {
      forEdit ? editor.OpenItemForEdit(host) : editor.OpenItemForAdd(host);
    };
    form1 window(services);
    window.startUp();
    QAction* add = window.findChild<QAction*>("Add");
    QAction* edit = window.findChild<QAction*>("Edit");
    QAction* del = window.findChild<QAction*>("Del");
    // onActivated updates the actions, which leaves Edit and Del disabled while the table is
    // empty.
    window.onActivated();  // an empty table leaves nothing to edit or delete
    QVERIFY(!edit->isEnabled() && !del->isEnabled());

    add->trigger();
    Form2* form = editor.window();
    QVERIFY(form);
    setTime(form, "9", "0", "0");
    box(form, "TextTitle")->setText("later");
    box(form, "TextLong")->setText("5");
    click(form, "CmdOk");
    QCOMPARE(window.scheduler().planned().title, QString("later"));
    QVERIFY(edit->isEnabled() && del->isEnabled());

    // An item that now comes before the planned one becomes the next one.
    add->trigger();
    form = editor.window();
    setTime(form, "8", "30", "0");
    box(form, "TextTitle")->setText("sooner");
    box(form, "TextLong")->setText("5");
    click(form, "CmdOk");
    QCOMPARE(window.scheduler().planned().title, QString("sooner"));

    // Editing the planned item takes it out; moving it later re-plans.
    auto* grid = window.findChild<QTableView*>("DBGrid1");
    grid->selectRow(0);
    edit->trigger();
    form = editor.window();
    QVERIFY(form && form->EditYN());
    // While sooner is out for editing, the main window's table holds only later.
    QCOMPARE(window.table().RecordCount(), 1);
    setTime(form, "10", "0", "0");
    click(form, "CmdOk");
    // Moving sooner to 10:00 makes later, at 09:00, the next item again.
    QCOMPARE(window.scheduler().planned().title, QString("later"));
    QCOMPARE(grid->model()->rowCount(), 2);

    // Cancel after edit puts the row back where it was.
    grid->selectRow(1);
    edit->trigger();
    QCOMPARE(grid->model()->rowCount(), 1);
    click(editor.window(), "CmdCancel");
    QCOMPARE(grid->model()->rowCount(), 2);
    // In the file sooner, now at 10:00, is the second row, after later at 09:00.
    QCOMPARE(TableCursor::readRows(folder.file("list.mdb"))->at(1).title, QString("sooner"));
  }
};

QTEST_MAIN(TestForm2)
#include "test_form2.moc"
