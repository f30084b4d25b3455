/*
 * Checks ArrangementTables, the logic behind the arrangement window, against a logging
 * BroadcastTable that plays the main window's table. A data-driven case runs save, a save of the
 * opened default table, and delete on a day chosen by date or by weekday. It compares the exact
 * calls made on the main window, each tagged with the titles the changed file held at that moment,
 * so the order of each call against the file change is checked too. A second case writes
 * unparseable bytes over the default table, the working copy and a day's table in turn, and checks
 * that each is refused with a message while the other files keep their rows.
 */
#include <QFile>
#include <QTest>

#include "arrangement/arrangement_tables.h"
#include "core/program_folder.h"
#include "support/temp_program_folder.h"

using namespace belvane;

namespace {

// Every ArrangementTables here is told that today is this Monday, so weekday numbers and file
// names are worked out from it.
const QDate kMonday(2026, 12, 14);

/// The main window's table as a log: each call notes the titles that the
/// file under watch holds at that moment.
class RecordingTable final : public BroadcastTable {
 public:
  // Starts bound to a file name inside the folder. Only a reference to the folder is kept, so the
  // folder must outlive this object.
  RecordingTable(const TempProgramFolder& folder, QString bound)
      : m_folder(folder), m_bound(std::move(bound)) {}
  // The file whose titles each logged call records; the test sets it after construction.
  QString watched;

  // Reports the bound name as a full path inside the folder.
  QString boundPath() const override { return m_folder.file(m_bound); }
  void letGo() override { note("letGo"); }
  void selectDayTable() override { note("selectDayTable"); }
  void bind(const QString& path) override {
    // Keeps only the file name, so logged binds read like "bind list.mdb".
    m_bound = QFileInfo(path).fileName();
    note("bind " + m_bound);
  }
  void restartSchedule() override { note("restart"); }
  // Logged without titles, as the shown text alone.
  void showTableName(const QString& text) override { calls.append("show " + text); }

  QStringList calls;

 private:
  void note(const QString& call) {
    QStringList titles;
    if (const auto rows = TableCursor::readRows(m_folder.file(watched))) {
      for (const ProgramItem& row : *rows) titles.append(row.title);
    } else {
      titles.append("<none>");
    }
    calls.append(call + " [" + titles.join('/') + "]");
  }
  const TempProgramFolder& m_folder;
  QString m_bound;
};

// A file that cannot be read yields an empty list, so an unwritten templet compares equal to an
// empty QStringList.
QStringList titlesIn(const QString& path) {
  QStringList titles;
  for (const ProgramItem& row : TableCursor::readRows(path).value_or(QList<ProgramItem>{}))
    titles.append(row.title);
  return titles;
}

}  // namespace

