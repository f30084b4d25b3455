#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "widgets/picker_frame.h"

class QProgressBar;

namespace belvane {

class DurationProbe;
class DurationTotal;
class Form2;

/// The sound file picker: chooses the file of one of the editor's four file
/// boxes. OK first measures the four files (the progress shows, the event
/// loop runs on, Cancel stops it) and only then fills the box, remembers
/// the folder in musicdir.txt and writes the total into the duration box.
class Form3 : public QDialog {
  Q_OBJECT
 public:
  static constexpr const char* kPattern =
      "*.mp3;*.mid;*.wav;*.midi;*.rmi;*.snd;*.au;*.aif;*.m3u;*.wma";
  /// Builds the preview window for a file; the picker owns what it returns.
  using PreviewFactory = std::function<QWidget*(const QString& file, QWidget* parent)>;

  Form3(Form2& editor, DurationProbe& probe, QString programFolder, PreviewFactory preview = {});
  ~Form3() override;

  /// The editor's file box (1 to 4) that OK fills; any other number fills none.
  int CommandNo = 0;

  QLineEdit* textFile() const { return m_frame->pathBox(); }
  FileSystemLists* lists() const { return m_frame->lists(); }
  bool measuring() const;
  /// The preview window, while it is open.
  QWidget* preview() const { return m_preview; }

  void ok();
  void cancel();
  void test();

 protected:
  /// Every way of closing ends here: a running total stops, the preview closes.
  void done(int result) override;

 private:
  void totalled(double seconds);
  void setMeasuring(bool on);

  QPointer<Form2> m_editor;
  QString m_programFolder;
  PreviewFactory m_previewFactory;
  QPointer<QWidget> m_preview;
  DurationTotal* m_total;
  int m_okCommandNo = 0;
  QString m_okFile;

  PickerFrame* m_frame = nullptr;
  QProgressBar* m_progress = nullptr;
  QPushButton* m_test = nullptr;
};

}  // namespace belvane
