/*
 * Shows the Snapcast server settings and the zone table, and reads them back, without storing
 * anything itself. setSettings replaces every row and the problem note, and settings() returns the
 * fields trimmed, with wholly blank rows dropped. The check button builds a SnapcastControl from
 * the host and port as they are shown now. It asks that control for the server's status and turns
 * the answer into one line per zone through describeZoneClients. The button stays disabled from
 * the request until either the status or a failure arrives, and both of those paths end in
 * showCheckResult.
 */
#include "calendar/zone_options_frame.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/text_table.h"
#include "zones/snapcast_control.h"

namespace belvane {
namespace {

// The order of the columns matches the header labels and the order of the fields in the Zone that
// settings() builds from them. kColumns is the count, used for the table width and for the loop in
// addZone.
enum Column { kName, kStream, kPipe, kColumns };

// A word-wrapped label that starts empty; callers set its text or hide it afterwards.
QLabel* note(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(QLatin1String(name));
  label->setWordWrap(true);
  return label;
}

QPushButton* button(const char* name, int text) {
  auto* created = new QPushButton(LoadText(text));
  created->setObjectName(QLatin1String(name));
  return created;
}

// Returns an empty string when the cell has no item, so a missing cell reads the same as a blank
// one. Trimming makes a cell holding only spaces count as blank.
QString cellText(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* cell = table->item(row, column);
  return cell ? cell->text().trimmed() : QString();
}

}  // namespace

// Local zones get their own line without the status being consulted. Every other zone is matched
// to clients by its stream. A client without a name is shown by its id. For example, a zone with
// one named client that is connected and one unnamed client with id "ab" that is not gives a
// single line, with the two client texts joined by ", ".
QStringList describeZoneClients(const QList<Zone>& zones, const SnapcastStatus& status) {
  QStringList lines;
  for (const Zone& zone : zones) {
    if (zone.isLocal()) {
      lines.append(LoadText(26021).arg(zone.name));
      continue;
    }
    const QList<SnapcastStatus::Client> clients = status.clientsOf(zone.stream);
    if (clients.isEmpty()) {
      lines.append(LoadText(26022).arg(zone.name, zone.stream));
      continue;
    }
    QStringList states;
    for (const SnapcastStatus::Client& client : clients) {
      const QString name = client.name.isEmpty() ? client.id : client.name;
      states.append(LoadText(client.connected ? 26024 : 26025).arg(name));
    }
    lines.append(LoadText(26023).arg(zone.name, zone.stream, states.join(QStringLiteral(", "))));
  }
  return lines;
}

// Building finishes with setSettings({}), so the fields start from a default ZoneSettings and the
// problem note is hidden.
ZoneOptionsFrame::ZoneOptionsFrame(QWidget* parent) : QGroupBox(LoadText(26010), parent) {
  setObjectName(QStringLiteral("FrameZones"));
  auto* layout = new QVBoxLayout(this);
  m_problem = note("LblZonesProblem");
  m_problem->setVisible(false);
  layout->addWidget(m_problem);

  auto* form = new QFormLayout;
  layout->addLayout(form);
  m_host = new QLineEdit;
  m_host->setObjectName(QStringLiteral("TxtSnapHost"));
  m_host->setAccessibleName(LoadText(26011));
  form->addRow(LoadText(26011), m_host);
  auto* numbers = new QHBoxLayout;
  m_port = new QSpinBox;
  m_port->setObjectName(QStringLiteral("SpnSnapPort"));
  m_port->setAccessibleName(LoadText(26012));
  // The range 1 to 65535 keeps the quint16 cast in settings() from wrapping.
  m_port->setRange(1, 65535);
  m_buffer = new QSpinBox;
  m_buffer->setObjectName(QStringLiteral("SpnSnapBuffer"));
  m_buffer->setAccessibleName(LoadText(26013));
  m_buffer->setRange(0, 10000);
  m_buffer->setSingleStep(100);
  auto* bufferLabel = new QLabel(LoadText(26013));
  bufferLabel->setBuddy(m_buffer);
  numbers->addWidget(m_port);
  numbers->addWidget(bufferLabel);
  numbers->addWidget(m_buffer);
  numbers->addStretch();
  form->addRow(LoadText(26012), numbers);

  m_zones = new QTableWidget(0, kColumns);
  m_zones->setObjectName(QStringLiteral("TblZones"));
  m_zones->setAccessibleName(LoadText(26028));
  m_zones->setHorizontalHeaderLabels({LoadText(26014), LoadText(26015), LoadText(26016)});
  m_zones->horizontalHeader()->setStretchLastSection(true);
  m_zones->verticalHeader()->hide();
  m_zones->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_zones->setSelectionMode(QAbstractItemView::SingleSelection);
  m_zones->setMinimumWidth(380);
  m_zones->setMaximumHeight(150);
  layout->addWidget(m_zones);
  auto* localNote = note("LblZonesLocalNote");
  localNote->setText(LoadText(26020));
  layout->addWidget(localNote);

  auto* buttons = new QHBoxLayout;
  auto* add = button("CmdAddZone", 26017);
  auto* remove = button("CmdRemoveZone", 26018);
  m_check = button("CmdCheckSnapserver", 26019);
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch();
  buttons->addWidget(m_check);
  layout->addLayout(buttons);
  m_checkResult = note("LblSnapStatus");
  // The check result can be selected, so its text can be copied.
  m_checkResult->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_checkResult->setVisible(false);
  layout->addWidget(m_checkResult);

  connect(add, &QPushButton::clicked, this, &ZoneOptionsFrame::addZone);
  connect(remove, &QPushButton::clicked, this, &ZoneOptionsFrame::removeZone);
  connect(m_check, &QPushButton::clicked, this, &ZoneOptionsFrame::checkServer);
  setSettings({});
}

ZoneOptionsFrame::~ZoneOptionsFrame() = default;

// The table is emptied first, so each call replaces the rows rather than adding to them. The check
// result and any check still running are left alone.
void ZoneOptionsFrame::setSettings(const ZoneSettings& settings) {
  m_host->setText(settings.server.host);
  m_port->setValue(settings.server.controlPort);
  m_buffer->setValue(settings.server.bufferMs);
  m_zones->setRowCount(0);
  for (const Zone& zone : settings.zones) {
    const int row = m_zones->rowCount();
    m_zones->insertRow(row);
    m_zones->setItem(row, kName, new QTableWidgetItem(zone.name));
    m_zones->setItem(row, kStream, new QTableWidgetItem(zone.stream));
    m_zones->setItem(row, kPipe, new QTableWidgetItem(zone.pipe));
  }
  m_problem->setText(settings.problem);
  m_problem->setVisible(!settings.problem.isEmpty());
}

// A row is dropped only when all three cells are empty after trimming, that is, when it equals
// Zone{}. A row with only a name is still returned.
ZoneSettings ZoneOptionsFrame::settings() const {
  ZoneSettings settings;
  settings.server.host = m_host->text().trimmed();
  settings.server.controlPort = quint16(m_port->value());
  settings.server.bufferMs = m_buffer->value();
  for (int row = 0; row < m_zones->rowCount(); ++row) {
    const Zone zone{cellText(m_zones, row, kName), cellText(m_zones, row, kStream),
                    cellText(m_zones, row, kPipe)};
    if (zone == Zone{}) continue;
    settings.zones.append(zone);
  }
  return settings;
}

// Every cell gets an item, so cellText and editItem find one. Editing then starts on the new row's
// name.
void ZoneOptionsFrame::addZone() {
  const int row = m_zones->rowCount();
  m_zones->insertRow(row);
  for (int column = 0; column < kColumns; ++column)
    m_zones->setItem(row, column, new QTableWidgetItem);
  m_zones->setCurrentCell(row, kName);
  m_zones->editItem(m_zones->item(row, kName));
}

// currentRow() is -1 when no row is current, and then nothing is removed.
void ZoneOptionsFrame::removeZone() {
  const int row = m_zones->currentRow();
  if (row >= 0) m_zones->removeRow(row);
}

// The check uses the fields as they stand, not the stored settings. The button is disabled here
// and re-enabled only by showCheckResult.
void ZoneOptionsFrame::checkServer() {
  const ZoneSettings shown = settings();
  // A new control for every check: an answer still on its way from the
  // server asked before must not be taken for this one's.
  m_control = std::make_unique<SnapcastControl>(shown.server.host, shown.server.controlPort);
  connect(m_control.get(), &SnapcastControl::statusArrived, this, &ZoneOptionsFrame::showStatus);
  connect(m_control.get(), &SnapcastControl::failed, this,
          [this](const QString& why) { showCheckResult(LoadText(26026).arg(why)); });
  m_check->setEnabled(false);
  m_checkResult->setText(LoadText(26027));
  m_checkResult->setVisible(true);
  m_control->requestStatus();
}

// The zones are read from the table when the answer arrives, so rows edited while the check was
// waiting are described as they are now.
void ZoneOptionsFrame::showStatus(const SnapcastStatus& status) {
  showCheckResult(describeZoneClients(settings().zones, status).join(QLatin1Char('\n')));
}

void ZoneOptionsFrame::showCheckResult(const QString& text) {
  m_checkResult->setText(text);
  m_checkResult->setVisible(true);
  m_check->setEnabled(true);
}

}  // namespace belvane
