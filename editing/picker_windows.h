#pragma once

#include <QPointer>

#include "editing/form3.h"
#include "editing/form_dir.h"

namespace belvane {

/// Opens the editor's pickers: rows 1 to 4 the file picker, row 5 the
/// folder picker. A picker that is open is only brought forward; the file
/// picker then takes the new row and that row's file.
class PickerWindows {
 public:
  PickerWindows(DurationProbe& probe, QString programFolder, Form3::PreviewFactory preview = {});
  ~PickerWindows();

  void open(Form2& editor, int row);
  void closeAll();
  /// The open pickers, or null.
  Form3* form3() const;
  FormDir* formDir() const;

 private:
  DurationProbe& m_probe;
  QString m_programFolder;
  Form3::PreviewFactory m_preview;
  QPointer<Form3> m_form3;
  QPointer<FormDir> m_formDir;
};

}  // namespace belvane