class TestArrangementTables : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Each row names the cycle, the command, the days after Monday to choose, the main window's
  // bound file, the file the command writes or removes, and the expected log. Rows whose command
  // touches a file other than the bound one expect no calls at all.
  void theMainWindowLetsGoBeforeItsFileChangesAndReplansAfter_data() {
    QTest::addColumn<bool>("weekly");
    QTest::addColumn<QString>("command");  // save, default, delete
    QTest::addColumn<int>("daysAhead");
    QTest::addColumn<QString>("bound");    // the main window's table
    QTest::addColumn<QString>("watched");  // the file the command changes
    QTest::addColumn<QStringList>("calls");
    const QString today = "listjm2026-12-14.mdb";
    QTest::newRow("save today's date")
        << false << "save" << 0 << today << today
        << QStringList{"letGo [Old]", "selectDayTable [New]", "restart [New]"};
    QTest::newRow("save another date")
        << false << "save" << 1 << today << "listjm2026-12-15.mdb" << QStringList{};
    // Weekday 2 is Monday, so listjm2.mdb is today's file in the weekday cycle.
    QTest::newRow("save today's weekday")
        << true << "save" << 0 << "listjm2.mdb"
        << "listjm2.mdb" << QStringList{"letGo [Old]", "selectDayTable [New]", "restart [New]"};
    // Monday plus five days is Saturday, weekday 7, which is not today.
    QTest::newRow("save another weekday") << true << "save" << 5 << "listjm2.mdb"
                                          << "listjm7.mdb" << QStringList{};
    // In the default rows the default table is opened before saving, and the main window is bound
    // to list.mdb again instead of choosing a day table.
    QTest::newRow("save the default table in use")
        << false << "default" << 0 << "list.mdb"
        << "list.mdb" << QStringList{"letGo [Old]", "bind list.mdb [New]", "restart [New]"};
    QTest::newRow("save the default table while a date's is in use")
        << false << "default" << 0 << today << "list.mdb" << QStringList{};
    QTest::newRow("delete today's date")
        << false << "delete" << 0 << today << today
        << QStringList{"letGo [Old]", "bind list.mdb [<none>]", "restart [<none>]",
                       "show The program table using:the default program table"};
    QTest::newRow("delete today's weekday")
        << true << "delete" << 0 << "listjm2.mdb"
        << "listjm2.mdb"
        << QStringList{"letGo [Old]", "bind list.mdb [<none>]", "restart [<none>]",
                       "show The program table using:the default program table"};
    QTest::newRow("delete another date")
        << false << "delete" << 3 << today << "listjm2026-12-17.mdb" << QStringList{};
  }
  void theMainWindowLetsGoBeforeItsFileChangesAndReplansAfter() {
    QFETCH(bool, weekly);
    QFETCH(QString, command);
    QFETCH(int, daysAhead);
    QFETCH(QString, bound);
    QFETCH(QString, watched);
    QFETCH(QStringList, calls);
    TempProgramFolder folder;
    layOutProgramFolder(folder.path());
    // The watched file starts with Old; the later check for Old in the working copy shows that
    // lookUp or openDefaultTable copied it there.
    folder.writeTable(watched, {makeItem("09:00:00", 5, "Old")});
    RecordingTable main(folder, bound);
    main.watched = watched;
    ArrangementTables tables(
        folder.path(),
        weekly ? ArrangementTables::Cycle::ByWeekday : ArrangementTables::Cycle::ByDate, main,
        [] { return kMonday; });
    const QDate chosen = kMonday.addDays(daysAhead);
    if (weekly) {
      tables.chooseWeekday(weekdayNumber(chosen), GetWeekdayName(chosen));
    } else {
      tables.chooseDate(chosen);
    }
    tables.lookUp();
    if (command == "default") QCOMPARE(tables.openDefaultTable(), QString());
    QCOMPARE(titlesIn(tables.workingPath()), QStringList{"Old"});
    // New is written into the working copy listjm.mdb, as if edited in the window; a save must
    // copy it over the watched file.
    folder.writeTable("listjm.mdb", {makeItem("09:00:00", 5, "New")});
    // An empty string means the command succeeded.
    QCOMPARE(command == "delete" ? tables.deleteTable() : tables.save(), QString());
    // A letGo tagged Old shows the main window let go before the file was overwritten, and calls
    // tagged New show they came after it.
    QCOMPARE(main.calls, calls);
    if (command == "delete") {
      QVERIFY(!QFile::exists(folder.file(watched)));
      QCOMPARE(tables.state(), ArrangementTables::State::NoTable);
    } else {
      QCOMPARE(titlesIn(folder.file(watched)), QStringList{"New"});
    }
  }

  void unreadableTablesAreNeverPassedOffAsAnother() {
    TempProgramFolder folder;
    layOutProgramFolder(folder.path());
    folder.writeTable("listjm2026-12-14.mdb", {makeItem("09:00:00", 5, "Today")});
    RecordingTable main(folder, "listjm2026-12-14.mdb");
    main.watched = "listjm2026-12-14.mdb";
    ArrangementTables tables(folder.path(), ArrangementTables::Cycle::ByDate, main,
                             [] { return kMonday; });
    tables.chooseDate(kMonday);
    tables.lookUp();
    // Bytes that no table reader accepts, written over one file at a time.
    const QByteArray garbage("not a database, not at all");

    // An unreadable default table leaves the window on the day's table.
    folder.writeRaw("list.mdb", garbage);
    QVERIFY(tables.openDefaultTable().startsWith("The default program table cannot be opened:"));
    QCOMPARE(tables.state(), ArrangementTables::State::DayTable);
    // The key stays on the chosen day's date.
    QCOMPARE(tables.tableKey(), QString("2026-12-14"));
    QCOMPARE(titlesIn(tables.workingPath()), QStringList{"Today"});

    // A broken working copy is not saved; the main window gets its table
    // back and plans nothing new.
    folder.writeRaw("listjm.mdb", garbage);
    QVERIFY(tables.save().startsWith("The program table has not been saved:"));
    QCOMPARE(titlesIn(folder.file("listjm2026-12-14.mdb")), QStringList{"Today"});
    // The main window is let go and then bound again to the unchanged table with no restart, so
    // nothing is planned anew.
    QCOMPARE(main.calls, (QStringList{"letGo [Today]", "bind listjm2026-12-14.mdb [Today]"}));
    QVERIFY(tables.saveAsTemplet().startsWith("The template has not been saved:"));
    // An empty list shows that no item reached the templet file.
    QCOMPARE(titlesIn(folder.file("listjmmod.mdb")), QStringList{});

    // A day's table that cannot be read is not shown: New may replace it.
    folder.writeRaw("listjm2026-12-15.mdb", garbage);
    tables.chooseDate(kMonday.addDays(1));
    tables.lookUp();
    QCOMPARE(tables.state(), ArrangementTables::State::NoTable);
    QCOMPARE(tables.notice(), QString("15 Dec 2026's program table cannot be read"));
    // In the NoTable state New is offered and Save is not, until a table exists.
    QVERIFY(tables.buttons().newTable && !tables.buttons().save);
    // A readable templet lets New fill the working copy, and Save then replaces the unreadable day
    // file.
    folder.writeTable("listjmmod.mdb", {makeItem("08:00:00", 5, "Bell")});
    QCOMPARE(tables.newFromTemplate(), QString());
    QCOMPARE(tables.save(), QString());
    QCOMPARE(titlesIn(folder.file("listjm2026-12-15.mdb")), QStringList{"Bell"});
  }
};

QTEST_MAIN(TestArrangementTables)
#include "test_arrangement_tables.moc"
