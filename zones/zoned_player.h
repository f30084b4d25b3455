#pragma once

#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/player.h"
#include "zones/zone_output.h"
#include "zones/zone_settings.h"

namespace belvane {

class Clock;

/// The player of a broadcaster with zones: each file goes to this
/// computer's sound card (the player it is given) and to the zones' outputs
/// that it is meant for, and reports one end when every part of it has been
/// heard. A zone heard after a buffer of its own gets an item's file that
/// much before its second, so that every building hears it on the second.
///
/// The sound card, when it plays, says when a file has ended; without it the
/// zones do, as soon as they have been sent all of it, so that what follows
/// in the item is sent on right after it. Whatever follows the first file
/// in the zones ends with the item. A zone that fails never holds up another
/// or the sound card: it is told through zoneMissed(). Without zones it is
/// the sound card's player and nothing more.
class ZonedPlayer final : public Player {
  Q_OBJECT
 public:
  using MakeOutput = std::function<std::unique_ptr<ZoneOutput>(const Zone&, const SnapcastServer&)>;
  using ReadSettings = std::function<ZoneSettings()>;
  using SteadyClock = ZoneOutput::Clock;

  /// `readSettings` is asked again before each file, so that zones changed
  /// in the options count from the next item on.
  ZonedPlayer(Player& local, const Clock& clock, ReadSettings readSettings, MakeOutput makeOutput,
              QObject* parent = nullptr);
  ~ZonedPlayer() override;

  void setFileName(const QString& path) override;
  void playIn(const QString& path, const QStringList& zones) override;
  void prepare(const QString& path) override;
  void prepareAt(const QString& path, const QStringList& zones, const QDateTime& start,
                 const QDateTime& end) override;
  QString fileName() const override { return m_fileName; }

  const ZoneSettings& settings() const { return m_settings; }

  /// How far from its second an item may start and still take the sound
  /// handed to its zones early.
  static constexpr int kClaimWindowMs = 3000;
  /// How much before its second the tick that starts an item may come.
  static constexpr int kStartToleranceMs = 250;
  /// The longest wait before the moment to hand a file over is looked at
  /// again: the wall clock may have been set meanwhile.
  static constexpr int kLongestArmWaitMs = 60000;

 private:
  struct Reach {
    bool local = false;
    QStringList remote;
    QStringList unknown;
  };
  struct Playing {
    int id = 0;
    QString path;
    bool withLocal = false;  // the sound card plays it, and says when it ends
    bool local = false;      // ... and has not yet
    QSet<QString> zones;
    bool anyHeard = false;
    QStringList failures;
  };
  struct Armed {
    int id = 0;
    QString path;
    QStringList zones;
    QDateTime due;
    QDateTime end;
    bool handedOver = false;
    QSet<QString> failed;    // zones that have already let the sound go
    QSet<QString> finished;  // zones that have already been sent all of it
  };

  void start(const QString& path, const QStringList& zones);
  void refreshSettings();
  Reach reachOf(const QStringList& names) const;
  QString localName() const;
  void stopZones(int id, const QSet<QString>& zones);
  void cancelArmed();
  void armOrHandOver();
  void handOver();
  void onLocalEnd();
  void onLocalError(const QString& path, const QString& message);
  void onZoneFinished(const QString& zone, int id);
  void onZoneFailed(const QString& zone, int id, const QString& why);
  void onZoneMissed(const QString& zone, int id, const QString& why);
  void endIfHeard();
  SteadyClock::time_point steadyAt(const QDateTime& moment) const;

  Player& m_local;
  const Clock& m_clock;
  ReadSettings m_readSettings;
  MakeOutput m_makeOutput;
  ZoneSettings m_settings;
  std::map<QString, std::unique_ptr<ZoneOutput>> m_outputs;
  Playing m_playing;
  std::optional<Armed> m_armed;
  QTimer m_armTimer;
  QTimer m_claimDeadline;
  QString m_fileName;
  // The end of the item playing: what follows its first file in the zones
  // is cut there, as on the sound card.
  QDateTime m_itemEnd;
  int m_nextId = 1;
  QString m_reportedProblem;
};

}  // namespace belvane
