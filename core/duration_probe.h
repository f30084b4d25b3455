#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace belvane {

/// Measures how long sound files play, without blocking the caller.
class DurationProbe : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  /// Starts measuring `path` and returns its ticket. measured() follows
  /// exactly once for the ticket, always later on the event loop, never
  /// from inside this call. A file that cannot be measured (missing, not
  /// sound, damaged) measures 0.
  virtual quint64 measure(const QString& path) = 0;
  /// Drops a measurement not yet reported: no measured() follows for it.
  virtual void cancel(quint64 ticket) = 0;

 Q_SIGNALS:
  void measured(quint64 ticket, double seconds);
};

/// Adds up the durations of files, one file at a time, through a probe.
/// An empty path adds 0 without being measured.
class DurationTotal : public QObject {
  Q_OBJECT
 public:
  explicit DurationTotal(DurationProbe& probe, QObject* parent = nullptr);
  ~DurationTotal() override;

  /// Starts a new total; one that is running is cancelled first.
  void start(const QStringList& paths);
  /// Stops the running total; cancelled() follows at once, finished() never.
  void cancel();
  bool running() const { return m_running; }

 Q_SIGNALS:
  void progress(int done, int count);
  void finished(double seconds);
  void cancelled();

 private:
  void next();
  void onMeasured(quint64 ticket, double seconds);

  DurationProbe& m_probe;
  QStringList m_paths;
  int m_done = 0;
  double m_sum = 0;
  bool m_running = false;
  std::optional<quint64> m_ticket;
};

/// A total of seconds as the duration box shows it: the whole part, as
/// plain decimal text.
QString wholeSeconds(double seconds);

}  // namespace belvane
