#include "support/temp_program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "core/table_storage.h"

namespace belvane {

TempProgramFolder::TempProgramFolder() {
  QVERIFY2(m_dir.isValid(), "cannot make a temporary folder");
}

void TempProgramFolder::writeTable(const QString& name, const QList<ProgramItem>& rows) const {
  const QString path = file(name);
  QFile::remove(path);
  QString error;
  QVERIFY2(TableCursor::createProgramTable(path, &error), qPrintable(error));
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
  if (!out.open(QIODevice::WriteOnly))
    QTest::qFail("cannot create a test file", __FILE__, __LINE__);
  return path;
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
