/*
 * File helpers for the recorder's program folder: replacing a file by copy and rename, laying out
 * the working recording from its template, resolving a save name to a .wav path, and keeping the
 * last record folder in a one-line settings file. Failures are logged under one category and
 * handed back through an optional error string.
 */
#include "recording/recording_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "core/program_folder.h"
#include "core/settings_file.h"
#include "core/text_table.h"

Q_LOGGING_CATEGORY(lcRecordingFiles, "belvane.recorder.files")

namespace belvane {

namespace fs = std::filesystem;

namespace {

// Goes through Qt's local file-name encoding, so std::filesystem sees the same bytes QFile would
// use.
fs::path toPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// Logs, fills error when one is given, and always returns false so callers can return it directly.
bool fail(QString* error, const QString& message) {
  qCWarning(lcRecordingFiles).noquote() << message;
  if (error) *error = message;
  return false;
}

}  // namespace

bool copyFileReplacing(const QString& from, const QString& to, QString* error) {
  // Process id and counter make each part name unique, e.g. take.wav.part4711-0 then
  // take.wav.part4711-1, so two copies in flight never share a part file.
  static std::atomic<unsigned> serial{0};
  const fs::path target = toPath(to);
  fs::path part = target;
  part +=
      ".part" + std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(serial++);
  std::error_code code;
  fs::copy_file(toPath(from), part, fs::copy_options::overwrite_existing, code);
  // The part lies in the target's folder, so the rename stays on one file system and replaces the
  // target in one step.
  if (!code) fs::rename(part, target, code);
  if (!code) return true;
  // Either step failed: the partial copy is dropped and the message carries the first error.
  std::error_code ignored;
  fs::remove(part, ignored);
  return fail(error, QStringLiteral("cannot copy %1 to %2: %3")
                         .arg(from, to, QString::fromLocal8Bit(code.message().c_str())));
}

bool freshWorkingRecording(const QString& programFolder, QString* error) {
  const QDir folder(programFolder);
  const QString templateWav = folder.filePath(QLatin1String(kTemplateWavName));
  if (!QFileInfo(templateWav).isFile() && !writeFileAtomically(templateWav, silentWav(), error))
    return false;
  return copyFileReplacing(templateWav, folder.filePath(QLatin1String(kWorkingWavName)), error);
}

QString wavTarget(const QString& programFolder, const QString& text) {
  // Example: " take " becomes take.wav in the program folder, "Song.WAV" is kept as it is, and
  // empty text gives ".wav".
  QString target = text.trimmed();
  if (target.right(4).compare(QLatin1String(".wav"), Qt::CaseInsensitive) != 0)
    target += QLatin1String(".wav");
  return QDir(programFolder).absoluteFilePath(target);
}

QString defaultRecordFolder(const QString& programFolder) {
  const QString folder = QDir(programFolder).filePath(LoadText(14004));
  QDir().mkpath(folder);
  return folder;
}

QString rememberedRecordFolder(const QString& programFolder) {
  const QDir program(programFolder);
  const QString stored =
      SettingsFile::readFirstItem(program.filePath(QLatin1String(kRecDirFile))).trimmed();
  // A relative stored path is taken from the program folder; a folder that no longer exists falls
  // back to the default.
  if (!stored.isEmpty() && QFileInfo(program.absoluteFilePath(stored)).isDir())
    return QDir::cleanPath(program.absoluteFilePath(stored));
  return defaultRecordFolder(programFolder);
}

bool rememberRecordFolder(const QString& programFolder, const QString& folder, QString* error) {
  return SettingsFile::write(QDir(programFolder).filePath(QLatin1String(kRecDirFile)), {folder},
                             error);
}

}  // namespace belvane
