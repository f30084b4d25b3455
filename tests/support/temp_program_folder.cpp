/*
 * Builds the files a test needs in a QTemporaryDir that is deleted with the object: program tables
 * through TableCursor, a table in the layout without zones through raw SQL, settings files, raw
 * bytes and empty files. Each writer works on file(name). Failures are reported through QtTest
 * macros, which return only from the helper, so a test that must stop on them checks
 * QTest::currentTestFailed() itself.
 */
#include "support/temp_program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "core/sqlite_handle.h"
#include "core/table_storage.h"

namespace belvane {

TempProgramFolder::TempProgramFolder() {
  QVERIFY2(m_dir.isValid(), "cannot make a temporary folder");
}

void TempProgramFolder::writeTable(const QString& name, const QList<ProgramItem>& rows) const {
  const QString path = file(name);
  // Removing the file first makes the call replace a table left by an earlier write instead of
  // appending to it.
  QFile::remove(path);
  QString error;
  QVERIFY2(TableCursor::createProgramTable(path, &error), qPrintable(error));
  QVERIFY2(TableCursor::appendRows(path, rows, &error), qPrintable(error));
}

void TempProgramFolder::writeTableWithoutZones(const QString& name,
                                               const QList<ProgramItem>& rows) const {
  const QString path = file(name);
  QFile::remove(path);
  QString error;
  {
    // The braces close this handle before appendRows opens the same file on its own.
    sql::Database db = sql::open(path, true, &error);
    QVERIFY2(db, qPrintable(error));
    QVERIFY2(sql::exec(db.get(),
                       "CREATE TABLE ttry ([time] TEXT, [title] TEXT, [long] TEXT, [off] TEXT, "
                       "[file1] TEXT, [file2] TEXT, [file3] TEXT, [file4] TEXT, [dir] TEXT, "
                       "[FileOrDir] TEXT, [WaitToEnd] TEXT, [BFSX] TEXT)",
                       &error),
             qPrintable(error));
  }
  QVERIFY2(TableCursor::appendRows(path, rows, &error), qPrintable(error));
}

void TempProgramFolder::writeSettings(const QString& name, const QList<SettingsItem>& items) const {
  QVERIFY(SettingsFile::write(file(name), items));
}

void TempProgramFolder::writeRaw(const QString& name, const QByteArray& bytes) const {
  QFile out(file(name));
  QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(out.write(bytes), bytes.size());
}

QString TempProgramFolder::touch(const QString& relativePath) const {
  const QString path = file(relativePath);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  // qFail marks the test failed but does not return, so the path is handed back even when the file
  // could not be made.
  if (!out.open(QIODevice::WriteOnly))
    QTest::qFail("cannot create a test file", __FILE__, __LINE__);
  return path;
}

QStringList tableColumns(const QString& path, const QString& table) {
  QStringList names;
  QString error;
  sql::Database db = sql::open(path, false, &error);
  // Without an open database no statement is prepared, and the null query takes the failure branch
  // with open's error.
  sql::Statement query =
      db ? sql::prepare(db.get(), "SELECT name FROM pragma_table_info(?1)", &error) : nullptr;
  if (!query || !sql::bindText(query.get(), 1, table)) {
    QTest::qFail(qPrintable("cannot list the columns: " + error), __FILE__, __LINE__);
    return names;
  }
  while (sqlite3_step(query.get()) == SQLITE_ROW) names.append(sql::columnText(query.get(), 0));
  return names;
}

ProgramItem makeItem(const QString& time, int seconds, const QString& title) {
  ProgramItem item;
  item.time = time;
  item.title = title;
  item.long_ = QString::number(seconds);
  item.off = QStringLiteral("0");
  item.FileOrDir = QStringLiteral("0");
  item.WaitToEnd = QStringLiteral("0");
  item.BFSX = QStringLiteral("1");
  return item;
}

}  // namespace belvane
