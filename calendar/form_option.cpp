#include "calendar/form_option.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "calendar/autostart_entry.h"
#include "calendar/no_broadcast_settings.h"
#include "calendar/web_page_frame.h"
#include "calendar/zone_options_frame.h"
#include "core/manual_sounds.h"
#include "core/output_devices.h"
#include "core/program_folder.h"
#include "core/program_table.h"
#include "core/settings_file.h"
#include "core/text_table.h"
#include "protection/password_store.h"
#include "widgets/main_window_commands.h"
#include "widgets/message_box.h"

namespace belvane {
namespace {

QButtonGroup* addOptions(QWidget* owner, QVBoxLayout* layout, const char* frameName, int frameText,
                         const char* optionName, std::initializer_list<int> texts) {
  auto* frame = new QGroupBox(LoadText(frameText));
  frame->setObjectName(QLatin1String(frameName));
  auto* frameLayout = new QVBoxLayout(frame);
  auto* group = new QButtonGroup(owner);
  int index = 1;
  for (int text : texts) {
    auto* option = new QRadioButton(LoadText(text));
    option->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(optionName)).arg(index));
    group->addButton(option, index++);
    frameLayout->addWidget(option);
  }
  layout->addWidget(frame);
  return group;
}

// The default output first, then each device present, then the stored
// choice when it is missing now, so that it is neither lost nor taken for
// one that plays.
QComboBox* outputDeviceList(const OutputDevices* devices, const OutputDevice& stored) {
  auto* list = new QComboBox;
  list->setObjectName(QStringLiteral("CboOutputDevice"));
  list->setAccessibleName(LoadText(22001));
  list->addItem(LoadText(22002), QString());
  bool storedPresent = stored.name.isEmpty();
  for (const OutputDevice& device : devices ? devices->list() : QList<OutputDevice>()) {
    list->addItem(device.description.isEmpty() ? device.name : device.description, device.name);
    storedPresent = storedPresent || device.name == stored.name;
  }
  if (!storedPresent) {
    list->addItem(
        LoadText(22003).arg(stored.description.isEmpty() ? stored.name : stored.description),
        stored.name);
  }
  list->setCurrentIndex(std::max(0, list->findData(stored.name)));
  return list;
}

}  // namespace

FormOption::FormOption(QString programFolder, QString passwordFile, MainWindowCommands& mainWindow,
                       QWidget* parent, const OutputDevices* outputDevices)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_folder(std::move(programFolder)),
      m_passwordFile(std::move(passwordFile)),
      m_main(mainWindow) {
  setObjectName(QStringLiteral("FormOption"));
  setWindowTitle(LoadText(9001));
  // The web page's group stands beside the others, so that the window stays
  // short enough for a small screen.
  auto* outer = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  outer->addLayout(columns);
  auto* layout = new QVBoxLayout;
  columns->addLayout(layout);
  m_actions = addOptions(this, layout, "Frame1", 9002, "Option1", {9003, 9004, 9005});
  m_cycles = addOptions(this, layout, "Frame2", 9006, "Option2", {9007, 9008});
  m_disableMute = new QCheckBox(LoadText(9009));
  m_disableMute->setObjectName(QStringLiteral("ChkDisableMute"));
  layout->addWidget(m_disableMute);
  m_startAtLogin = new QCheckBox(LoadText(9010));
  m_startAtLogin->setObjectName(QStringLiteral("ChkStartAtLogin"));
  layout->addWidget(m_startAtLogin);
  auto* alarmFrame = new QGroupBox(LoadText(9011));
  alarmFrame->setObjectName(QStringLiteral("FrameAlarm"));
  auto* alarmRow = new QHBoxLayout(alarmFrame);
  m_alarmSound = new QLineEdit;
  m_alarmSound->setObjectName(QStringLiteral("TxtAlarmSound"));
  m_alarmSound->setAccessibleName(LoadText(9011));
  m_alarmSound->setMinimumWidth(280);
  auto* chooseAlarm = new QPushButton(LoadText(9012));
  chooseAlarm->setObjectName(QStringLiteral("CmdChooseAlarm"));
  auto* defaultAlarm = new QPushButton(LoadText(9013));
  defaultAlarm->setObjectName(QStringLiteral("CmdDefaultAlarm"));
  alarmRow->addWidget(m_alarmSound, 1);
  alarmRow->addWidget(chooseAlarm);
  alarmRow->addWidget(defaultAlarm);
  layout->addWidget(alarmFrame);
  auto* outputFrame = new QGroupBox(LoadText(22001));
  outputFrame->setObjectName(QStringLiteral("FrameOutput"));
  auto* outputRow = new QHBoxLayout(outputFrame);
  m_outputDevice = outputDeviceList(outputDevices, storedOutputDevice(m_folder));
  outputRow->addWidget(m_outputDevice, 1);
  layout->addWidget(outputFrame);
  layout->addStretch();
  m_webPage = new WebPageFrame(!PasswordStore::readStored(m_passwordFile).isEmpty());
  auto* webColumn = new QVBoxLayout;
  webColumn->addWidget(m_webPage);
  m_zones = new ZoneOptionsFrame;
  webColumn->addWidget(m_zones);
  webColumn->addStretch();
  columns->addLayout(webColumn);
  connect(chooseAlarm, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, LoadText(9011), m_folder, LoadText(21036));
    if (!path.isEmpty()) m_alarmSound->setText(path);
  });
  connect(defaultAlarm, &QPushButton::clicked, this,
          [this] { m_alarmSound->setText(joinPath(m_folder, QLatin1String(kDefaultAlarmTone))); });
  outer->addWidget(okCancelButtons(this));
  outer->setSizeConstraint(QLayout::SetFixedSize);
  // Toggled, not clicked: a choice made with the keys or by a screen reader counts too.
  connect(m_actions, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on) ActionChoice = id;
  });
  connect(m_cycles, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on) CycleChoice = id;
  });

  const SystemOptions options = readSystemOptions(m_folder);
  ActionChoice = options.action;
  CycleChoice = options.cycle;
  m_actions->button(ActionChoice)->setChecked(true);
  m_cycles->button(CycleChoice)->setChecked(true);
  m_disableMute->setChecked(options.disableMute);
  m_startAtLogin->setChecked(startsAtLogin());
  m_alarmSound->setText(alarmSound(m_folder));
  QString webPageProblem;
  m_storedWebPage = readWebPageSettings(m_folder, &webPageProblem);
  m_webPageFileDamaged = !webPageProblem.isEmpty();
  m_webPage->setSettings(m_storedWebPage, webPageProblem);
  m_storedZones = readZoneSettings(m_folder);
  m_zones->setSettings(m_storedZones);
}

