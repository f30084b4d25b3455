#pragma once

#include <QString>
#include <QStringList>

namespace belvane {

/// Files of the program folder, beside the settings, that name the sounds
/// rung by hand: the alarm sound chosen in the options and the user's own
/// short list of sounds to ring now. One path per line.
inline constexpr const char* kAlarmSoundFile = "alarmsound.txt";
inline constexpr const char* kRingNowListFile = "ringnow.txt";

/// Whether a file can be rung now, and if not, why, in words for the user.
struct RingCheck {
  enum class Problem { None, NotAbsolute, Missing, NotAnswering, NotAFile, NotASound };
  Problem problem = Problem::None;
  QString text;
  bool ok() const { return problem == Problem::None; }
};
/// Looks at `path` without ever blocking on a file system that does not
/// answer: an absolute path to a regular file of a sound format Belvane plays.
RingCheck checkRingable(const QString& path);

/// The alarm sound: the one chosen in the options, or the folder's own tone.
QString alarmSound(const QString& programFolder);
/// The alarm sound to sound now: the chosen one when it is there, else the
/// folder's own tone, written afresh when it was removed. An alarm must
/// never fail for a missing file.
QString alarmSoundToPlay(const QString& programFolder);
bool setAlarmSound(const QString& programFolder, const QString& path, QString* error);

/// The user's ring-now list, in the order it was made.
QStringList ringNowList(const QString& programFolder);
bool setRingNowList(const QString& programFolder, const QStringList& paths, QString* error);

}  // namespace belvane
