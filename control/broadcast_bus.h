#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>

namespace belvane {

class Mixer;
class Player;
class Scheduler;

/// Where the broadcaster of a program folder answers on D-Bus. The interface
/// carries its version in its name: a change that breaks a caller gets a new
/// one beside it.
inline constexpr const char* kBusService = "org.belvane.Belvane";
inline constexpr const char* kBusPath = "/org/belvane/Belvane";
inline constexpr const char* kBusInterface = "org.belvane.Belvane1";

/// The broadcast of one program folder as seen and driven from the bus: its
/// state as properties (with PropertiesChanged as it changes), its events as
/// signals, and the commands of a caretaker or a script as methods. Every
/// method returns at once; a bad argument gets a D-Bus error and leaves the
/// broadcast as it was.
class BroadcastBus : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.belvane.Belvane1")
  Q_PROPERTY(QString ProgramFolder READ programFolder)
  Q_PROPERTY(bool Windowed READ windowed)
  Q_PROPERTY(QString TableInUse READ tableInUse)
  Q_PROPERTY(QString TablePath READ tablePath)
  Q_PROPERTY(QString PlayingItem READ playingItem)
  Q_PROPERTY(QString PlayingFile READ playingFile)
  Q_PROPERTY(QString NextItem READ nextItem)
  Q_PROPERTY(QString NextItemTime READ nextItemTime)
  Q_PROPERTY(bool NoBroadcastToday READ noBroadcastToday)
  Q_PROPERTY(QString OutputState READ outputState)
  Q_PROPERTY(bool Muted READ muted)
  Q_PROPERTY(QString Ringing READ ringing)
  Q_PROPERTY(QString Alarm READ alarm)

 public:
  struct Host {
    Scheduler* scheduler = nullptr;
    Player* player = nullptr;
    Mixer* mixer = nullptr;
    QString programFolder;
    /// Brings the broadcaster's window up; empty when it has none.
    std::function<void()> activate;
    /// Ends the broadcaster as its own Exit does.
    std::function<void()> quit;
  };

  explicit BroadcastBus(Host host, QObject* parent = nullptr);

  /// Registers on `bus`; false, with `error` filled, when there is no bus or
  /// the name already belongs to another broadcaster.
  bool publish(QDBusConnection bus, QString* error);

  QString programFolder() const { return m_folder; }
  bool windowed() const { return bool(m_host.activate); }
  QString tableInUse() const;
  QString tablePath() const;
  QString playingItem() const;
  QString playingFile() const;
  QString nextItem() const;
  /// The next item's start, local time, as yyyy-MM-ddTHH:mm:ss; empty when
  /// nothing more is due today.
  QString nextItemTime() const;
  bool noBroadcastToday() const;
  /// "available", or "missing: " and why nothing would be heard.
  QString outputState() const { return m_outputState; }
  bool muted() const;
  QString ringing() const;
  /// The alarm sound while the alarm sounds; empty otherwise.
  QString alarm() const;
  /// RingFile for callers in this process: empty when it rings, else why
  /// not, in words for the user.
  QString ring(const QString& path);

 public Q_SLOTS:
  void Activate();
  /// Stops what plays and plans the day afresh from now.
  void RestartSchedule();
  /// Plans afresh from now unless an item plays, as after a table was edited.
  void Replan();
  /// Chooses today's table again (after tables or the cycle changed) and
  /// returns its path.
  QString SelectDayTable();
  /// Plans from the table `path`, which must be a table of the folder.
  void UseTable(const QString& path);
  /// Ends the playing item (or ring) as its end would; false when nothing
  /// played.
  bool StopNow();
  /// Plays the sound file `path` at once, outside the table.
  void RingFile(const QString& path);
  /// Sounds the alarm at once, over days off, the mute and the table, until
  /// StopAlarm or StopNow. For a fire panel or a script: nothing to confirm.
  void StartAlarm();
  /// False when no alarm sounded.
  bool StopAlarm();
  void Quit();

 Q_SIGNALS:
  void ItemStarted(const QString& title, const QString& file);
  /// `how` is "on time", "stopped" or "restarted".
  void ItemEnded(const QString& title, const QString& how);
  void Failure(const QString& title, const QString& reason);
  /// An item whose time passed unheard, with its due moment and why.
  void ItemSkipped(const QString& title, const QString& due, const QString& reason);

 private:
  QVariantMap currentProperties() const;
  void announceChanges();
  bool refuse(const QString& errorName, const QString& text);

  Host m_host;
  QString m_folder;
  QString m_outputState = QStringLiteral("available");
  QDBusConnection m_bus{QString()};
  QVariantMap m_announced;
  QTimer m_announce;
};

/// The folder as the file system names it, so that "/srv/bells",
/// "/srv/bells/" and a symbolic link to it are one folder.
QString canonicalFolder(const QString& folder);

}  // namespace belvane
