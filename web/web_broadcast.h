#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace belvane {

/// What the web page asks of the running broadcast. Every call is made on
/// the broadcaster's own thread and returns at once, as a window's would.
class WebBroadcast {
 public:
  struct Status {
    QString table;    // the status bar's text naming the table in use
    QString playing;  // the item or ring that plays; empty when silent
    QString nextTitle;
    QDateTime nextStart;  // invalid when nothing more is due today
    QString outputState;  // "available", or "missing: " and why
    bool muted = false;
    bool noBroadcastToday = false;
    QString alarm;  // the alarm sound while it sounds
  };

  virtual ~WebBroadcast() = default;
  virtual Status status() = 0;
  /// Rings `path` at once; empty when it rings, else why not, for the user.
  virtual QString ring(const QString& path) = 0;
  /// Ends what plays; false when nothing played.
  virtual bool stop() = 0;
  virtual void startAlarm() = 0;
  /// False when no alarm sounded.
  virtual bool stopAlarm() = 0;
  /// The declared days off were changed from the page: open windows that
  /// show them read them again.
  virtual void daysOffChanged() = 0;
};

}  // namespace belvane
