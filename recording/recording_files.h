#pragma once

#include <QString>

namespace belvane {

/// The recording template: every recording takes its format.
inline constexpr const char* kTemplateWavName = "mod.wav";
/// The recording being made, while the recorder is open.
inline constexpr const char* kWorkingWavName = "mod1.wav";
/// The folder a recording was last saved in.
inline constexpr const char* kRecDirFile = "recdir.txt";

/// Copies `from` over `to`. The copy is written beside `to` and renamed over
/// it, so `to` is always either the old file or the whole new one.
bool copyFileReplacing(const QString& from, const QString& to, QString* error = nullptr);

/// Makes mod1.wav a fresh copy of mod.wav in the program folder. A template
/// that has gone missing is laid out again first (short silence in the
/// installed format), so that recording can go on.
bool freshWorkingRecording(const QString& programFolder, QString* error = nullptr);

/// The file a save goes to for the text of the file name box: ".wav" is
/// appended unless the text already ends in it (in any case). Surrounding
/// blanks are dropped; a relative name lies in the program folder.
QString wavTarget(const QString& programFolder, const QString& text);

/// The default folder for recordings in the program folder, created when
/// missing.
QString defaultRecordFolder(const QString& programFolder);

/// The folder in recdir.txt when it still exists, else the default folder.
QString rememberedRecordFolder(const QString& programFolder);

/// Replaces recdir.txt with `folder`.
bool rememberRecordFolder(const QString& programFolder, const QString& folder,
                          QString* error = nullptr);

}  // namespace belvane
