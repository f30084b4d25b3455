#pragma once

#include <QDialog>

#include "widgets/picker_frame.h"

namespace belvane {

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

  QLineEdit* textFile() const { return m_frame->pathBox(); }
  FileSystemLists* lists() const { return m_frame->lists(); }

  void ok();

 private:
  QString m_programFolder;
  PickerFrame* m_frame = nullptr;
};

}  // namespace belvane
