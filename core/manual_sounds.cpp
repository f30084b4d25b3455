#include "core/manual_sounds.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "core/program_folder.h"
#include "core/program_table.h"
#include "core/settings_file.h"

Q_LOGGING_CATEGORY(lcSounds, "belvane.folder.sounds")

namespace belvane {

QString alarmSound(const QString& programFolder) {
  const QString chosen =
      SettingsFile::readFirstItem(joinPath(programFolder, QLatin1String(kAlarmSoundFile)));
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
