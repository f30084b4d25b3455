#pragma once

#include <QGroupBox>
#include <memory>

#include "zones/zone_settings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace belvane {

class SnapcastControl;
struct SnapcastStatus;

/// The options window's group for the zones: the Snapcast server (host,
/// control port, buffer), the zones with their streams and pipes, and a
/// check that asks the server which clients play each zone's stream and
/// whether they are there. It only shows and collects; the window stores.
class ZoneOptionsFrame : public QGroupBox {
  Q_OBJECT
 public:
  explicit ZoneOptionsFrame(QWidget* parent = nullptr);
  ~ZoneOptionsFrame() override;

  /// Shows `settings`; their `problem`, when there is one, says why the
  /// stored ones could not be used.
  void setSettings(const ZoneSettings& settings);
  /// What the fields hold; rows left wholly blank are no zones.
  ZoneSettings settings() const;

 private:
  void addZone();
  void removeZone();
  void checkServer();
  void showStatus(const SnapcastStatus& status);
  void showCheckResult(const QString& text);

  QLabel* m_problem = nullptr;
  QLineEdit* m_host = nullptr;
  QSpinBox* m_port = nullptr;
  QSpinBox* m_buffer = nullptr;
  QTableWidget* m_zones = nullptr;
  QPushButton* m_check = nullptr;
  QLabel* m_checkResult = nullptr;
  std::unique_ptr<SnapcastControl> m_control;
};

/// One line per zone of what the server says of it: this computer's sound
/// card, no client on its stream, or each client and whether it is there.
QStringList describeZoneClients(const QList<Zone>& zones, const SnapcastStatus& status);

}  // namespace belvane
