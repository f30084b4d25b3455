#pragma once

#include <QString>
#include <QStringList>

namespace belvane {

/// Remembered folder of the sound file picker and of the folder picker.
inline constexpr const char* kMusicDirFile = "musicdir.txt";
inline constexpr const char* kMusicDir1File = "musicdir1.txt";

/// The folder part of a file path: the text before the last "/"; a path
/// whose only "/" is its first character gives "/"; a path without "/" is
/// returned whole.
QString FolderOfPath(const QString& path);

/// The default folder of sound files ("music" in the program folder),
/// created when missing.
QString defaultMusicFolder(const QString& programFolder);

/// The folder stored in `fileName` of the program folder when it names an
/// existing folder (a relative name is taken from the program folder);
/// otherwise the default folder.
QString rememberedFolder(const QString& programFolder, const char* fileName);

/// Replaces `fileName` of the program folder with `folder` in quotes.
bool rememberFolder(const QString& programFolder, const char* fileName, const QString& folder,
                    QString* error = nullptr);

/// The plain files of `folder` (no hidden files, no subfolders), as paths.
QStringList plainFilesOf(const QString& folder);

}  // namespace belvane
