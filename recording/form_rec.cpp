/*
 * Builds the recorder window. The constructor switches the microphone line on, makes a fresh
 * working WAV in the program folder and opens it in the transport. New and Save both act on that
 * transport. Save also opens a single non-modal FormSaveFile that copies the working WAV
 * elsewhere. finish() is reached through done() or the destructor and runs only once: it closes
 * the transport, deletes the working file and closes any save window.
 */
#include "recording/form_rec.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/mixer.h"
#include "core/text_table.h"
#include "recording/form_save_file.h"
#include "recording/recording_files.h"
#include "recording/transport_widget.h"
#include "widgets/message_box.h"

namespace belvane {

// A non-modal tool window with a fixed size, a title and a close button only.
FormRec::FormRec(Mixer& mixer, std::unique_ptr<TransportControl> transport, QString programFolder,
                 QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_programFolder(std::move(programFolder)),
      m_transport(std::move(transport)) {
  setObjectName(QStringLiteral("FormRec"));
  setModal(false);
  setWindowTitle(LoadText(11001));

  auto* outer = new QVBoxLayout(this);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  auto* frame1 = new QGroupBox(LoadText(11002), this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  // The transport display reads the transport this dialog owns; the destructor deletes it
  // explicitly so it never outlives the transport.
  m_mmc = new TransportWidget(*m_transport, frame1);
  m_mmc->setMinimumWidth(340);
  (new QVBoxLayout(frame1))->addWidget(m_mmc);
  outer->addWidget(frame1);

  auto* frame2 = new QGroupBox(LoadText(11003), this);
  frame2->setObjectName(QStringLiteral("Frame2"));
  auto* cmdNew = new QPushButton(LoadText(5004), frame2);
  cmdNew->setObjectName(QStringLiteral("CmdNew"));
  auto* cmdSave = new QPushButton(LoadText(5006), frame2);
  cmdSave->setObjectName(QStringLiteral("CmdSave"));
  auto* fileButtons = new QHBoxLayout(frame2);
  fileButtons->addWidget(cmdNew);
  fileButtons->addWidget(cmdSave);
  fileButtons->addStretch();
  outer->addWidget(frame2);

  auto* frame3 = new QGroupBox(LoadText(11004), this);
  frame3->setObjectName(QStringLiteral("Frame3"));
  auto* label1 = new QLabel(LoadText(11005), frame3);
  label1->setObjectName(QStringLiteral("Label1"));
  label1->setWordWrap(true);
  (new QVBoxLayout(frame3))->addWidget(label1);
  outer->addWidget(frame3);

  connect(cmdNew, &QPushButton::clicked, this, &FormRec::cmdNew);
  connect(cmdSave, &QPushButton::clicked, this, &FormRec::cmdSave);

  // The microphone is only unmuted here; nothing in this window mutes it again.
  mixer.UnmuteLine(kMicrophoneMute);
  // Runs last, after the widgets exist, because a failure shows a message box with this dialog as
  // parent.
  openWorkingRecording();
}

FormRec::~FormRec() {
  // Covers a window destroyed without done(), for example at program exit; finish() does nothing
  // when done() already ran it.
  finish();
  // The display goes before the transport it reads, which is a member and
  // would otherwise die first.
  delete m_mmc;
}

FormSaveFile* FormRec::saveWindow() const {
  // The QPointer turns null once the save window is deleted, which WA_DeleteOnClose does when it
  // closes; a hidden but living window counts as not open.
  return m_saveFile && m_saveFile->isVisible() ? m_saveFile.data() : nullptr;
}

void FormRec::openWorkingRecording() {
  QString error;
  // When the template cannot be copied, the transport is left closed and only a message is shown.
  if (!freshWorkingRecording(m_programFolder, &error)) {
    MessageBox::information(this, LoadText(11006) + QStringLiteral("\n\n") + error);
    return;
  }
  m_transport->open(QDir(m_programFolder).filePath(QLatin1String(kWorkingWavName)));
}

void FormRec::cmdNew() {
  // Closing the transport drops the unsaved take before the working file is made afresh from the
  // template.
  m_transport->close();
  openWorkingRecording();
}

void FormRec::cmdSave() {
  // The take is written into the working file first, so the save window copies what was just
  // recorded.
  m_transport->save();
  // An already visible save window is brought to the front instead of opening a second one.
  if (FormSaveFile* open = saveWindow()) {
    open->raise();
    open->activateWindow();
    return;
  }
  // Deletes a save window that still exists but is hidden; deleting a null pointer does nothing.
  delete m_saveFile.data();
  m_saveFile = new FormSaveFile(m_programFolder, this);
  m_saveFile->setAttribute(Qt::WA_DeleteOnClose);
  m_saveFile->show();
}

// accept, reject and the close button all end in done, so the cleanup runs on every way of leaving
// the window.
void FormRec::done(int result) {
  finish();
  QDialog::done(result);
}

// Every way out ends here, also when the program ends with the window open.
void FormRec::finish() {
  // Guards against running twice when done() is followed by the destructor.
  if (m_finished) return;
  m_finished = true;
  m_transport->close();
  // The working WAV goes away with the window; a recording kept only there and not copied
  // elsewhere is lost.
  QFile::remove(QDir(m_programFolder).filePath(QLatin1String(kWorkingWavName)));
  if (m_saveFile) m_saveFile->close();
}

}  // namespace belvane
