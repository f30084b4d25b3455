/*
 * Three linked widgets for picking a place on disk: a combo box of mounted volumes, a list of a
 * folder's subfolders, and a list of that folder's files matching patterns. FileSystemLists wires
 * them together, so choosing a drive reopens the folder last shown on that drive. Any folder
 * change selects the folder's drive, remembers the folder for that drive and reloads the file
 * list. FolderList keeps each entry's full path in Qt::UserRole, while FileList's entries are bare
 * names within its folder.
 */
#include "widgets/folder_lists.h"

#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QStorageInfo>

namespace belvane {

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("Drive1"));
  refresh();
  connect(this, &QComboBox::activated, this, [this] { Q_EMIT driveChanged(drive()); });
}

void DriveList::refresh() {
  // The current root is kept so that a refresh when the popup opens does not move the selection;
  // signals are blocked so the rebuild emits nothing.
  const QString current = drive();
  QSignalBlocker block(this);
  clear();
  QStringList seen;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    // Volumes that are not ready are skipped, and a root mounted twice is listed once.
    if (!volume.isValid() || !volume.isReady() || seen.contains(root)) continue;
    seen.append(root);
    const QString name = volume.displayName();
    addItem(name == root ? root : QStringLiteral("%1 [%2]").arg(root, name), root);
  }
  // / is always offered, so driveOf finds a root for any absolute path.
  if (findData(QStringLiteral("/")) < 0) addItem(QStringLiteral("/"), QStringLiteral("/"));
  const int index = findData(current);
  // If the current root has gone, the selection falls back to the first entry.
  setCurrentIndex(index < 0 ? 0 : index);
}

void DriveList::showPopup() {
  refresh();
  QComboBox::showPopup();
}

QString DriveList::drive() const { return currentData().toString(); }

QStringList DriveList::roots() const {
  QStringList all;
  for (int i = 0; i < count(); ++i) all.append(itemData(i).toString());
  return all;
}

QString DriveList::driveOf(const QString& path, const QStringList& roots) {
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QString best;
  for (const QString& root : roots) {
    // The longest matching root wins: with roots / and /media/usb, /media/usb/bells gives
    // /media/usb, while /media/usbx gives / because the prefix must end at a slash.
    const bool holds =
        root == QLatin1String("/") || clean == root || clean.startsWith(root + QLatin1Char('/'));
    if (holds && root.size() > best.size()) best = root;
  }
  // Empty only when no root matches.
  return best;
}

void DriveList::selectDriveOf(const QString& path) {
  const int index = findData(driveOf(path, roots()));
  if (index < 0) return;
  QSignalBlocker block(this);
  setCurrentIndex(index);
}

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("Dir1"));
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { setFolder(entryPath(item)); });
  connect(this, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { Q_EMIT folderClicked(entryPath(item)); });
  // An entry reached with the arrow keys counts as clicked.
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> selected = selectedItems();
    // m_filling mutes the selections that setFolder's own rebuild causes, so only a user's
    // movement reports a click.
    if (!m_filling && !selected.isEmpty()) Q_EMIT folderClicked(entryPath(selected.first()));
  });
}

QString FolderList::entryPath(const QListWidgetItem* item) const {
  return item->data(Qt::UserRole).toString();
}

void FolderList::setFolder(const QString& folder) {
  const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  // Compared before m_folder is overwritten: reopening the same folder still rebuilds the list but
  // emits no folderChanged.
  const bool changed = clean != m_folder;
  m_folder = clean;
  {
    // The rollback clears m_filling when the block ends, before folderChanged is emitted.
    const QScopedValueRollback filling(m_filling, true);
    clear();
    QDir dir(clean);
    auto add = [this](const QString& text, const QString& path) {
      auto* item = new QListWidgetItem(text, this);
      item->setData(Qt::UserRole, path);
    };
    // Row 0 names the folder itself and carries its own path, so activating it reloads the same
    // folder; ".." is left out at a root.
    add(QStringLiteral("[%1]").arg(clean), clean);
    if (!dir.isRoot()) add(QStringLiteral(".."), QDir::cleanPath(dir.absoluteFilePath("..")));
    for (const QString& name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
      add(name, dir.absoluteFilePath(name));
    setCurrentRow(0);
  }
  if (changed) Q_EMIT folderChanged(m_folder);
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("File1"));
  connect(this, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { Q_EMIT fileClicked(item->text()); });
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty()) Q_EMIT fileClicked(selected.first()->text());
  });
}

void FileList::setPattern(const QString& pattern) {
  // "*.wav;*.mp3" lists both kinds; an empty pattern gives no filters, which QDir treats as every
  // file.
  m_patterns = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  reload();
}

void FileList::setFolder(const QString& folder) {
  m_folder = folder;
  reload();
}

QStringList FileList::fileNames() const {
  QStringList names;
  for (int i = 0; i < count(); ++i) names.append(item(i)->text());
  return names;
}

void FileList::reload() {
  clear();
  // With no folder set, the list stays empty rather than showing the working directory.
  if (m_folder.isEmpty()) return;
  // Without QDir::CaseSensitive the patterns ignore case: "BELL.WAV" is a wav.
  addItems(QDir(m_folder).entryList(m_patterns, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

FileSystemLists::FileSystemLists(QWidget* parent, bool withFiles)
    : QObject(parent), m_drives(new DriveList(parent)), m_folders(new FolderList(parent)) {
  if (withFiles) m_files = new FileList(parent);
  connect(m_drives, &DriveList::driveChanged, this, [this](const QString& root) {
    // A drive defaults to its root; a remembered folder that no longer exists also falls back to
    // the root.
    const QString folder = m_driveFolders.value(root, root);
    m_folders->setFolder(QFileInfo(folder).isDir() ? folder : root);
  });
  connect(m_folders, &FolderList::folderChanged, this, [this](const QString& folder) {
    // Changes made in the folder list itself, such as going up to /, move the drive selection too,
    // and the folder is remembered under the drive now selected.
    m_drives->selectDriveOf(folder);
    m_driveFolders.insert(m_drives->drive(), folder);
    if (m_files) m_files->setFolder(folder);
  });
}

void FileSystemLists::showFolder(const QString& folder) {
  m_folders->setFolder(folder);
  m_drives->selectDriveOf(m_folders->folder());
  m_driveFolders.insert(m_drives->drive(), m_folders->folder());
  // setFolder emits folderChanged only when the folder differs, and that already updates drive and
  // files; these lines also cover showing the same folder again, and they reload the files only
  // when the file list's folder differs.
  if (m_files && m_files->folder() != m_folders->folder()) m_files->setFolder(m_folders->folder());
}

}  // namespace belvane
