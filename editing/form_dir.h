#pragma once

#include <QDialog>
#include <QPointer>

#include "widgets/picker_frame.h"

class QProgressBar;

namespace belvane {

class DurationProbe;
class DurationTotal;
class Form2;

/// The folder picker: chooses the editor's folder. OK measures every plain
/// file of the folder (sound or not; what cannot be measured adds 0) with
/// progress and a working Cancel, and only then fills the folder box, writes
/// the total into the duration box and remembers the folder in musicdir1.txt.
class FormDir : public QDialog {
  Q_OBJECT
 public:
  FormDir(Form2& editor, DurationProbe& probe, QString programFolder);
  ~FormDir() override;

  QLineEdit* textDir() const { return m_frame->pathBox(); }
  FileSystemLists* lists() const { return m_frame->lists(); }
  bool measuring() const;

  void ok();
  void cancel();

 protected:
  /// Every way of closing ends here: a running total stops.
  void done(int result) override;

 private:
  void totalled(double seconds);
  void setMeasuring(bool on);

  QPointer<Form2> m_editor;
  QString m_programFolder;
  DurationTotal* m_total;
  QString m_okDir;

  PickerFrame* m_frame = nullptr;
  QProgressBar* m_progress = nullptr;
};

}  // namespace belvane
