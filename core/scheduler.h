#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/day_resolution.h"
#include "core/file_look.h"
#include "core/program_table.h"
#include "core/table_storage.h"

namespace belvane {

class BroadcastView;
class Clock;
class Mixer;
class Player;

/// Plays the open program table: plans the next item, starts it when its
/// time has come, ends it when its duration is over (or, on request, when
/// the file then playing ends), and follows the date and the clock.
///
/// Three watches drive it, each the meaning of a one-second timer of its
/// own: the start watch, the stop watch and the day watch. tick() runs the
/// ones that are switched on, just after each wall-clock second begins; a
/// watch switched on ticks for the first time a second later.
class Scheduler : public QObject {
  Q_OBJECT
 public:
  /// How an item came to its end.
  enum class ItemEnd { OnTime, Stopped, Restarted };
  Q_ENUM(ItemEnd)

  /// An item that will start, as planned from the table.
  struct Upcoming {
    ProgramItem item;
    QDateTime start;
  };

  /// Uniform numbers in [0, 1) for the random folder order.
  using RandomSource = std::function<double()>;
  /// A look at a file that gives up on a file system that does not answer.
  using FileLooker = std::function<FileLook(const QString&)>;

  /// An item whose end lies further in the past than this is over: it is
  /// not started after a jump of the clock or a late end of the item before.
  static constexpr int kStaleSeconds = 3;
  /// How many picks a folder gets before its item is reported as failed.
  static constexpr int kFolderTries = 1000;
  /// How long before a line-input item the line is made ready to be heard.
  static constexpr int kLineReadySeconds = 10;

  Scheduler(Clock& clock, Player& player, Mixer& mixer, BroadcastView& view, QString programFolder,
            QObject* parent = nullptr);

  /// What a date holds (its table, or no broadcast); without one, every
  /// day broadcasts with the table of the cycle.
  void setDayResolver(DayResolver resolver);
  void setNoBroadcastToday(bool noBroadcast) { m_noBroadcastToday = noBroadcast; }
  bool noBroadcastToday() const { return m_noBroadcastToday; }
  void setRandomSource(RandomSource random);
  void setFileLooker(FileLooker looker) { m_lookAtFile = std::move(looker); }

  /// The table file the plan is read from; each planning pass reads it
  /// afresh into a copy of the scheduler's own, so that nothing the windows
  /// do with their cursors moves the plan, nor the plan their selection.
  const QString& tablePath() const { return m_tablePath; }
  /// Plans from `path` from now on (after the next planning pass).
  void setTablePath(const QString& path) { m_tablePath = path; }
  const QString& programFolder() const { return m_programFolder; }

  /// Points the open table at today's table and names it in the status bar.
  void SelectDayTable();
  /// What the day resolver says of today: its table and whether it
  /// broadcasts. A day without broadcast tells each of its items still to
  /// come as silenced, with the rule that silences it.
  void beginDay();
  /// Plans the next item relative to PTime.
  void GetPlaySet();
  /// PTime = now, then GetPlaySet().
  void planFromNow();
  /// Ends the playing item and plans the next.
  void EndPlay();
  /// Stops whatever plays without ending it and plans afresh; the item it
  /// stopped is not started again.
  void RestartSchedule();
  /// Plans afresh from now unless an item is playing (after the open table
  /// was changed underneath the plan).
  void replanIfIdle();
  /// Ends the playing item at once as its end would, without the power-off
  /// countdown its end may ask for (nobody waits for a stop they made), or
  /// silences a ring. False when nothing played.
  bool stopNow();
  /// Plays `path` at once outside the table, on speakers unmuted for its
  /// length. A playing item ends as stopNow() ends it; an item that comes
  /// due takes over from the ring.
  /// False, with nothing changed, while the alarm sounds: a ring never
  /// cuts it.
  bool ringNow(const QString& path);
  const QString& ringing() const { return m_ringPath; }
  /// Sounds `path` over and over until stopAlarm() or stopNow(), on
  /// speakers unmuted for as long, on a day off too. Items that come due
  /// meanwhile do not start; one still under way when it stops is joined.
  void startAlarm(const QString& path);
  /// False when no alarm sounded.
  bool stopAlarm();
  const QString& alarm() const { return m_alarmPath; }
  /// The item that plays, if one does.
  std::optional<ProgramItem> playingItem() const;
  /// The next item to start: the planned one while waiting, the one after
  /// the playing item while one plays.
  std::optional<Upcoming> upcoming() const;
  void setDayWatchEnabled(bool on) { setWatch(m_dayWatch, on); }

  /// Runs the due watches in the order start, stop, day.
  void tick();
  /// Starts at once a planned item that is already under way, rather than
  /// at the start watch's first tick (up to two seconds later). For the
  /// moment the program starts, when nobody has heard the item yet.
  void joinItemUnderWay();
  void startWatch();
  void stopWatch();
  void dayWatch();

  /// The player's reports.
  void onEndOfFile();
  void onPlaybackError(const QString& path);

