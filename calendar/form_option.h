#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace belvane {

class MainWindowCommands;

/// The system options: the action on a no-broadcast day, the broadcast
/// cycle, the Mute button and starting at login. OK stores them and applies
/// the cycle and the Mute button to the main window at once; starting at
/// login is the desktop's autostart entry for this program folder.
class FormOption : public QDialog {
  Q_OBJECT
 public:
  FormOption(QString programFolder, QString passwordFile, MainWindowCommands& mainWindow,
             QWidget* parent = nullptr);

  void accept() override;

  int ActionChoice = 3;
  int CycleChoice = 2;

 private:
  QString m_folder;
  QString m_passwordFile;
  MainWindowCommands& m_main;
  QButtonGroup* m_actions = nullptr;
  QButtonGroup* m_cycles = nullptr;
  QCheckBox* m_disableMute = nullptr;
  QCheckBox* m_startAtLogin = nullptr;
  QLineEdit* m_alarmSound = nullptr;
};

}  // namespace belvane
