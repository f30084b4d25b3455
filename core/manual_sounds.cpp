/*
 * Reads and writes the settings files that name hand-rung sounds, and checks whether a path can be
 * rung. checkRingable tests in turn that the path is absolute, that a patient look finds a regular
 * file, and that its name is of a sound type, and it returns the first problem as text for the
 * user. alarmSoundToPlay falls back from the chosen alarm to the folder's tone, and writes that
 * tone again when it is absent.
 */
#include "core/manual_sounds.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "core/file_look.h"
#include "core/program_folder.h"
#include "core/program_table.h"
#include "core/settings_file.h"
#include "core/sound_files.h"

Q_LOGGING_CATEGORY(lcSounds, "belvane.folder.sounds")

namespace belvane {

RingCheck checkRingable(const QString& path) {
  using Problem = RingCheck::Problem;
  // An empty or relative path is refused before the file system is touched.
  if (path.isEmpty() || !QFileInfo(path).isAbsolute()) {
    return {Problem::NotAbsolute,
            QStringLiteral("give the sound file's absolute path, not \"%1\"").arg(path)};
  }
  // lookAtFile gives up once its patience runs out, so a hung mount reports NotAnswering instead
  // of blocking.
  switch (lookAtFile(path).kind) {
    case FileLook::Kind::Missing:
      return {Problem::Missing, QStringLiteral("there is no file %1").arg(path)};
    case FileLook::Kind::Stalled:
      return {Problem::NotAnswering, QStringLiteral("%1 does not answer").arg(path)};
    case FileLook::Kind::Folder:
    case FileLook::Kind::Other:
      return {Problem::NotAFile, QStringLiteral("%1 is not a regular file").arg(path)};
    case FileLook::Kind::Regular:
      break;
  }
  // The sound check goes by the file name, not by the file's first bytes.
  if (!IsSoundFile(QFileInfo(path).fileName())) {
    return {Problem::NotASound, QStringLiteral("%1 is not a sound file Belvane plays").arg(path)};
  }
  return {};
}

QString alarmSound(const QString& programFolder) {
  const QString chosen =
      SettingsFile::readFirstItem(joinPath(programFolder, QLatin1String(kAlarmSoundFile)));
  // An empty setting selects the folder's default tone.
  return chosen.isEmpty() ? joinPath(programFolder, QLatin1String(kDefaultAlarmTone)) : chosen;
}

QString alarmSoundToPlay(const QString& programFolder) {
  const QString chosen = alarmSound(programFolder);
  if (QFileInfo(chosen).isFile()) return chosen;
  const QString tone = joinPath(programFolder, QLatin1String(kDefaultAlarmTone));
  if (!QFileInfo(tone).isFile()) {
    QString error;
    if (!writeFileAtomically(tone, alarmToneWav(), &error))
      qCWarning(lcSounds).noquote() << "cannot write the alarm tone:" << error;
  }
  // When the chosen sound was the tone itself, no warning is given.
  if (chosen != tone)
    qCWarning(lcSounds) << "the alarm sound" << chosen << "is missing; using" << tone;
  return tone;
}

bool setAlarmSound(const QString& programFolder, const QString& path, QString* error) {
  return SettingsFile::write(joinPath(programFolder, QLatin1String(kAlarmSoundFile)),
                             {SettingsItem(path)}, error);
}

QStringList ringNowList(const QString& programFolder) {
  QStringList paths =
      SettingsFile::readItems(joinPath(programFolder, QLatin1String(kRingNowListFile)))
          .value_or(QStringList());
  // Empty entries are dropped, so the list holds only paths.
  paths.removeAll(QString());
  return paths;
}

bool setRingNowList(const QString& programFolder, const QStringList& paths, QString* error) {
  QList<SettingsItem> items;
  for (const QString& path : paths) items.append(SettingsItem(path));
  return SettingsFile::write(joinPath(programFolder, QLatin1String(kRingNowListFile)), items,
                             error);
}

}  // namespace belvane
