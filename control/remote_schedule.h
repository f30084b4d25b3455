#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "control/broadcast_client.h"
#include "core/schedule_control.h"

namespace belvane {

class BroadcastView;

/// The windows' side of a service that broadcasts for their folder: what
/// they change is asked of the service, and what the service broadcasts is
/// shown in their status bar. Nothing here plays or plans anything.
class RemoteSchedule : public QObject, public ScheduleControl {
  Q_OBJECT
 public:
  explicit RemoteSchedule(QDBusConnection bus, QObject* parent = nullptr);

  /// Shows the service's state in `view` from now on, also after the
  /// service was restarted.
  void showIn(BroadcastView& view);

  // ScheduleControl
  QString tablePath() const override;
  void useTable(const QString& path) override;
  void selectDayTable() override;
  void restartSchedule() override;
  void replanIfIdle() override;
  bool noBroadcastToday() const override;
  bool stopNow() override;
  QString ringNow(const QString& path) override;
  void startAlarm() override;
  State state() const override;
  void setStateListener(std::function<void()> listener) override;

 private Q_SLOTS:
  void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
  void onFailure(const QString& title, const QString& reason);

 private:
  void refresh();
  void showState();
  /// The service's reply; an error is logged and returned as well.
  QDBusMessage callService(const QString& method, const QVariantList& arguments = {});

  BroadcastClient m_client;
  QDBusServiceWatcher m_watcher;
  BroadcastView* m_view = nullptr;
  QVariantMap m_state;
  bool m_serviceGone = false;
  QString m_shown;
  std::function<void()> m_stateListener;
};

}  // namespace belvane
