/*
 * Exercises TableCursor and the helpers for program table files, which are SQLite databases
 * holding a ttry table. Tests move a cursor through rows, append with AddNew and setField, and
 * delete. They check what reached the disk through the static readRows, which reads the file on
 * its own, apart from any cursor. Other cases cover tables without a zones column, deletes that
 * must match the row as it was read, replacing a table file even under SIGKILL, removal of copies
 * left by interrupted saves, and missing or malformed files. Raw sqlite3 calls change a file
 * behind the cursor's back where a test needs that.
 */
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "core/table_storage.h"
#include "support/temp_program_folder.h"

using namespace belvane;

namespace {

// Collects each row's title in the cursor's row order.
QStringList titles(const TableCursor& cursor) {
  QStringList list;
  for (const ProgramItem& row : cursor.rows()) list.append(row.title);
  return list;
}

// Slot 0 is the time and slot 1 the title; the new row reaches the file only when a later move,
// AddNew or refresh stores it.
void appendRow(TableCursor& cursor, const QString& time, const QString& title) {
  QVERIFY(cursor.AddNew());
  cursor.setField(0, time);
  cursor.setField(1, title);
}

ProgramItem zoned(ProgramItem item, const QString& zones) {
  item.zones = zones;
  return item;
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs SQL through a separate connection that bypasses TableCursor; the connection is closed
// before rc is checked, so a failing statement does not leave it open.
void execute(const QString& path, const QByteArray& statements) {
  sqlite3* db = nullptr;
  QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  const int rc = sqlite3_exec(db, statements.constData(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  QCOMPARE(rc, SQLITE_OK);
}

}  // namespace

class TestTableStorage : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void emptyTableIsBothAtStartAndAtEnd() {
    TempProgramFolder folder;
    folder.writeTable("list.mdb", {});
    TableCursor cursor;
    cursor.setDatabaseName(folder.file("list.mdb"));
    // setDatabaseName alone does not open the file; refresh does.
    QVERIFY(!cursor.isOpen());
    QVERIFY(cursor.refresh());
    QVERIFY(cursor.isOpen());
    QVERIFY(cursor.isEOF());
    QVERIFY(cursor.isBOF());
    QCOMPARE(cursor.RecordCount(), 0);
    // With no current row field returns an empty string and Delete fails.
    QCOMPARE(cursor.field(1), QString());
    QVERIFY(!cursor.Delete());
  }

  // Rows come back in the order they were appended, whatever their times.
  void appendOrderAndMoves() {
    TempProgramFolder folder;
    // B is written before A although A is earlier, to show that rows keep their append order
    // rather than time order.
    folder.writeTable("t.mdb", {makeItem("09:00:00", 1, "B"), makeItem("08:00:00", 1, "A")});
    TableCursor cursor;
    cursor.setDatabaseName(folder.file("t.mdb"));
    QVERIFY(cursor.refresh());
    appendRow(cursor, "07:00:00", "C");
    QCOMPARE(cursor.field(1), QString("C"));  // the bound fields show the new row
    // refresh also goes back to the first row, which is why field(1) reads B afterwards.
    QVERIFY(cursor.refresh());                // stores it
    QCOMPARE(titles(cursor), (QStringList{"B", "A", "C"}));
    QCOMPARE(cursor.field(1), QString("B"));
    // Moving before the first row succeeds and sets BOF without EOF.
    QVERIFY(cursor.MovePrevious());
    QVERIFY(cursor.isBOF());
    QVERIFY(!cursor.isEOF());
    QVERIFY(cursor.moveNext());  // back to the first row
    QCOMPARE(cursor.field(1), QString("B"));
    QVERIFY(cursor.MoveLast());
    QCOMPARE(cursor.field(1), QString("C"));
    QVERIFY(cursor.moveNext());
    QVERIFY(cursor.isEOF());
    QVERIFY(cursor.moveNext());  // stays past the end
    QVERIFY(cursor.isEOF());
    QCOMPARE(cursor.RecordCount(), 3);
  }

  void addNewIsStoredByTheNextMoveOrAddNew() {
    TempProgramFolder folder;
    folder.writeTable("t.mdb", {makeItem("08:00:00", 1, "A")});
    TableCursor cursor;
    cursor.setDatabaseName(folder.file("t.mdb"));
    QVERIFY(cursor.refresh());
    appendRow(cursor, "09:00:00", "B");
    // B lives only in the cursor until the next AddNew or move.
    QCOMPARE(TableCursor::readRows(folder.file("t.mdb"))->size(), 1);  // not yet stored
    appendRow(cursor, "10:00:00", "C");                                // stores B
    QCOMPARE(TableCursor::readRows(folder.file("t.mdb"))->size(), 2);
    QVERIFY(cursor.moveNext());  // stores C
    const QList<ProgramItem> rows = *TableCursor::readRows(folder.file("t.mdb"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[2].time, QString("10:00:00"));
    QCOMPARE(rows[2].long_, QString());  // unwritten fields read back empty
  }

  void deleteThenMove() {
    TempProgramFolder folder;
    folder.writeTable("t.mdb", {makeItem("08:00:00", 1, "A"), makeItem("09:00:00", 1, "B"),
                                makeItem("10:00:00", 1, "C")});
    TableCursor cursor;
    cursor.setDatabaseName(folder.file("t.mdb"));
    QVERIFY(cursor.refresh());
    QVERIFY(cursor.moveNext());
    QVERIFY(cursor.Delete());
    QCOMPARE(cursor.position(), -1);                                   // must move before reading
    QCOMPARE(TableCursor::readRows(folder.file("t.mdb"))->size(), 2);  // gone at once
    QVERIFY(cursor.moveNext());
    QCOMPARE(cursor.field(1), QString("C"));
    QVERIFY(cursor.Delete());
    // After C is deleted the cursor is past the last remaining row, so MovePrevious lands on A.
    QVERIFY(cursor.MovePrevious());
    QCOMPARE(cursor.field(1), QString("A"));
    QVERIFY(cursor.Delete());
    QVERIFY(cursor.refresh());
    QVERIFY(cursor.isEOF() && cursor.isBOF());
  }

  // A row read from a table that was since replaced is not the row that now
  // carries its number: deleting it must not remove another item.
  void deleteAfterTheFileWasReplacedRemovesNothing() {
    TempProgramFolder folder;
    folder.writeTable("t.mdb", {makeItem("08:00:00", 1, "A")});
    folder.writeTable("other.mdb", {makeItem("12:00:00", 1, "Z")});
    TableCursor cursor;
    cursor.setDatabaseName(folder.file("t.mdb"));
    QVERIFY(cursor.refresh());
    QVERIFY(replaceTableFile(folder.file("t.mdb"), folder.file("other.mdb")));
    // refresh read A as row 1, but the file's row 1 is now Z, so Delete must fail and Z must stay.
    QVERIFY(!cursor.Delete());
    QCOMPARE(TableCursor::readRows(folder.file("t.mdb"))->first().title, QString("Z"));
  }
  // Tables written before zones lack the column: they read as playing
  // everywhere, and reading them changes not a byte.
  void tablesWithoutZonesReadAsEverywhereUntouched() {
    TempProgramFolder folder;
    folder.writeTableWithoutZones("old.mdb", {makeItem("08:00:00", 1, "A")});
    const QString path = folder.file("old.mdb");
    // The bytes are taken before any access, so the final comparison shows that reading,
    // refreshing and closing added no zones column and changed nothing else.
    const QByteArray before = bytesOf(path);
    QVERIFY(TableCursor::isProgramTable(path));
    const std::optional<QList<ProgramItem>> rows = TableCursor::readRows(path);
    QVERIFY(rows);
    QCOMPARE(*rows, QList<ProgramItem>{makeItem("08:00:00", 1, "A")});
    TableCursor cursor;
    cursor.setDatabaseName(path);
    QVERIFY(cursor.refresh());
    QVERIFY(cursor.close());
    QCOMPARE(bytesOf(path), before);
  }

  // Writers store the zones; a table made before zones gains the column
  // only when an item names zones, and keeps its other rows.
  void writersStoreZonesAndAddTheColumnOnlyWhenNeeded_data() {
    QTest::addColumn<bool>("oldTable");
    QTest::addColumn<bool>("throughCursor");
    QTest::addColumn<QString>("zones");
    // Eight rows: old or new table, written through the cursor or through appendRows, with zones
    // empty or two names joined by ';'.
    for (const bool oldTable : {false, true}) {
      for (const bool throughCursor : {false, true}) {
        for (const QString& zones : {QString(), QStringLiteral("Hall;Yard")}) {
          QTest::addRow("%s table, %s, %s", oldTable ? "old" : "new",
                        throughCursor ? "cursor" : "appendRows",
                        zones.isEmpty() ? "everywhere" : "zoned")
              << oldTable << throughCursor << zones;
        }
      }
    }
  }
  void writersStoreZonesAndAddTheColumnOnlyWhenNeeded() {
    QFETCH(bool, oldTable);
    QFETCH(bool, throughCursor);
    QFETCH(QString, zones);
    TempProgramFolder folder;
    const QString path = folder.file("t.mdb");
    const ProgramItem existing = makeItem("08:00:00", 1, "A");
    if (oldTable) {
      folder.writeTableWithoutZones("t.mdb", {existing});
    } else {
      folder.writeTable("t.mdb", {existing});
    }
    const ProgramItem added = zoned(makeItem("09:00:00", 1, "B"), zones);
    if (throughCursor) {
      TableCursor cursor;
      cursor.setDatabaseName(path);
      QVERIFY(cursor.refresh());
      QVERIFY(cursor.AddNew());
      // Every ProgramItem slot is copied so the stored row equals added; zones are not among the
      // slots and go in through setZones.
      for (int slot = 0; slot < ProgramItem::kFieldCount; ++slot)
        cursor.setField(slot, added.field(slot));
      QVERIFY(cursor.setZones(zones));
      // close stores the pending row, and lastError explains a failure.
      QVERIFY2(cursor.close(), qPrintable(cursor.lastError()));
    } else {
      QString error;
      QVERIFY2(TableCursor::appendRows(path, {added}, &error), qPrintable(error));
    }
    QCOMPARE(*TableCursor::readRows(path), (QList<ProgramItem>{existing, added}));
    // A new table always has the zones column; an old table has it only after an item naming zones
    // was written.
    QCOMPARE(tableColumns(path, "ttry").contains("zones"), !oldTable || !zones.isEmpty());
  }

  // A row is deleted only while it is the item that was read, zones and
  // all; NULL zones are empty ones.
  void deleteMatchesTheZones_data() {
    QTest::addColumn<bool>("oldTable");
    QTest::addColumn<QByteArray>("rowZones");
    QTest::addColumn<QByteArray>("changeAfterRead");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("table without zones") << true << QByteArray() << QByteArray() << true;
    // rowZones is SQL spliced into an UPDATE, so NULL and 'Hall' are SQL literals rather than text
    // to store.
    QTest::newRow("NULL zones") << false << QByteArray("NULL") << QByteArray() << true;
    QTest::newRow("zoned row") << false << QByteArray("'Hall'") << QByteArray() << true;
    QTest::newRow("zones changed since read")
        << false << QByteArray("'Hall'") << QByteArray("UPDATE ttry SET zones = 'Yard'") << false;
    QTest::newRow("zones taken away since read")
        << false << QByteArray("'Hall'") << QByteArray("UPDATE ttry SET zones = NULL") << false;
  }
  void deleteMatchesTheZones() {
    QFETCH(bool, oldTable);
    QFETCH(QByteArray, rowZones);
    QFETCH(QByteArray, changeAfterRead);
    QFETCH(bool, deleted);
    TempProgramFolder folder;
    const QString path = folder.file("t.mdb");
    if (oldTable) {
      folder.writeTableWithoutZones("t.mdb", {makeItem("08:00:00", 1, "A")});
    } else {
      folder.writeTable("t.mdb", {makeItem("08:00:00", 1, "A")});
      execute(path, "UPDATE ttry SET zones = " + rowZones);
    }
    TableCursor cursor;
    cursor.setDatabaseName(path);
    QVERIFY(cursor.refresh());
    // The change lands after refresh, so the cursor still holds the zones as read and Delete must
    // refuse whenever they differ.
    if (!changeAfterRead.isEmpty()) execute(path, changeAfterRead);
    QCOMPARE(cursor.Delete(), deleted);
    QCOMPARE(TableCursor::readRows(path)->size(), deleted ? 0 : 1);
  }

  // A save cut short leaves its copy beside the tables; the next start
  // removes it and nothing else, however alike the names.
  void removesOnlyTheCopiesThatSavesLeftBehind() {
    TempProgramFolder folder;
    // The copy name comes from tableCopyTemplate with its XXXXXX placeholder; filling that in
    // gives a name an interrupted save would leave.
    const QString copy = QFileInfo(tableCopyTemplate(folder.file("list.mdb"))).fileName();
    const QStringList orphans{QString(copy).replace("XXXXXX", "a1B2c3"),
                              ".listjm2026-12-14.mdb.Zq9xY0", ".list.mdb.belvane-000000"};
    // Each of these differs from a leftover copy in prefix, suffix, length or base name, and each
    // must survive.
    const QStringList kept{"list.mdb",         ".list.mdb",         ".list.mdb.abc",
                           "notes.mdb.a1B2c3", ".photo.jpg.a1B2c3", ".list.mdb.belvane-toolong",
                           "jieri.txt"};
    for (const QString& name : orphans + kept) folder.writeRaw(name, "x");
    // The return value counts the files removed, and it must equal the number of orphans exactly.
    QCOMPARE(removeOrphanedTableCopies(folder.path()), orphans.size());
    for (const QString& name : orphans)
      QVERIFY2(!QFile::exists(folder.file(name)), qPrintable(name));
    for (const QString& name : kept) QVERIFY2(QFile::exists(folder.file(name)), qPrintable(name));
  }

  void tablesMadeByOtherToolsAreRead() {
    TempProgramFolder folder;
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(folder.file("shell.mdb").toUtf8().constData(), &db), SQLITE_OK);
    // The columns have no types except long, declared INTEGER, and there is an extra column; the
    // integer 600 still reads back as the text "600".
    QCOMPARE(sqlite3_exec(db,
                          "CREATE TABLE ttry(time, title, long INTEGER, off, file1, file2, file3, "
                          "file4, dir, FileOrDir, WaitToEnd, BFSX, extra);"
                          "INSERT INTO ttry(time, title, long) VALUES ('7:05:00', 'Bell', 600);",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    const QList<ProgramItem> rows = *TableCursor::readRows(folder.file("shell.mdb"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].long_, QString("600"));
    QCOMPARE(rows[0].file1, QString());  // NULL reads as empty text
    // A single-digit hour is accepted, giving 07:05.
    QCOMPARE(rows[0].startTime(), QTime(7, 5));
  }

  void unusableFilesReadAsEmptyWithAReason_data() {
    QTest::addColumn<QByteArray>("setup");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a database") << QByteArray("garbage");
    QTest::newRow("no ttry") << QByteArray("CREATE TABLE other(x);");
    // These eleven columns lack BFSX, and that alone is enough for the table to be refused.
    QTest::newRow("a column missing") << QByteArray(
        "CREATE TABLE ttry(time, title, long, off, file1, file2, file3, file4, dir, FileOrDir, "
        "WaitToEnd);");
  }
  void unusableFilesReadAsEmptyWithAReason() {
    QFETCH(QByteArray, setup);
    TempProgramFolder folder;
    const QString path = folder.file("bad.mdb");
    // "garbage" marks the case of 4096 bytes that are not a database; any other non-empty setup is
    // SQL run against a new database.
    if (setup == "garbage") {
      folder.writeRaw("bad.mdb", QByteArray(4096, 'x'));
    } else if (!setup.isEmpty()) {
      sqlite3* db = nullptr;
      sqlite3_open(path.toUtf8().constData(), &db);
      QCOMPARE(sqlite3_exec(db, setup.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    QVERIFY(!TableCursor::isProgramTable(path));
    TableCursor cursor;
    cursor.setDatabaseName(path);
    QVERIFY(!cursor.refresh());
    QVERIFY(!cursor.lastError().isEmpty());
    QVERIFY(cursor.isEOF() && cursor.isBOF());
    // In the missing case neither isProgramTable nor refresh may bring the file into being.
    QCOMPARE(QFileInfo::exists(path), !setup.isEmpty());  // never creates a file
  }

  void replaceCopiesAndRefusesBadSources() {
    TempProgramFolder folder;
    folder.writeTable("target.mdb", {makeItem("08:00:00", 1, "old")});
    folder.writeTable("source.mdb",
                      {makeItem("09:00:00", 1, "new1"), makeItem("10:00:00", 1, "new2")});
    folder.writeRaw("junk.mdb", "not a table");
    QString error;
    QVERIFY(!replaceTableFile(folder.file("target.mdb"), folder.file("junk.mdb"), &error));
    QVERIFY(!error.isEmpty());
    // A refused replacement leaves the target's old row in place.
    QVERIFY(!replaceTableFile(folder.file("target.mdb"), folder.file("missing.mdb")));
    QCOMPARE(TableCursor::readRows(folder.file("target.mdb"))->first().title, QString("old"));
    QVERIFY2(replaceTableFile(folder.file("target.mdb"), folder.file("source.mdb"), &error),
             qPrintable(error));
    QCOMPARE(TableCursor::readRows(folder.file("target.mdb"))->size(), 2);
    // Replacing a file that does not yet exist creates it.
    QVERIFY(replaceTableFile(folder.file("fresh.mdb"), folder.file("source.mdb")));
    // target, source, junk and fresh make four, so no temporary copy remains after the
    // replacements.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);  // no leftovers
  }

  // A process killed at any moment of a replacement leaves the old table or
  // the new one, never a torn or empty file.
  void replaceSurvivesBeingKilled() {
    TempProgramFolder folder;
    QList<ProgramItem> many;
    // 3000 rows make big.mdb large enough that a copy takes a while, so a kill is likely to land
    // in the middle of one.
    for (int i = 0; i < 3000; ++i)
      many.append(makeItem("08:00:00", 1, QStringLiteral("row%1").arg(i)));
    folder.writeTable("big.mdb", many);
    folder.writeTable("small.mdb", {makeItem("09:00:00", 1, "one")});
    folder.writeTable("target.mdb", {makeItem("09:00:00", 1, "one")});
    for (int attempt = 0; attempt < 12; ++attempt) {
      const pid_t child = fork();
      QVERIFY(child >= 0);
      // The child alternates between the two sources forever and never returns to the test; only
      // SIGKILL ends it.
      if (child == 0) {
        for (;;) {
          replaceTableFile(folder.file("target.mdb"), folder.file("big.mdb"));
          replaceTableFile(folder.file("target.mdb"), folder.file("small.mdb"));
        }
      }
      // Each attempt waits 2.1 ms longer, from 3 ms up to 26.1 ms on the twelfth, so the kills
      // fall at different points of a replacement.
      usleep(useconds_t(3000 + attempt * 2100));
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      const std::optional<QList<ProgramItem>> rows =
          TableCursor::readRows(folder.file("target.mdb"));
      QVERIFY(rows.has_value());
      // Only the row count of one source or the other is acceptable; an unreadable file or any
      // other count fails.
      QVERIFY2(rows->size() == 1 || rows->size() == 3000,
               qPrintable(QString::number(rows->size())));
    }
  }
};

QTEST_GUILESS_MAIN(TestTableStorage)
#include "test_table_storage.moc"
