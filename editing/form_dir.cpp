#include "editing/form_dir.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/duration_probe.h"
#include "core/text_table.h"
#include "editing/folder_lists.h"
#include "editing/form2.h"
#include "editing/picker_paths.h"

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

  auto* outer = new QVBoxLayout(this);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  auto* dirRow = new QHBoxLayout;
  m_textDir = new QLineEdit(this);
  m_textDir->setObjectName(QStringLiteral("TextDir"));
  m_textDir->setMinimumWidth(320);
  auto* label = new QLabel(LoadText(4002), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setBuddy(m_textDir);
  dirRow->addWidget(label);
  dirRow->addWidget(m_textDir);
  outer->addLayout(dirRow);

  auto* frame = new QGroupBox(LoadText(4003), this);
  frame->setObjectName(QStringLiteral("Frame1"));
  m_lists = new FileSystemLists(frame, false);
  auto* lists = new QVBoxLayout(frame);
  lists->addWidget(m_lists->drives());
  lists->addWidget(m_lists->folders());
  outer->addWidget(frame);

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("Progress"));
  m_progress->setFormat(QStringLiteral("%v / %m"));
  m_progress->hide();
  outer->addWidget(m_progress);

  auto* buttons = new QHBoxLayout;
  m_ok = new QPushButton(LoadText(1007), this);
  m_ok->setObjectName(QStringLiteral("CmdOk"));
  m_ok->setDefault(true);
  m_cancel = new QPushButton(LoadText(1008), this);
  m_cancel->setObjectName(QStringLiteral("CmdCancel"));
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  outer->addLayout(buttons);

  connect(m_lists->folders(), &FolderList::folderChanged, m_textDir, &QLineEdit::setText);
  connect(m_lists->folders(), &FolderList::folderClicked, m_textDir, &QLineEdit::setText);
  connect(m_ok, &QPushButton::clicked, this, &FormDir::ok);
  connect(m_cancel, &QPushButton::clicked, this, &FormDir::cancel);
  connect(m_total, &DurationTotal::progress, this, [this](int done, int count) {
    m_progress->setMaximum(count);
    m_progress->setValue(done);
  });
  connect(m_total, &DurationTotal::finished, this, &FormDir::totalled);

  defaultMusicFolder(m_programFolder);
  m_lists->showFolder(rememberedFolder(m_programFolder, kMusicDir1File));
  // The editor's folder wins over the list's, even when it is empty.
  m_textDir->setText(editor.dirBox()->text());
}

FormDir::~FormDir() = default;

bool FormDir::measuring() const { return m_total->running(); }

void FormDir::setMeasuring(bool on) {
  m_progress->setVisible(on);
  m_ok->setEnabled(!on);
  m_textDir->setEnabled(!on);
}

void FormDir::ok() {
  if (measuring() || !m_editor) return;
  m_okDir = m_textDir->text();
  const QString folder = m_okDir.trimmed();
  setMeasuring(true);
  m_total->start(folder.isEmpty() ? QStringList()
                                  : plainFilesOf(QDir(m_programFolder).absoluteFilePath(folder)));
}

void FormDir::totalled(double seconds) {
  setMeasuring(false);
  if (m_editor) {
    m_editor->dirBox()->setText(m_okDir);
    m_editor->durationBox()->setText(wholeSeconds(seconds));
  }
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
