#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <functional>

namespace belvane {

class Notifier;
class Player;
class Scheduler;

/// Makes what went wrong seen without looking: bells that time left
/// behind, items that could not be played and a missing output become a
/// line for the status and a desktop notification.
class FailureReporter : public QObject {
  Q_OBJECT
 public:
  using ShowLine = std::function<void(const QString&)>;
  FailureReporter(Scheduler& scheduler, Player& player, Notifier& notifier, ShowLine showLine,
                  QObject* parent = nullptr);

  /// After a start: today's items that were over by `now` and that the
  /// history of `programFolder` does not show, which were left unplayed
  /// while Belvane or the computer was not running.
  void reportMissedSinceLastRun(const QString& programFolder, const QDateTime& now);

 private:
  void report(const QString& summary, const QString& body, bool urgent);

  Scheduler& m_scheduler;
  Notifier& m_notifier;
  ShowLine m_showLine;
  // The same news is told once a minute at most: a folder of broken files
  // must not bury the desktop.
  QHash<QString, qint64> m_lastTold;
  QElapsedTimer m_since;
};

}  // namespace belvane
