#include "editing/form3.h"

#include <QGridLayout>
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

  auto* outer = new QVBoxLayout(this);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  auto* fileRow = new QHBoxLayout;
  m_textFile = new QLineEdit(this);
  m_textFile->setObjectName(QStringLiteral("TextFile"));
  m_textFile->setMinimumWidth(360);
  auto* label = new QLabel(LoadText(3002), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setBuddy(m_textFile);
  fileRow->addWidget(label);
  fileRow->addWidget(m_textFile);
  outer->addLayout(fileRow);

  auto* frame = new QGroupBox(LoadText(3003), this);
  frame->setObjectName(QStringLiteral("Frame1"));
  m_lists = new FileSystemLists(frame, true);
  auto* grid = new QGridLayout(frame);
  grid->addWidget(m_lists->drives(), 0, 0);
  grid->addWidget(m_lists->folders(), 1, 0);
  grid->addWidget(m_lists->files(), 0, 1, 2, 1);
  m_lists->files()->setPattern(QLatin1String(kPattern));
  outer->addWidget(frame);

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("Progress"));
  m_progress->setFormat(QStringLiteral("%v / %m"));
  m_progress->hide();
  outer->addWidget(m_progress);

  auto* buttons = new QHBoxLayout;
  m_test = new QPushButton(LoadText(3004), this);
  m_test->setObjectName(QStringLiteral("CmdTest"));
  m_ok = new QPushButton(LoadText(1007), this);
  m_ok->setObjectName(QStringLiteral("CmdOk"));
  m_ok->setDefault(true);
  m_cancel = new QPushButton(LoadText(1008), this);
  m_cancel->setObjectName(QStringLiteral("CmdCancel"));
  buttons->addWidget(m_test);
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  outer->addLayout(buttons);

  connect(m_lists->files(), &FileList::fileClicked, this, [this](const QString& name) {
    QString folder = m_lists->folders()->folder();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    m_textFile->setText(folder + name);
  });
  connect(m_test, &QPushButton::clicked, this, &Form3::test);
  connect(m_ok, &QPushButton::clicked, this, &Form3::ok);
  connect(m_cancel, &QPushButton::clicked, this, &Form3::cancel);
  connect(m_total, &DurationTotal::progress, this, [this](int done, int count) {
    m_progress->setMaximum(count);
    m_progress->setValue(done);
  });
  connect(m_total, &DurationTotal::finished, this, &Form3::totalled);

  defaultMusicFolder(m_programFolder);
  m_lists->showFolder(rememberedFolder(m_programFolder, kMusicDirFile));
}

Form3::~Form3() = default;

bool Form3::measuring() const { return m_total->running(); }

void Form3::setMeasuring(bool on) {
  m_progress->setVisible(on);
  for (QWidget* widget : {static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_test),
                          static_cast<QWidget*>(m_textFile)})
    widget->setEnabled(!on);
}

void Form3::ok() {
  if (measuring() || !m_editor) return;
  // What OK stores is fixed now: a later Open button only changes the boxes.
  m_okCommandNo = CommandNo;
  m_okFile = m_textFile->text();
  QStringList paths;
  for (int row = 1; row <= 4; ++row)
    paths.append(row == m_okCommandNo ? m_okFile : m_editor->fileBox(row)->text());
  setMeasuring(true);
  m_total->start(paths);
}

void Form3::totalled(double seconds) {
  setMeasuring(false);
  if (m_editor) {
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
  if (!m_preview) {
    m_preview = m_previewFactory(m_textFile->text().trimmed(), this);
    if (!m_preview) return;
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
  }
  m_preview->show();
  m_preview->raise();
  m_preview->activateWindow();
}

void Form3::done(int result) {
  m_total->cancel();
  setMeasuring(false);
  if (m_preview) m_preview->close();
  QDialog::done(result);
}

}  // namespace belvane
