/*
 * Builds the save window for a recording. A PickerFrame supplies the path box, the drive, folder
 * and file lists and the OK button. Opening a folder in the lists copies that folder's path into
 * the path box, so the name is typed after it. OK resolves the typed text to a WAV target and
 * copies the working WAV over it. Only a successful copy remembers the folder for the next time
 * and closes the window.
 */
#include "recording/form_save_file.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "core/text_table.h"
#include "recording/recording_files.h"
#include "widgets/folder_lists.h"
#include "widgets/message_box.h"

namespace belvane {

FormSaveFile::FormSaveFile(QString programFolder, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_programFolder(std::move(programFolder)) {
  setObjectName(QStringLiteral("FormSaveFile"));
  setModal(false);
  setWindowTitle(LoadText(14001));

  // The file list only shows .wav files; the path box carries the object name TextFile.
  m_frame = new PickerFrame(this, {.pathName = QStringLiteral("TextFile"),
                                   .label = LoadText(14002),
                                   .listsCaption = LoadText(14003),
                                   .pathWidth = 360,
                                   .filePattern = QStringLiteral("*.wav")});
  // A folder opened in the list is where the recording goes, under a name
  // still to be typed.
  connect(lists()->folders(), &FolderList::folderChanged, this,
          [this] { textFile()->setText(m_frame->folderPath()); });
  connect(m_frame->okButton(), &QPushButton::clicked, this, &FormSaveFile::ok);

  // Prepares the default record folder before the remembered one is looked up, so the lookup has a
  // folder to fall back on.
  defaultRecordFolder(m_programFolder);
  lists()->showFolder(rememberedRecordFolder(m_programFolder));
  textFile()->setText(m_frame->folderPath());
}

void FormSaveFile::ok() {
  // wavTarget turns the typed text into the destination path, relative to the program folder.
  const QString target = wavTarget(m_programFolder, textFile()->text());
  QString error;
  // Copies the working WAV as it is now, replacing any file of that name at the target.
  if (!copyFileReplacing(QDir(m_programFolder).filePath(QLatin1String(kWorkingWavName)), target,
                         &error)) {
    // On failure the message carries the copy's reason after a blank line, and the window stays
    // open for another name.
    MessageBox::information(this, LoadText(14005) + QStringLiteral("\n\n") + error);
    return;
  }
  // The folder remembered is the one shown in the folder list, which may differ from the folder
  // typed in the path box.
  rememberRecordFolder(m_programFolder, lists()->folders()->folder());
  accept();
}

}  // namespace belvane
