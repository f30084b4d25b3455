#pragma once

#include <QObject>

#include "core/broadcast_history.h"

namespace belvane {

class Clock;
class Scheduler;

/// Writes what the scheduler does into the broadcast history as it
/// happens, from the program's start to its end.
class HistoryRecorder : public QObject {
  Q_OBJECT
 public:
  /// Records the program's start at once. A history that cannot be opened
  /// is said in the log, and the broadcast goes on without one.
  HistoryRecorder(Scheduler& scheduler, const Clock& clock, const QString& programFolder,
                  QObject* parent = nullptr);
  /// Records the program's end.
  ~HistoryRecorder() override;

  void record(HistoryEvent::Kind kind, const QString& title = {}, const QString& file = {},
              const QString& detail = {});

 private:
  bool alreadyRecordedToday(HistoryEvent::Kind kind, const QString& title,
                            const QString& detail) const;

  const Clock& m_clock;
  BroadcastHistory m_history;
};

}  // namespace belvane
