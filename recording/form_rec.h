#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

#include "recording/transport_control.h"

namespace belvane {

class FormSaveFile;
class Mixer;
class TransportWidget;

/// The recorder. Loading switches the microphone on and opens a fresh copy
/// of the template, mod1.wav, in the transport. New starts over from the
/// template; Save writes the recording into mod1.wav and opens FormSaveFile
/// to copy it somewhere. Closing closes the transport, deletes mod1.wav and
/// closes the save window; the microphone stays on.
class FormRec final : public QDialog {
  Q_OBJECT
 public:
  FormRec(Mixer& mixer, std::unique_ptr<TransportControl> transport, QString programFolder,
          QWidget* parent = nullptr);
  ~FormRec() override;

  TransportControl& transport() const { return *m_transport; }
  TransportWidget* mmc() const { return m_mmc; }
  /// The open save window, or nullptr.
  FormSaveFile* saveWindow() const;

  void cmdNew();
  void cmdSave();

  void done(int result) override;

 private:
  void openWorkingRecording();
  void finish();

  QString m_programFolder;
  std::unique_ptr<TransportControl> m_transport;
  TransportWidget* m_mmc = nullptr;
  QPointer<FormSaveFile> m_saveFile;
  bool m_finished = false;
};

}  // namespace belvane
