/*
 * The folder picker for the editor's folder box, built from a PickerFrame, a hidden progress bar
 * and a DurationTotal. The path box starts with the editor's folder and follows the folder list.
 * OK resolves the box against the program folder and totals the plain files there, with OK and the
 * path box locked until the total finishes. totalled then writes the folder text and whole seconds
 * into the editor, remembers the folder under kMusicDir1File and accepts. Every close goes through
 * done, which stops a running total.
 */
#include "editing/form_dir.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "core/duration_probe.h"
#include "core/text_table.h"
#include "editing/form2.h"
#include "editing/picker_paths.h"
#include "widgets/folder_lists.h"

namespace belvane {

FormDir::FormDir(Form2& editor, DurationProbe& probe, QString programFolder)
    : QDialog(&editor, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_editor(&editor),
      m_programFolder(std::move(programFolder)),
      m_total(new DurationTotal(probe, this)) {
  setObjectName(QStringLiteral("FormDir"));
  setModal(false);
  setWindowTitle(LoadText(4001));

  m_frame = new PickerFrame(this, {.pathName = QStringLiteral("TextDir"),
                                   .label = LoadText(4002),
                                   .listsCaption = LoadText(4003),
                                   .pathWidth = 320});

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("Progress"));
  m_progress->setFormat(QStringLiteral("%v / %m"));
  m_progress->hide();
  m_frame->addBelowLists(m_progress);

  // Both changing and clicking a folder copy its path into the box, so either one picks it.
  connect(lists()->folders(), &FolderList::folderChanged, textDir(), &QLineEdit::setText);
  connect(lists()->folders(), &FolderList::folderClicked, textDir(), &QLineEdit::setText);
  connect(m_frame->okButton(), &QPushButton::clicked, this, &FormDir::ok);
  // The bar shows files done over file count; the maximum comes with each signal.
  connect(m_total, &DurationTotal::progress, this, [this](int done, int count) {
    m_progress->setMaximum(count);
    m_progress->setValue(done);
  });
  connect(m_total, &DurationTotal::finished, this, &FormDir::totalled);

  defaultMusicFolder(m_programFolder);
  lists()->showFolder(rememberedFolder(m_programFolder, kMusicDir1File));
  // The editor's folder wins over the list's, even when it is empty.
  textDir()->setText(editor.dirBox()->text());
}

FormDir::~FormDir() = default;

bool FormDir::measuring() const { return m_total->running(); }

void FormDir::setMeasuring(bool on) {
  m_progress->setVisible(on);
  m_frame->okButton()->setEnabled(!on);
  textDir()->setEnabled(!on);
}

void FormDir::ok() {
  if (measuring() || !m_editor) return;
  m_okDir = textDir()->text();
  const QString folder = m_okDir.trimmed();
  setMeasuring(true);
  // An empty or blank box measures an empty list, which still runs through start and finished. A
  // relative folder resolves against the program folder; an absolute one stays as it is.
  m_total->start(folder.isEmpty() ? QStringList()
                                  : plainFilesOf(QDir(m_programFolder).absoluteFilePath(folder)));
}

void FormDir::totalled(double seconds) {
  setMeasuring(false);
  if (m_editor) {
    // The box text goes back untrimmed, as it was typed.
    m_editor->dirBox()->setText(m_okDir);
    m_editor->durationBox()->setText(wholeSeconds(seconds));
  }
  // The folder is remembered even when the editor is already gone.
  rememberFolder(m_programFolder, kMusicDir1File, m_okDir);
  accept();
}

void FormDir::cancel() { reject(); }

void FormDir::done(int result) {
  m_total->cancel();
  setMeasuring(false);
  QDialog::done(result);
}

}  // namespace belvane