void FormOption::accept() {
  auto write = [this](const char* name, qint64 value) {
    QString error;
    if (SettingsFile::write(joinPath(m_folder, QLatin1String(name)), {value}, &error)) return true;
    MessageBox::information(this, error);
    return false;
  };
  // An alarm sound that cannot sound is refused before anything is stored.
  const QString alarm = m_alarmSound->text().trimmed();
  const RingCheck alarmCheck = checkRingable(alarm);
  if (!alarmCheck.ok()) {
    MessageBox::information(this, alarmCheck.text);
    return;
  }
  const WebPageSettings webPage = m_webPage->settings();
  if (webPage.certificateFile.isEmpty() != webPage.keyFile.isEmpty()) {
    MessageBox::information(this, LoadText(25011));
    return;
  }
  QString error;
  // Stored first, so that zones refused for a bad row leave everything as
  // it was. Written only when changed: a folder without zones keeps no files
  // for them, and damaged files (shown as no zones) are not replaced by an
  // empty list unasked.
  const ZoneSettings zones = m_zones->settings();
  const bool zonesChanged =
      zones.server != m_storedZones.server || zones.zones != m_storedZones.zones;
  if (zonesChanged && !storeZoneSettings(m_folder, zones, &error)) {
    MessageBox::information(this, error);
    return;
  }
  // Before the files below, so that an entry that cannot be written leaves
  // them as they were.
  const bool startAtLogin =
      m_startAtLogin->isChecked()
          ? writeAutostartEntry(QCoreApplication::applicationFilePath(), m_folder, &error)
          : removeAutostartEntry(&error);
  if (!startAtLogin) {
    MessageBox::information(this, error);
    return;
  }
  const bool disableMute = m_disableMute->isChecked();
  if (!write(kHolidayActionFile, ActionChoice) || !write(kDisableMuteFile, disableMute ? 1 : 0))
    return;
  m_main.setMuteButtonDisabled(disableMute);
  if (alarm != alarmSound(m_folder) && !setAlarmSound(m_folder, alarm, &error)) {
    MessageBox::information(this, error);
    return;
  }
  // Written only when changed: a device missing now stays chosen, with the
  // description it was chosen by.
  const OutputDevice device{m_outputDevice->currentData().toString(),
                            m_outputDevice->currentText()};
  if (device.name != storedOutputDevice(m_folder).name &&
      !storeOutputDevice(m_folder, device, &error)) {
    MessageBox::information(this, error);
    return;
  }
  // Written only when changed, or to mend a damaged file: a folder where the
  // page was never set up keeps no file for it.
  if ((webPage != m_storedWebPage || m_webPageFileDamaged) &&
      !storeWebPageSettings(m_folder, webPage, &error)) {
    MessageBox::information(this, error);
    return;
  }
  if (!write(kCycleFileName, CycleChoice)) return;
  m_main.selectDayTableAndReload();
  if (m_main.protectionCommandEnabled() || PasswordStore::readStored(m_passwordFile).isEmpty())
    m_main.enableEditingIfAnyRow();
  m_main.restartSchedule();
  QDialog::accept();
}

}  // namespace belvane
