/*
 * Tests SaveItemSorted, which rewrites a program table with one new item merged in by time, going
 * through a scratch file, and also tests the functions that hold, list and restore items taken out
 * for editing. Each test builds a TempProgramFolder, writes tables into it, calls the function
 * under test and reads the rows back through the read helper. The tests cover where the item
 * lands, replacing a row at an equal time (with or without a confirmation callback), how typed
 * fields are normalised, failures that leave the table whole, kills in the middle of a rewrite,
 * held slots, the exact CREATE statements, and keeping the zones column in files made before and
 * after it existed.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>

#include "core/sqlite_handle.h"
#include "core/table_storage.h"
#include "editing/pending_edit.h"
#include "editing/sorted_rewrite.h"
#include "support/temp_program_folder.h"

using namespace belvane;

namespace {

// Reduces rows to "time title" strings, so a failed QCOMPARE prints the order readably; the other
// fields are not compared here.
QStringList timesAndTitles(const QList<ProgramItem>& rows) {
  QStringList out;
  for (const ProgramItem& row : rows) out.append(row.time + QLatin1Char(' ') + row.title);
  return out;
}

// qFail marks the test failed but does not leave the caller, so an empty list is returned and the
// caller's next comparison fails as well instead of reading an empty optional.
QList<ProgramItem> read(const QString& path) {
  const std::optional<QList<ProgramItem>> rows = TableCursor::readRows(path);
  if (!rows) QTest::qFail(qPrintable("cannot read " + path), __FILE__, __LINE__);
  return rows.value_or(QList<ProgramItem>{});
}

/// The statement that made `table` in the file at `path`, as SQLite keeps it.
QString schema(const QString& path, const QString& table) {
  sql::Database db = sql::open(path, false, nullptr);
  sql::Statement select =
      db ? sql::prepare(db.get(), "SELECT sql FROM sqlite_master WHERE name = ?1", nullptr)
         : nullptr;
  if (!select || !sql::bindText(select.get(), 1, table) || sqlite3_step(select.get()) != SQLITE_ROW)
    return "<none>";
  return sql::columnText(select.get(), 0);
}

// Takes the item by value and returns the changed copy, so a zoned item can be built inside an
// expression.
ProgramItem zoned(ProgramItem item, const QString& zones) {
  item.zones = zones;
  return item;
}

/// A scratch file as versions before zones left it, with an item held.
void writeScratchWithoutZones(const TempProgramFolder& folder) {
  // Builds the older layout: an empty ttry without zones, and a pending_edit table with path plus
  // the twelve item columns but no zones.
  folder.writeTableWithoutZones("listtemp.mdb", {});
  sql::Database db = sql::open(folder.file("listtemp.mdb"), false, nullptr);
  QVERIFY(db);
  QVERIFY(sql::exec(db.get(),
                    "CREATE TABLE pending_edit (slot INTEGER PRIMARY KEY AUTOINCREMENT, [path] "
                    "TEXT, [time] TEXT, [title] TEXT, [long] TEXT, [off] TEXT, [file1] TEXT, "
                    "[file2] TEXT, [file3] TEXT, [file4] TEXT, [dir] TEXT, [FileOrDir] TEXT, "
                    "[WaitToEnd] TEXT, [BFSX] TEXT)",
                    nullptr));
}

// Two items an hour apart; each call returns an equal list, so tests compare tables against a
// fresh call.
QList<ProgramItem> twoRows() {
  return {makeItem("08:00:00", 60, "eight"), makeItem("09:00:00", 60, "nine")};
}

}  // namespace

class TestSortedRewrite : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Each row gives the starting table, the new item's time and the expected "time title" order.
  // "times compared, not texts" shows that "8:00:00" counts as the same time as "08:00:00": the
  // new item replaces eight and keeps its own text, while nine keeps "9:00:00". In "one second
  // apart", 08:00:01 lands between 08:00:00 and 08:00:02 even though each row lasts one second.
  void itemGoesToItsPlace_data() {
    QTest::addColumn<QList<ProgramItem>>("table");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty table") << QList<ProgramItem>{} << "08:00:00"
                                 << QStringList{"08:00:00 new"};
    QTest::newRow("first") << twoRows() << "07:00:00"
                           << QStringList{"07:00:00 new", "08:00:00 eight", "09:00:00 nine"};
    QTest::newRow("middle") << twoRows() << "08:30:00"
                            << QStringList{"08:00:00 eight", "08:30:00 new", "09:00:00 nine"};
    QTest::newRow("last") << twoRows() << "10:00:00"
                          << QStringList{"08:00:00 eight", "09:00:00 nine", "10:00:00 new"};
    QTest::newRow("replaces the last")
        << twoRows() << "09:00:00" << QStringList{"08:00:00 eight", "09:00:00 new"};
    QTest::newRow("replaces the first")
        << twoRows() << "08:00:00" << QStringList{"08:00:00 new", "09:00:00 nine"};
    QTest::newRow("times compared, not texts")
        << QList<ProgramItem>{makeItem("8:00:00", 60, "eight"), makeItem("9:00:00", 60, "nine")}
        << "08:00:00" << QStringList{"08:00:00 new", "9:00:00 nine"};
    QTest::newRow("one second apart")
        << QList<ProgramItem>{makeItem("08:00:00", 1, "a"), makeItem("08:00:02", 1, "c")}
        << "08:00:01" << QStringList{"08:00:00 a", "08:00:01 new", "08:00:02 c"};
  }
  void itemGoesToItsPlace() {
    QFETCH(QList<ProgramItem>, table);
    QFETCH(QString, time);
    QFETCH(QStringList, expected);
    TempProgramFolder folder;
    folder.writeTable("list.mdb", table);
    // No options are passed, so an equal time replaces the existing row without asking, as the
    // "replaces" rows expect.
    const SaveResult result = SaveItemSorted(folder.file("list.mdb"), folder.file("listtemp.mdb"),
                                             makeItem(time, 30, "new"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(timesAndTitles(read(folder.file("list.mdb"))), expected);
    // The scratch table keeps the merged rows until the next rewrite.
    QCOMPARE(read(folder.file("listtemp.mdb")), read(folder.file("list.mdb")));
  }

  // Copied rows keep their stored text exactly, while the fields of the saved item are normalised
  // as they are written.
  void rowsTravelAsTextAndNumbersAsDecimals() {
    TempProgramFolder folder;
    ProgramItem odd = makeItem("07:00:00", 5, "kept as stored");
    odd.long_ = "0005";
    odd.dir = "/music/ü";
    folder.writeTable("list.mdb", {odd});
    ProgramItem item = makeItem("08:00:00", 0, "typed");
    item.long_ = " 300 seconds";
    item.off = "1.0";
    item.FileOrDir = "2";
    item.WaitToEnd = "x";
    item.BFSX = "1";
    QVERIFY(SaveItemSorted(folder.file("list.mdb"), folder.file("listtemp.mdb"), item).ok());
    const QList<ProgramItem> rows = read(folder.file("list.mdb"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], odd);  // copied rows are not touched
    // Traced from the inputs: " 300 seconds" keeps its leading number 300, "1.0" becomes 1, "2"
    // and "1" stay, and the non-numeric "x" becomes 0.
    QCOMPARE(rows[1].long_, QString("300"));
    QCOMPARE(rows[1].off, QString("1"));
    QCOMPARE(rows[1].FileOrDir, QString("2"));
    QCOMPARE(rows[1].WaitToEnd, QString("0"));
    QCOMPARE(rows[1].BFSX, QString("1"));
  }

  // "9:00:00" clashes with nine at 09:00:00, so the callback is asked once; 08:59:59 is one second
  // earlier, so there is no clash and it is never asked.
  void clashAsksAndHonoursTheAnswer_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("clash, yes") << "9:00:00" << true << 1
                                << QStringList{"08:00:00 eight", "9:00:00 new"};
    QTest::newRow("clash, no") << "09:00:00" << false << 1
                               << QStringList{"08:00:00 eight", "09:00:00 nine"};
    QTest::newRow("no clash, no question")
        << "08:59:59" << false << 0
        << QStringList{"08:00:00 eight", "08:59:59 new", "09:00:00 nine"};
  }
  void clashAsksAndHonoursTheAnswer() {
    QFETCH(QString, time);
    QFETCH(bool, answer);
    QFETCH(int, questions);
    QFETCH(QStringList, expected);
    TempProgramFolder folder;
    folder.writeTable("list.mdb", twoRows());
    int asked = 0;
    SaveOptions options;
    // Counts calls so the test can check the question is asked exactly when times clash, never for
    // a plain insert.
    options.confirmReplace = [&] {
      ++asked;
      return answer;
    };
    const SaveResult result = SaveItemSorted(folder.file("list.mdb"), folder.file("listtemp.mdb"),
                                             makeItem(time, 30, "new"), options);
    QCOMPARE(asked, questions);
    // Declined only when a question was asked and answered no; for "clash, no" that gives Declined
    // with the table unchanged, and for both other rows Saved.
    QCOMPARE(result.outcome, questions && !answer ? SaveResult::Declined : SaveResult::Saved);
    QCOMPARE(timesAndTitles(read(folder.file("list.mdb"))), expected);
  }

  // The target does not exist: the save must fail, name the file in its error, and not create the
  // file at that path.
  void missingTableIsAFailureAndCreatesNothing() {
    TempProgramFolder folder;
    const SaveResult result = SaveItemSorted(folder.file("gone.mdb"), folder.file("listtemp.mdb"),
                                             makeItem("08:00:00", 1));
    QCOMPARE(result.outcome, SaveResult::Failed);
    QVERIFY(result.error.contains("gone.mdb"));
    QVERIFY(!QFile::exists(folder.file("gone.mdb")));
  }

  void faultInTheMiddleLeavesTheTableWhole() {
    TempProgramFolder folder;
    folder.writeTable("list.mdb", twoRows());
    {
      // Inserting the new item into the target aborts: by then the old rows
      // have been deleted inside the same transaction.
      sql::Database db = sql::open(folder.file("list.mdb"), false, nullptr);
      // The trigger fires only for the title 'boom', so copying the old rows succeeds and only the
      // new item's insert aborts; the table must still hold both old rows afterwards, showing the
      // deletions were rolled back.
      QVERIFY(sql::exec(db.get(),
                        "CREATE TRIGGER boom BEFORE INSERT ON ttry WHEN NEW.title = 'boom' "
                        "BEGIN SELECT RAISE(ABORT, 'injected fault'); END",
                        nullptr));
    }
    const SaveResult result = SaveItemSorted(folder.file("list.mdb"), folder.file("listtemp.mdb"),
                                             makeItem("08:30:00", 1, "boom"));
    QCOMPARE(result.outcome, SaveResult::Failed);
    QVERIFY2(result.error.contains("injected fault"), qPrintable(result.error));
    QCOMPARE(read(folder.file("list.mdb")), twoRows());
  }

  // A child process saves in a loop while the parent reads the table and then kills the child at
  // varying moments; 3000 rows make each rewrite long enough to be caught part-way.
  void killedAtAnyMomentLeavesOldOrNewRows() {
    TempProgramFolder folder;
    QList<ProgramItem> rows;
    // Row i starts at 08:00:00 plus i seconds, so the last is 08:49:59 and every time is distinct
    // and already sorted.
    for (int i = 0; i < 3000; ++i)
      rows.append(
          makeItem(QTime(8, 0).addSecs(i).toString("HH:mm:ss"), 1, QStringLiteral("row%1").arg(i)));
    folder.writeTable("list.mdb", rows);
    const QString target = folder.file("list.mdb");
    const QString scratch = folder.file("listtemp.mdb");
    int readsDuringRewrites = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
      const pid_t child = fork();
      QVERIFY(child >= 0);
      if (child == 0) {
        // The loop never ends, so only SIGKILL stops the child. Every save uses 07:00:00, ahead of
        // all rows, so the first commit adds it and later ones replace it: the table holds 3000 or
        // 3001 rows, never more.
        for (int n = 0;; ++n)
          SaveItemSorted(target, scratch, makeItem("07:00:00", 1, QString::number(n)));
      }
      // Readers meanwhile see whole tables only.
      for (int look = 0; look < 3; ++look) {
        // The delay grows with the attempt, from 2000 µs on attempt 0 to 17300 µs on attempt 9,
        // spreading the reads and the kill over different points of a rewrite.
        usleep(useconds_t(2000 + attempt * 1700));
        const std::optional<QList<ProgramItem>> seen = TableCursor::readRows(target);
        if (!seen) continue;  // busy while the rewrite commits
        ++readsDuringRewrites;
        QVERIFY2(seen->size() == 3000 || seen->size() == 3001,
                 qPrintable(QString::number(seen->size())));
      }
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      const QList<ProgramItem> after = read(target);
      QVERIFY2(after.size() == 3000 || after.size() == 3001,
               qPrintable(QString::number(after.size())));
      // Whatever was committed last, the table is whole and in order.
      QCOMPARE(after.mid(after.size() - 3000), rows);
      if (after.size() == 3001) QCOMPARE(after.first().time, QString("07:00:00"));
    }
    // At least one successful read during a rewrite is needed, or the checks inside the loop would
    // have tested nothing.
    QVERIFY(readsDuringRewrites > 0);
  }

  // An item out of its table for editing is held in the scratch file and
  // comes back at the next start.
  void heldItemComesBackOnce_data() {
    QTest::addColumn<bool>("rowAlreadyDeleted");
    QTest::newRow("died while the editor was open") << true;
    QTest::newRow("died between holding and deleting") << false;
  }
  void heldItemComesBackOnce() {
    QFETCH(bool, rowAlreadyDeleted);
    TempProgramFolder folder;
    folder.writeTable("listjm1.mdb", twoRows());
    const ProgramItem nine = twoRows()[1];
    QString error;
    // Holding copies the item and its table path into the scratch file and returns the slot that
    // names the hold.
    const std::optional<qint64> slot =
        holdPendingEdit(folder.file("listtemp.mdb"), folder.file("listjm1.mdb"), nine, &error);
    QVERIFY2(slot, qPrintable(error));
    // Simulates the editor having already removed nine by rewriting the table with eight only.
    if (rowAlreadyDeleted) folder.writeTable("listjm1.mdb", {twoRows()[0]});
    QCOMPARE(pendingEdits(folder.file("listtemp.mdb")).size(), 1);

    // In both cases recovery must end with exactly the two original rows: nine is put back when it
    // was deleted, and is not duplicated when it is still there.
    const RecoveryReport report = recoverPendingEdit(folder.path());
    QCOMPARE(report.restored, 1);
    QVERIFY(report.problems.isEmpty());
    QCOMPARE(read(folder.file("listjm1.mdb")), twoRows());
    QVERIFY(pendingEdits(folder.file("listtemp.mdb")).isEmpty());
    // Recovery releases the hold it restored, so a second run restores nothing and leaves the
    // table as it is.
    QCOMPARE(recoverPendingEdit(folder.path()).restored, 0);
    QCOMPARE(read(folder.file("listjm1.mdb")), twoRows());
  }

  // Two holds get different slots; saving with releasePendingEdit set to the first removes that
  // slot only, and the second stays with its item.
  void savingReleasesOnlyItsOwnSlot() {
    TempProgramFolder folder;
    folder.writeTable("list.mdb", {});
    const QString scratch = folder.file("listtemp.mdb");
    const std::optional<qint64> first =
        holdPendingEdit(scratch, folder.file("list.mdb"), makeItem("08:00:00", 1, "a"), nullptr);
    const std::optional<qint64> second =
        holdPendingEdit(scratch, folder.file("list.mdb"), makeItem("09:00:00", 1, "b"), nullptr);
    QVERIFY(first && second && *first != *second);
    SaveOptions options;
    options.releasePendingEdit = *first;
    QVERIFY(SaveItemSorted(folder.file("list.mdb"), scratch, makeItem("08:00:00", 1, "a"), options)
                .ok());
    const QList<PendingEdit> held = pendingEdits(scratch);
    QCOMPARE(held.size(), 1);
    QCOMPARE(held[0].slot, *second);
    QCOMPARE(held[0].item.title, QString("b"));
  }

  // Program folders already out there hold tables made by these statements:
  // names, order, types and quoting stay exactly as they are.
  void createdTablesKeepTheirLayout() {
    TempProgramFolder folder;
    folder.writeTable("list.mdb", {});
    // A scratch file without a table gets one from the rewrite itself.
    const QString scratch = folder.file("listtemp.mdb");
    // A zero-length file is an empty SQLite database, so the rewrite must create ttry in it;
    // holdPendingEdit then creates pending_edit.
    folder.writeRaw("listtemp.mdb", QByteArray());
    QVERIFY(
        SaveItemSorted(folder.file("list.mdb"), scratch, makeItem("08:00:00", 1, "a"), {}).ok());
    QVERIFY(
        holdPendingEdit(scratch, folder.file("list.mdb"), makeItem("08:00:00", 1, "a"), nullptr));
    // The zones column comes after the twelve, which older versions read by name.
    const QString item =
        "[time] TEXT, [title] TEXT, [long] TEXT, [off] TEXT, [file1] TEXT, [file2] TEXT, "
        "[file3] TEXT, [file4] TEXT, [dir] TEXT, [FileOrDir] TEXT, [WaitToEnd] TEXT, [BFSX] TEXT, "
        "[zones] TEXT)";
    // Compares the stored CREATE text exactly, quoting and column order included.
    QCOMPARE(schema(folder.file("list.mdb"), "ttry"), "CREATE TABLE ttry (" + item);
    QCOMPARE(schema(scratch, "ttry"), "CREATE TABLE ttry (" + item);
    QCOMPARE(
        schema(scratch, "pending_edit"),
        "CREATE TABLE pending_edit (slot INTEGER PRIMARY KEY AUTOINCREMENT, [path] TEXT, " + item);
  }

  // The rewrite keeps every row's zones, between tables and scratch files
  // with and without the column; a table made before zones gains it only
  // for an item that names zones.
  void rewriteKeepsZones_data() {
    // oldTarget and oldScratch select files written without the zones column; an empty zones
    // string is the item without zones.
    QTest::addColumn<bool>("oldTarget");
    QTest::addColumn<bool>("oldScratch");
    QTest::addColumn<QString>("zones");
    QTest::newRow("old files, item everywhere") << true << true << QString();
    QTest::newRow("old files, zoned item") << true << true << "Hall;Yard";
    QTest::newRow("old table, new scratch, zoned item") << true << false << "Hall";
    QTest::newRow("new table, old scratch, item everywhere") << false << true << QString();
    QTest::newRow("new files, zoned item") << false << false << "Hall;Yard";
  }
  void rewriteKeepsZones() {
    QFETCH(bool, oldTarget);
    QFETCH(bool, oldScratch);
    QFETCH(QString, zones);
    TempProgramFolder folder;
    QList<ProgramItem> rows = twoRows();
    if (oldTarget) {
      folder.writeTableWithoutZones("list.mdb", rows);
    } else {
      // In a table that has the column, nine carries zones, so the test also checks that copied
      // rows keep theirs.
      rows[1].zones = "Yard";
      folder.writeTable("list.mdb", rows);
    }
    if (oldScratch) writeScratchWithoutZones(folder);
    const ProgramItem item = zoned(makeItem("08:30:00", 30, "new"), zones);
    const SaveResult result =
        SaveItemSorted(folder.file("list.mdb"), folder.file("listtemp.mdb"), item);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(read(folder.file("list.mdb")), (QList<ProgramItem>{rows[0], item, rows[1]}));
    // The column appears unless the table is old and the item has no zones; for "old files, item
    // everywhere" that is false, and for every other row true.
    QCOMPARE(tableColumns(folder.file("list.mdb"), "ttry").contains("zones"),
             !oldTarget || !zones.isEmpty());
  }

  // An item held for editing keeps its zones in a scratch file of any age,
  // and goes back into its table with them.
  void heldItemKeepsItsZones() {
    // Both the table and the scratch file lack the zones column, yet the held item reads back with
    // "Hall;Yard" and is restored with them.
    TempProgramFolder folder;
    folder.writeTableWithoutZones("listjm1.mdb", {twoRows()[0]});
    writeScratchWithoutZones(folder);
    const ProgramItem nine = zoned(twoRows()[1], "Hall;Yard");
    QString error;
    QVERIFY2(holdPendingEdit(folder.file("listtemp.mdb"), folder.file("listjm1.mdb"), nine, &error),
             qPrintable(error));
    const QList<PendingEdit> held = pendingEdits(folder.file("listtemp.mdb"));
    QCOMPARE(held.size(), 1);
    QCOMPARE(held[0].item, nine);
    QCOMPARE(recoverPendingEdit(folder.path()).restored, 1);
    QCOMPARE(read(folder.file("listjm1.mdb")), (QList<ProgramItem>{twoRows()[0], nine}));
  }

  // The held item names a table file that does not exist: recovery restores nothing, reports one
  // problem naming that file, keeps the hold, and does not create the file.
  void heldItemWhoseTableIsGoneStaysHeld() {
    TempProgramFolder folder;
    QVERIFY(holdPendingEdit(folder.file("listtemp.mdb"), folder.file("listjm2008-4-5.mdb"),
                            makeItem("08:00:00", 1, "kept"), nullptr));
    const RecoveryReport report = recoverPendingEdit(folder.path());
    QCOMPARE(report.restored, 0);
    QCOMPARE(report.problems.size(), 1);
    QVERIFY(report.problems[0].contains("listjm2008-4-5.mdb"));
    QCOMPARE(pendingEdits(folder.file("listtemp.mdb")).size(), 1);
    QVERIFY(!QFile::exists(folder.file("listjm2008-4-5.mdb")));
  }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSortedRewrite)
#include "test_sorted_rewrite.moc"
