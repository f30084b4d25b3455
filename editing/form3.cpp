/*
 * The sound file picker for one of the editor's four file boxes, built from a PickerFrame with a
 * hidden progress bar and a Test button. OK fixes the chosen row and path, passes four file paths
 * to a DurationTotal, and disables OK, Test and the path box while it runs. The total's progress
 * drives the bar. When the total's finished signal arrives, totalled copies the path into the
 * editor, remembers its folder, writes the whole seconds into the duration box and accepts. Every
 * close goes through done, which stops the total and closes the preview.
 */
#include "editing/form3.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "core/duration_probe.h"
#include "core/text_table.h"
#include "editing/form2.h"
#include "editing/picker_paths.h"
#include "widgets/folder_lists.h"

namespace belvane {

// The editor is the dialog's parent; m_editor is a QPointer, so OK and totalled can tell when the
// editor is gone.
Form3::Form3(Form2& editor, DurationProbe& probe, QString programFolder, PreviewFactory preview)
    : QDialog(&editor, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_editor(&editor),
      m_programFolder(std::move(programFolder)),
      m_previewFactory(std::move(preview)),
      m_total(new DurationTotal(probe, this)) {
  setObjectName(QStringLiteral("Form3"));
  setModal(false);
  setWindowTitle(LoadText(3001));

  m_frame = new PickerFrame(this, {.pathName = QStringLiteral("TextFile"),
                                   .label = LoadText(3002),
                                   .listsCaption = LoadText(3003),
                                   .pathWidth = 360,
                                   .filePattern = QLatin1String(kPattern)});

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("Progress"));
  m_progress->setFormat(QStringLiteral("%v / %m"));
  m_progress->hide();
  m_frame->addBelowLists(m_progress);

  m_test = new QPushButton(LoadText(3004), this);
  m_test->setObjectName(QStringLiteral("CmdTest"));
  m_frame->addLeadingButton(m_test);

  connect(m_test, &QPushButton::clicked, this, &Form3::test);
  connect(m_frame->okButton(), &QPushButton::clicked, this, &Form3::ok);
  // The bar shows files done over file count through its "%v / %m" format. The maximum is set on
  // every signal because the count is known only once measuring starts.
  connect(m_total, &DurationTotal::progress, this, [this](int done, int count) {
    m_progress->setMaximum(count);
    m_progress->setValue(done);
  });
  connect(m_total, &DurationTotal::finished, this, &Form3::totalled);

  defaultMusicFolder(m_programFolder);
  // The list opens on the folder last remembered under kMusicDirFile, the same key that totalled
  // writes.
  lists()->showFolder(rememberedFolder(m_programFolder, kMusicDirFile));
}

Form3::~Form3() = default;

bool Form3::measuring() const { return m_total->running(); }

void Form3::setMeasuring(bool on) {
  m_progress->setVisible(on);
  // The casts give the initializer list a single element type, so one loop can switch all three
  // widgets.
  for (QWidget* widget : {static_cast<QWidget*>(m_frame->okButton()), static_cast<QWidget*>(m_test),
                          static_cast<QWidget*>(textFile())})
    widget->setEnabled(!on);
}

void Form3::ok() {
  // A second OK while a total runs does nothing, and so does OK once the editor is gone.
  if (measuring() || !m_editor) return;
  // What OK stores is fixed now: a later Open button only changes the boxes.
  m_okCommandNo = CommandNo;
  m_okFile = textFile()->text();
  QStringList paths;
  // Only row CommandNo takes the picker's path; the other rows keep their box text. Example:
  // CommandNo 2 with a.mp3 measures box 1, a.mp3, box 3 and box 4. A CommandNo outside 1 to 4
  // measures the four boxes as they stand.
  for (int row = 1; row <= 4; ++row)
    paths.append(row == m_okCommandNo ? m_okFile : m_editor->fileBox(row)->text());
  setMeasuring(true);
  m_total->start(paths);
}

void Form3::totalled(double seconds) {
  setMeasuring(false);
  if (m_editor) {
    // With a row outside 1 to 4 no box is filled, but the folder is still remembered and the
    // duration is still written.
    if (m_okCommandNo >= 1 && m_okCommandNo <= 4)
      m_editor->fileBox(m_okCommandNo)->setText(m_okFile);
    rememberFolder(m_programFolder, kMusicDirFile, FolderOfPath(m_okFile));
    m_editor->durationBox()->setText(wholeSeconds(seconds));
  }
  accept();
}

void Form3::cancel() { reject(); }

void Form3::test() {
  if (!m_previewFactory) return;
  // Only one preview exists at a time. m_preview is a QPointer, and WA_DeleteOnClose deletes a
  // closed preview, which nulls the pointer, so the next Test builds a fresh one.
  if (!m_preview) {
    m_preview = m_previewFactory(textFile()->text().trimmed(), this);
    // The factory may return null; then Test shows nothing.
    if (!m_preview) return;
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
  }
  m_preview->show();
  m_preview->raise();
  m_preview->activateWindow();
}

// Accept, reject and the close button all end here, so the total is cancelled and the controls are
// enabled again before the dialog closes.
void Form3::done(int result) {
  m_total->cancel();
  setMeasuring(false);
  if (m_preview) m_preview->close();
  QDialog::done(result);
}

}  // namespace belvane
