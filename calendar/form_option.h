#pragma once

#include <QDialog>

#include "web/web_page_settings.h"
#include "zones/zone_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace belvane {

class MainWindowCommands;
class OutputDevices;
class WebPageFrame;
class ZoneOptionsFrame;

/// The system options: the action on a no-broadcast day, the broadcast
/// cycle, the Mute button, starting at login, the alarm sound and the output
/// device. OK stores them and applies the cycle and the Mute button to the
/// main window at once; starting at login is the desktop's autostart entry
/// for this program folder; the output device is read by the player as each
/// item starts. The output devices offered are those `outputDevices` lists
/// when the window opens, after the default output; without it, only the
/// default and the stored choice are offered. The web page's settings are
/// stored for the broadcaster's page server to read, and the zones and their
/// Snapcast server for the player.
class FormOption : public QDialog {
  Q_OBJECT
 public:
  FormOption(QString programFolder, QString passwordFile, MainWindowCommands& mainWindow,
             QWidget* parent = nullptr, const OutputDevices* outputDevices = nullptr);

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
  QComboBox* m_outputDevice = nullptr;  // each entry's data: the device's name, or empty
  WebPageFrame* m_webPage = nullptr;
  /// As read at opening; a damaged file reads as the defaults.
  WebPageSettings m_storedWebPage;
  bool m_webPageFileDamaged = false;
  ZoneOptionsFrame* m_zones = nullptr;
  /// As read at opening; damaged files read as no zones.
  ZoneSettings m_storedZones;
};

}  // namespace belvane
