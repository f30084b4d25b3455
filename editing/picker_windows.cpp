/*
 * Keeps at most one file picker and one folder picker per PickerWindows, each tracked by a
 * QPointer. Each picker deletes itself on close, and the QPointer then reads as null. open()
 * reuses a picker that is still visible, or builds a new one, and then shows it and brings it to
 * the front.
 */
#include "editing/picker_windows.h"

#include <QLineEdit>

#include "editing/form2.h"

namespace belvane {
namespace {

template <typename T>
T* visible(const QPointer<T>& window) {
  // A closed picker lingers until the event loop deletes it.
  return window && window->isVisible() ? window.data() : nullptr;
}

void bringForward(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

PickerWindows::PickerWindows(DurationProbe& probe, QString programFolder,
                             Form3::PreviewFactory preview)
    : m_probe(probe), m_programFolder(std::move(programFolder)), m_preview(std::move(preview)) {}

// Deletes the pickers that are still alive; for one already deleted on close, data() is null and
// deleting it does nothing.
PickerWindows::~PickerWindows() {
  delete m_form3.data();
  delete m_formDir.data();
}

Form3* PickerWindows::form3() const { return visible(m_form3); }
FormDir* PickerWindows::formDir() const { return visible(m_formDir); }

void PickerWindows::open(Form2& editor, int row) {
  if (row >= 1 && row <= 4) {
    if (!form3()) {
      // A picker that is hidden but not yet deleted goes now, so that only one file picker exists
      // at a time.
      delete m_form3.data();
      m_form3 = new Form3(editor, m_probe, m_programFolder, m_preview);
      m_form3->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Set on every open, also for a reused picker, so it works on the row asked for last and shows
    // that row's file.
    m_form3->CommandNo = row;
    m_form3->textFile()->setText(editor.fileBox(row)->text());
    bringForward(m_form3);
  } else if (row == 5) {
    if (!formDir()) {
      delete m_formDir.data();
      m_formDir = new FormDir(editor, m_probe, m_programFolder);
      m_formDir->setAttribute(Qt::WA_DeleteOnClose);
    }
    bringForward(m_formDir);
  }
}

void PickerWindows::closeAll() {
  // Both live pickers are cancelled, whether they are visible or not.
  if (m_form3) m_form3->cancel();
  if (m_formDir) m_formDir->cancel();
}

}  // namespace belvane
