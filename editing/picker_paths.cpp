/*
 * Path helpers for the two pickers. They take the folder part of a file path and give a default
 * sound folder inside the program folder, creating it when needed. They also keep a remembered
 * folder in a small settings file in the program folder: rememberedFolder reads it back and falls
 * back to the default, and rememberFolder replaces it. plainFilesOf lists the files of one folder
 * as full paths.
 */
#include "editing/picker_paths.h"

#include <QDir>
#include <QFileInfo>

#include "core/program_table.h"
#include "core/settings_file.h"
#include "core/text_table.h"

namespace belvane {

QString FolderOfPath(const QString& path) {
  // For example, "/x/a.wav" has its last slash at 2 and gives "/x"; "a.wav" has none and comes
  // back whole.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return path;
  // A file at the root keeps "/" as its folder instead of an empty string.
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

QString defaultMusicFolder(const QString& programFolder) {
  const QString folder = QDir(programFolder).filePath(LoadText(3005));
  QDir().mkpath(folder);
  return folder;
}

QString rememberedFolder(const QString& programFolder, const char* fileName) {
  const QDir program(programFolder);
  const QString stored =
      SettingsFile::readFirstItem(program.filePath(QLatin1String(fileName))).trimmed();
  // An empty stored line is not passed to absoluteFilePath, so an empty entry does not resolve to
  // any path and falls through to the default.
  const QString folder = stored.isEmpty() ? QString() : program.absoluteFilePath(stored);
  // The name must exist and also be a folder, so a stored file name is rejected; cleanPath drops
  // "." and ".." parts before the folder is returned.
  if (FolderExist(folder) && QFileInfo(folder).isDir()) return QDir::cleanPath(folder);
  return defaultMusicFolder(programFolder);
}

bool rememberFolder(const QString& programFolder, const char* fileName, const QString& folder,
                    QString* error) {
  return SettingsFile::write(QDir(programFolder).filePath(QLatin1String(fileName)), {folder},
                             error);
}

QStringList plainFilesOf(const QString& folder) {
  QStringList paths;
  const QDir dir(folder);
  // QDir::Files without QDir::Hidden leaves out hidden files and subfolders; Unsorted keeps the
  // order the directory gives.
  for (const QString& name : dir.entryList(QDir::Files, QDir::Unsorted))
    paths.append(dir.filePath(name));
  return paths;
}

}  // namespace belvane