  bool NXStart() const { return m_nxStart; }
  /// While waiting, the planned start; while playing, the end.
  const QDateTime& PTime() const { return m_pTime; }
  qint32 Plong() const { return m_plong; }
  const ProgramItem& planned() const { return m_planned; }
  bool startWatchEnabled() const { return m_startWatch.enabled; }
  bool stopWatchEnabled() const { return m_stopWatch.enabled; }
  bool dayWatchEnabled() const { return m_dayWatch.enabled; }
  bool TimeUpPending() const { return m_timeUpPending; }
  QDate LastDate() const { return m_lastDate; }
  /// The status text naming the table in use, as last shown.
  const QString& tableStatus() const { return m_tableStatus; }

 Q_SIGNALS:
  /// An item began; `file` is what plays (empty for the line input, or when
  /// nothing of the item could be played).
  void itemStarted(const QString& title, const QString& file);
  void itemEnded(const QString& title, Scheduler::ItemEnd how);
  /// Something of an item could not be found or played.
  void itemFailed(const QString& title, const QString& reason);
  void ringStarted(const QString& path);
  void ringEnded(const QString& path);
  void alarmStarted(const QString& path);
  void alarmStopped();
  /// An item whose time passed unheard: the clock jumped, the computer slept
  /// or the item before ran long.
  void itemSkipped(const QString& title, const QDateTime& due, const QString& reason);
  /// An item of a day without broadcast, silent as declared by `rule`.
  void itemSilenced(const QString& title, const QDateTime& due, const QString& rule);
  /// The item plays, but where nobody hears it: there is no audio output.
  void itemUnheard(const QString& title, const QString& message);
  /// The item plays on the default output: the chosen device is missing.
  void itemOnDefaultOutput(const QString& title, const QString& missingDevice);
  /// Settings of the calendar could not be read and were taken as empty.
  void calendarProblem(const QString& problem);
  /// One line on what a jump, a sleep or a hold-up left unplayed.
  void missedBells(const QString& summary);
  /// Stop now ended something: an item's title, a ring's file or "alarm".
  void stoppedByHand(const QString& what);
  /// What plays, what comes next or the table in use may have changed.
  void stateChanged();

 private:
  struct Watch {
    bool enabled = false;
    qint64 enabledAtMs = 0;
  };

  void setWatch(Watch& watch, bool on);
  bool isDue(const Watch& watch) const;
  QDateTime secondsNow() const;
  void changeDay(QDate today);
  void prepareContent();
  void onZoneMissed(const QString& zone, const QString& why);
  void prepareUpcomingFiles();
  void prepareFirstFile(const ProgramItem& item, const QDateTime& due);
  void beginItem();
  void startContent();
  void playNextFile();
  bool playFirstExistingFile();
  bool playNextOfFourFiles();
  bool playFromFolder(bool firstChoice);
  QString chooseFromFolder(bool firstChoice);
  QString takeFolderEntry(bool firstChoice, bool& relisted);
  bool isPlayable(const QString& path) const;
  bool folderAnswers(const QString& folder) const;
  void play(const QString& path);
  void silence();
  void endItem(ItemEnd how);
  enum class RingEnd { ByItself, Stopped, TakenOver };
  void endRing(RingEnd how);
  void unmuteForSoundByHand();
  void restoreMuteAfterSoundByHand();
  void reportFailure(const QString& reason);
  /// Why time passed unheard since the last tick.
  /// Points the plan at the table that `date` resolves to; what else the
  /// day holds is the caller's.
  DayResolution useTableOf(QDate date);
  QString whyTimePassed() const;
  std::optional<Upcoming> findNext(const QList<ProgramItem>& rows, const QDateTime& reference,
                                   std::optional<QTime> justEnded, bool tellWhy) const;
  void followLineReadiness(const QDateTime& now);

  Clock& m_clock;
  Player& m_player;
  Mixer& m_mixer;
  BroadcastView& m_view;
  QString m_programFolder;
  DayResolver m_resolveDay;
  RandomSource m_random;
  FileLooker m_lookAtFile = [](const QString& path) { return lookAtFile(path); };
  QString m_tablePath;

  Watch m_startWatch;
  Watch m_stopWatch;
  Watch m_dayWatch;

  bool m_nxStart = false;
  QDateTime m_pTime;
  qint32 m_plong = 0;
  ProgramItem m_planned;
  qint32 m_curLong = 0;
  qint16 m_pEndDays = 0;
  qint32 m_elapsedSec = 0;
  qint64 m_endMonotonicMs = 0;
  bool m_timeUpPending = false;
  bool m_noBroadcastToday = false;
  bool m_lineReady = false;
  QDate m_lastDate;
  QTime m_lastTime;
  qint64 m_lastPlanMs = 0;

  int m_fileIndex = 0;
  QStringList m_listing;
  int m_listingIndex = 0;
  int m_dirCount = 0;
  QString m_dirEntry;
  // The planned folder item's first file, chosen when it was planned.
  QString m_chosenAhead;
  QSet<QString> m_failedFiles;
  bool m_contentPlaying = false;
  std::optional<QTime> m_justEnded;
  struct StoppedItem {
    QTime start;
    QDateTime until;  // the end it was planned to have
  };
  std::optional<StoppedItem> m_stopped;
  QString m_tableStatus;
  QString m_ringPath;
  bool m_unmutedForSoundByHand = false;
  QDateTime m_lastTickWall;
  qint64 m_lastTickMonotonicMs = 0;
  bool m_beginning = false;
  QStringList m_failuresWhileBeginning;
  QString m_alarmPath;
  bool m_alarmHeldItem = false;
};

}  // namespace belvane
