#pragma once

#include <QString>
#include <QStringList>

namespace belvane {

inline constexpr const char* kWebSite = "https://belvane.example.org/";
inline constexpr const char* kManualFileName = "readme.htm";
inline constexpr const char* kPasswordFileName = "mspw.dll";
/// The alarm tone every program folder is given at its first start.
inline constexpr const char* kDefaultAlarmTone = "alarm.wav";

/// Lays out, in a program folder that lacks them, the files Belvane is
/// installed with: the empty default table, template and scratch table, the
/// settings at their defaults, the recording template, the alarm tone and
/// the user's manual.
/// Files that exist are never touched. Returns what could not be made.
QStringList layOutProgramFolder(const QString& folder);

/// A short silent 44,100 Hz, 16-bit, mono PCM WAV file.
QByteArray silentWav();
/// The default alarm tone, a WAV file of the same kind.
QByteArray alarmToneWav();

/// Belvane's per-user configuration folder, made if missing.
QString GetSysDir();

}  // namespace belvane
