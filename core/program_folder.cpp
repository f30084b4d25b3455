/*
 * Builds the default contents of a program folder, including the sounds it is given. monoWav
 * frames 16-bit samples as a WAV file, and silentWav and alarmToneWav feed it. layOutProgramFolder
 * writes their output, empty tables, default settings files, the manual and its pictures into the
 * folder, each only when nothing by that name exists. Failures are gathered as messages, logged
 * and returned, and do not stop the remaining files. GetSysDir stands apart: it finds and makes
 * the per-user configuration folder.
 */
#include "core/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QtEndian>
#include <cmath>

#include "core/program_table.h"
#include "core/settings_file.h"
#include "core/table_storage.h"

Q_LOGGING_CATEGORY(lcFolder, "belvane.folder")

namespace belvane {

namespace {

/// A mono 16-bit PCM WAV file holding `samples`.
QByteArray monoWav(const QList<qint16>& samples, quint32 rate) {
  // Two bytes per 16-bit sample. This size goes into the data chunk header, and plus 36 into the
  // RIFF size.
  const quint32 dataBytes = quint32(samples.size()) * 2;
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
  // The RIFF size counts everything after its own 8 bytes: 36 bytes of "WAVE", fmt chunk and data
  // header, then the samples. For silentWav's 4410 samples that is 36 + 8820 = 8856.
  put32(36 + dataBytes);
  wav += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(rate);
  put32(rate * 2);  // bytes per second
  put16(2);         // bytes per frame
  put16(16);        // bits per sample
  wav += "data";
  put32(dataBytes);
  // Each sample is written as its two's-complement bit pattern, little-endian.
  for (const qint16 sample : samples) put16(quint16(sample));
  return wav;
}

}  // namespace

QByteArray silentWav() {
  constexpr quint32 kRate = 44100;
  // 4410 zero samples at 44100 Hz make a tenth of a second of silence.
  return monoWav(QList<qint16>(kRate / 10, 0), kRate);
}

QByteArray alarmToneWav() {
  // Two seconds of a tone sweeping up and down between 600 and 1200 Hz,
  // twice a second: heard over a hall's noise and not taken for a bell.
  constexpr quint32 kRate = 44100;
  constexpr double kPi = 3.14159265358979323846;
  QList<qint16> samples(kRate * 2);
  double phase = 0;
  for (qsizetype i = 0; i < samples.size(); ++i) {
    const double t = double(i) / kRate;
    // sweep runs from 0 to 1 twice a second, and the triangle maps it to 0..1..0. At t = 0.125 s
    // sweep is 0.25, so the tone is 600 + 600 * 0.5 = 900 Hz; it peaks at 1200 Hz at t = 0.25 s.
    const double sweep = std::fmod(t * 2, 1.0);
    const double hz = 600 + 600 * (sweep < 0.5 ? sweep * 2 : 2 - sweep * 2);
    // Accumulating the phase, rather than computing sin(2 pi hz t), keeps the wave continuous
    // while the frequency changes, so the sweep does not click.
    phase += 2 * kPi * hz / kRate;
    // Scaled to 60 % of full range, about 19660 at the peak.
    samples[i] = qint16(std::sin(phase) * 0.6 * 32767);
  }
  return monoWav(samples, kRate);
}

QStringList layOutProgramFolder(const QString& folder) {
  QStringList failed;
  // Every default below is guarded by this check, so a folder already in use keeps its files.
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
  if (missing(kDefaultAlarmTone) &&
      !writeFileAtomically(joinPath(folder, QLatin1String(kDefaultAlarmTone)), alarmToneWav(),
                           &error)) {
    failed.append(error);
  }
  // The manual comes from the program's Qt resources. A resource that cannot be opened is reported
  // like a failed write.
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
    // Pictures already present are kept. The folder is made only when a picture is to be written,
    // and mkpath leaves an existing folder alone.
    if (QFileInfo::exists(target)) continue;
    QDir().mkpath(joinPath(folder, QStringLiteral("readme_files")));
    QFile picture(pictures.filePath(name));
    if (!picture.open(QIODevice::ReadOnly) ||
        !writeFileAtomically(target, picture.readAll(), &error)) {
      failed.append(QStringLiteral("cannot install %1: %2").arg(name, error));
    }
  }
  // Each failure is logged here as well as returned.
  for (const QString& failure : failed) qCWarning(lcFolder).noquote() << failure;
  return failed;
}

QString GetSysDir() {
  // AppConfigLocation is derived by Qt from the application's organization and application names.
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  QDir().mkpath(dir);
  return dir;
}

}  // namespace belvane
