#pragma once

#include <QDialog>

class QLineEdit;

namespace belvane {

class FileSystemLists;

/// Saves the recording (mod1.wav) under a name the user chooses, in the
/// drive, folder and file lists of the pickers. It opens in the folder of
/// the last save while that exists, else in the default folder. A click on
/// a file names it, so that saving overwrites it. OK copies mod1.wav as it
/// is then; a copy that fails is said in a message box and the window stays
/// open.
class FormSaveFile final : public QDialog {
  Q_OBJECT
 public:
  explicit FormSaveFile(QString programFolder, QWidget* parent = nullptr);

  QLineEdit* textFile() const { return m_textFile; }
  FileSystemLists* lists() const { return m_lists; }

  void ok();

 private:
  void showFolderPath(const QString& folder);

  QString m_programFolder;
  QLineEdit* m_textFile = nullptr;
  FileSystemLists* m_lists = nullptr;
};

}  // namespace belvane
