#include "recording/form_save_file.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/text_table.h"
#include "editing/folder_lists.h"
#include "recording/recording_files.h"
#include "widgets/message_box.h"

namespace belvane {

namespace {

QString withSlash(const QString& folder) {
  return folder.trimmed().endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

FormSaveFile::FormSaveFile(QString programFolder, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_programFolder(std::move(programFolder)) {
  setObjectName(QStringLiteral("FormSaveFile"));
  setModal(false);
  setWindowTitle(LoadText(14001));

  auto* outer = new QVBoxLayout(this);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  auto* nameRow = new QHBoxLayout;
  m_textFile = new QLineEdit(this);
  m_textFile->setObjectName(QStringLiteral("TextFile"));
  m_textFile->setMinimumWidth(360);
  auto* label = new QLabel(LoadText(14002), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setBuddy(m_textFile);
  nameRow->addWidget(label);
  nameRow->addWidget(m_textFile);
  outer->addLayout(nameRow);

  auto* frame = new QGroupBox(LoadText(14003), this);
  frame->setObjectName(QStringLiteral("Frame1"));
  m_lists = new FileSystemLists(frame, true);
  m_lists->files()->setPattern(QStringLiteral("*.wav"));
  auto* lists = new QGridLayout(frame);
  lists->addWidget(m_lists->drives(), 0, 0);
  lists->addWidget(m_lists->folders(), 1, 0);
  lists->addWidget(m_lists->files(), 0, 1, 2, 1);
  outer->addWidget(frame);

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(LoadText(1007), this);
  ok->setObjectName(QStringLiteral("CmdOk"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(LoadText(1008), this);
  cancel->setObjectName(QStringLiteral("CmdCancel"));
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  outer->addLayout(buttons);

  connect(m_lists->folders(), &FolderList::folderChanged, this, &FormSaveFile::showFolderPath);
  connect(m_lists->files(), &FileList::fileClicked, this, [this](const QString& name) {
    m_textFile->setText(withSlash(m_lists->folders()->folder()) + name);
  });
  connect(ok, &QPushButton::clicked, this, &FormSaveFile::ok);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  defaultRecordFolder(m_programFolder);
  m_lists->showFolder(rememberedRecordFolder(m_programFolder));
  showFolderPath(m_lists->folders()->folder());
}

void FormSaveFile::showFolderPath(const QString& folder) { m_textFile->setText(withSlash(folder)); }

void FormSaveFile::ok() {
  const QString target = wavTarget(m_programFolder, m_textFile->text());
  QString error;
  if (!copyFileReplacing(QDir(m_programFolder).filePath(QLatin1String(kWorkingWavName)), target,
                         &error)) {
    MessageBox::information(this, LoadText(14005) + QStringLiteral("\n\n") + error);
    return;
  }
  rememberRecordFolder(m_programFolder, m_lists->folders()->folder());
  accept();
}

}  // namespace belvane
