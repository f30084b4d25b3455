#pragma once

#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QStringList>

namespace belvane {

/// The drive list: each mounted file system is a drive, named by its mount
/// point.
class DriveList : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveList(QWidget* parent = nullptr);
  /// Reads the mounted file systems anew.
  void refresh();
  /// Mount point of the current drive.
  QString drive() const;
  /// Makes the drive that holds `path` current, without driveChanged().
  void selectDriveOf(const QString& path);
  /// The longest of `roots` that holds `path`; empty when none does.
  static QString driveOf(const QString& path, const QStringList& roots);

 protected:
  /// File systems mounted since (a USB stick) appear when the list opens.
  void showPopup() override;

 Q_SIGNALS:
  void driveChanged(const QString& root);

 private:
  QStringList roots() const;
};

/// The folder list: the current folder's parent entry and its subfolders.
/// A double click or Enter opens an entry.
class FolderList : public QListWidget {
  Q_OBJECT
 public:
  explicit FolderList(QWidget* parent = nullptr);
  /// Shows `folder`, emitting folderChanged() when it differs.
  void setFolder(const QString& folder);
  QString folder() const { return m_folder; }

 Q_SIGNALS:
  void folderChanged(const QString& folder);
  /// The full path of the entry clicked or reached with the arrow keys.
  void folderClicked(const QString& folder);

 private:
  QString entryPath(const QListWidgetItem* item) const;
  QString m_folder;
  bool m_filling = false;
};

/// The file list: the plain files of one folder that match its patterns
/// (ignoring case), sorted by name.
class FileList : public QListWidget {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);
  /// Patterns separated by ";", as "*.mp3;*.wav".
  void setPattern(const QString& pattern);
  void setFolder(const QString& folder);
  QString folder() const { return m_folder; }
  QStringList fileNames() const;

 Q_SIGNALS:
  /// The file clicked or reached with the arrow keys.
  void fileClicked(const QString& name);

 private:
  void reload();
  QStringList m_patterns;
  QString m_folder;
};

/// Drive, folder and (optionally) file lists that follow one another: a
/// drive change moves the folder list to that drive's last folder, a folder
/// change moves the file list.
class FileSystemLists : public QObject {
  Q_OBJECT
 public:
  FileSystemLists(QWidget* parent, bool withFiles);
  DriveList* drives() const { return m_drives; }
  FolderList* folders() const { return m_folders; }
  /// Null when built without a file list.
  FileList* files() const { return m_files; }
  /// Shows `folder` in the folder list and its drive in the drive list.
  void showFolder(const QString& folder);

 private:
  DriveList* m_drives;
  FolderList* m_folders;
  FileList* m_files = nullptr;
  // Each drive's current folder, as last shown.
  QHash<QString, QString> m_driveFolders;
};

}  // namespace belvane
