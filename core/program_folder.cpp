#include "core/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QtEndian>

#include "core/program_table.h"
#include "core/settings_file.h"
#include "core/table_storage.h"

Q_LOGGING_CATEGORY(lcFolder, "belvane.folder")

namespace belvane {

QByteArray silentWav() {
  constexpr quint32 kRate = 44100;
  constexpr quint32 kDataBytes = kRate / 10 * 2;  // a tenth of a second
  QByteArray wav;
  auto put32 = [&wav](quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    wav.append(bytes, 4);
  };
  auto put16 = [&wav](quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    wav.append(bytes, 2);
  };
  wav += "RIFF";
  put32(36 + kDataBytes);
  wav += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(kRate);
  put32(kRate * 2);  // bytes per second
  put16(2);          // bytes per frame
  put16(16);         // bits per sample
  wav += "data";
  put32(kDataBytes);
  wav += QByteArray(kDataBytes, '\0');
  return wav;
}

QStringList layOutProgramFolder(const QString& folder) {
  QStringList failed;
  auto missing = [&](const char* name) {
    return !QFileInfo::exists(joinPath(folder, QLatin1String(name)));
  };
  for (const char* table : {kDefaultTableName, kTemplateTableName, kScratchTableName}) {
    QString error;
    if (missing(table) &&
        !TableCursor::createProgramTable(joinPath(folder, QLatin1String(table)), &error)) {
      failed.append(error);
    }
  }
  const QList<std::pair<const char*, QList<SettingsItem>>> settings = {
      {kCycleFileName, {qint64(2)}},
      {kHolidayDatesFile, {}},
      {kWeeklyDaysOffFile, {QStringLiteral("0000000")}},
      {kEveryYearFile, {QStringLiteral("0")}},
      {kHolidayActionFile, {qint64(3)}},
      {kDisableMuteFile, {qint64(0)}},
  };
  for (const auto& [name, items] : settings) {
    QString error;
    if (missing(name) &&
        !SettingsFile::write(joinPath(folder, QLatin1String(name)), items, &error)) {
      failed.append(error);
    }
  }
  QString error;
  if (missing("mod.wav") &&
      !writeFileAtomically(joinPath(folder, QStringLiteral("mod.wav")), silentWav(), &error)) {
    failed.append(error);
  }
  if (missing(kManualFileName)) {
    QFile manual(QStringLiteral(":/belvane/readme.htm"));
    if (!manual.open(QIODevice::ReadOnly) ||
        !writeFileAtomically(joinPath(folder, QLatin1String(kManualFileName)), manual.readAll(),
                             &error)) {
      failed.append(QStringLiteral("cannot install the manual: %1").arg(error));
    }
  }
  // The manual's pictures lie beside it, as a browser saves a page.
  const QDir pictures(QStringLiteral(":/belvane/readme_files"));
  for (const QString& name : pictures.entryList(QDir::Files)) {
    const QString target = joinPath(folder, QStringLiteral("readme_files/") + name);
    if (QFileInfo::exists(target)) continue;
    QDir().mkpath(joinPath(folder, QStringLiteral("readme_files")));
    QFile picture(pictures.filePath(name));
    if (!picture.open(QIODevice::ReadOnly) ||
        !writeFileAtomically(target, picture.readAll(), &error)) {
      failed.append(QStringLiteral("cannot install %1: %2").arg(name, error));
    }
  }
  for (const QString& failure : failed) qCWarning(lcFolder).noquote() << failure;
  return failed;
}

QString GetSysDir() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  QDir().mkpath(dir);
  return dir;
}

}  // namespace belvane
