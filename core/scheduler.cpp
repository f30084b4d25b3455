#include "core/scheduler.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cmath>
#include <random>
#include <utility>

#include "core/broadcast_view.h"
#include "core/clock.h"
#include "core/missed_bells.h"
#include "core/mixer.h"
#include "core/player.h"
#include "core/sound_files.h"
#include "core/text_table.h"

Q_LOGGING_CATEGORY(lcScheduler, "belvane.scheduler")

namespace belvane {
namespace {

// A watch switched on ticks first at the aligned second that follows by at
// least this much, which keeps the meaning of a one-second timer of its own.
constexpr qint64 kWatchIntervalMs = 900;

// A large folder on a slow disk may take a while to list; a hung one must
// not hold the bells for longer than this, once.
constexpr std::chrono::milliseconds kListingPatience{500};

QStringList listFolderFiles(const QString& folder) {
  const std::optional<QStringList> listing = withPatience<QStringList>(
      folder,
      [folder] {
        QStringList names;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
          it.next();
          names.append(it.fileName());
        }
        return names;
      },
      kListingPatience);
  if (!listing) qCWarning(lcScheduler) << "folder" << folder << "does not answer";
  return listing.value_or(QStringList());
}

Scheduler::RandomSource defaultRandom() {
  auto engine = std::make_shared<std::mt19937>(std::random_device{}());
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

}  // namespace

Scheduler::Scheduler(Clock& clock, Player& player, Mixer& mixer, BroadcastView& view,
                     QString programFolder, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_player(player),
      m_mixer(mixer),
      m_view(view),
      m_programFolder(std::move(programFolder)),
      m_random(defaultRandom()) {
  const QDateTime now = secondsNow();
  m_lastDate = now.date();
  m_lastTime = now.time();
  m_pTime = now;
  connect(&m_player, &Player::endOfFile, this, &Scheduler::onEndOfFile);
  // An item played where nobody hears it failed as surely as a missing file.
  connect(&m_player, &Player::noAudioOutput, this, [this](const QString& message) {
    if (m_stopWatch.enabled) Q_EMIT itemUnheard(m_planned.title, message);
  });
  connect(&m_player, &Player::playingOnDefaultOutput, this, [this](const QString& device) {
    if (m_stopWatch.enabled) Q_EMIT itemOnDefaultOutput(m_planned.title, device);
  });
  connect(&m_player, &Player::playbackError, this,
          [this](const QString& path, const QString&) { onPlaybackError(path); });
  connect(&m_player, &Player::zoneMissed, this, &Scheduler::onZoneMissed);
}

// The other zones and the sound card go on: the item is not failed, but the
// miss is on record, under the name of what was playing or about to.
void Scheduler::onZoneMissed(const QString& zone, const QString& why) {
  QString title = m_planned.title;
  if (!m_alarmPath.isEmpty())
    title = QStringLiteral("alarm");
  else if (!m_ringPath.isEmpty() && !m_stopWatch.enabled)
    title = QFileInfo(m_ringPath).fileName();
  const QString reason = QStringLiteral("zone %1 missed it: %2").arg(zone, why);
  qCWarning(lcScheduler).noquote() << title << ":" << reason;
  if (m_beginning) {
    m_failuresWhileBeginning.append(reason);
    return;
  }
  m_view.showProblem(LoadText(26101).arg(zone, title, why));
  Q_EMIT itemFailed(title, reason);
}

void Scheduler::setDayResolver(DayResolver resolver) { m_resolveDay = std::move(resolver); }

void Scheduler::setRandomSource(RandomSource random) { m_random = std::move(random); }

namespace {

// An item starts once its second has passed, at the tick of the next one.
QDateTime startMomentOf(const QDateTime& due) { return due.addSecs(1); }

// Its end, as the stop watch will find it (it first looks a second after
// the start); none for an item that lets its file play out.
QDateTime endMomentOf(const ProgramItem& item, const QDateTime& due) {
  if (item.waitsToEnd()) return {};
  return std::max(due.addSecs(item.durationSeconds()), startMomentOf(due).addSecs(1));
}

}  // namespace

QDateTime Scheduler::secondsNow() const {
  QDateTime now = m_clock.now();
  return now.addMSecs(-now.time().msec());
}

void Scheduler::setWatch(Watch& watch, bool on) {
  if (on && !watch.enabled) watch.enabledAtMs = m_clock.monotonicMs();
  watch.enabled = on;
}

bool Scheduler::isDue(const Watch& watch) const {
  return watch.enabled && m_clock.monotonicMs() - watch.enabledAtMs >= kWatchIntervalMs;
}

void Scheduler::tick() {
  if (isDue(m_startWatch)) startWatch();
  if (isDue(m_stopWatch)) stopWatch();
  if (isDue(m_dayWatch)) dayWatch();
  m_lastTickWall = m_clock.now();
  m_lastTickMonotonicMs = m_clock.monotonicMs();
}

QString Scheduler::whyTimePassed() const {
  if (!m_lastTickWall.isValid()) return QStringLiteral("Belvane was starting");
  const qint64 monotonicGapMs = m_clock.monotonicMs() - m_lastTickMonotonicMs;
  const qint64 wallGapMs = m_lastTickWall.msecsTo(m_clock.now());
  // The monotonic clock stands still while the computer sleeps; the wall
  // clock does not.
  if (wallGapMs - monotonicGapMs > kStaleSeconds * 1000)
    return QStringLiteral("the computer was asleep or its clock was set forward");
  if (monotonicGapMs > kStaleSeconds * 1000)
    return QStringLiteral("Belvane was held up for %1 s").arg(monotonicGapMs / 1000);
  return QStringLiteral("the item before ran long");
}

void Scheduler::joinItemUnderWay() {
  if (m_nxStart || !m_startWatch.enabled || !(secondsNow() > m_pTime)) return;
  startWatch();
}

DayResolution Scheduler::useTableOf(QDate date) {
  const DayResolution day = m_resolveDay ? m_resolveDay(date) : tableByCycle(m_programFolder, date);
  m_tablePath = day.tablePath;
  m_tableStatus = day.statusText;
  m_view.showTableName(day.statusText);
  qCInfo(lcScheduler).noquote() << "table in use:" << day.tablePath << "(" << day.tableReason << ")"
                                << (day.broadcasts ? QString() : "no broadcast: " + day.offRule);
  return day;
}

void Scheduler::SelectDayTable() { useTableOf(m_clock.now().date()); }

void Scheduler::beginDay() {
  const QDateTime now = secondsNow();
  const DayResolution today = useTableOf(now.date());
  m_noBroadcastToday = !today.broadcasts;
  for (const QString& problem : today.problems) {
    qCWarning(lcScheduler).noquote() << problem;
    Q_EMIT calendarProblem(problem);
  }
  if (!m_noBroadcastToday) return;
  QString error;
  const QList<ProgramItem> rows =
      TableCursor::readRows(m_tablePath, &error).value_or(QList<ProgramItem>());
  for (const DayOccurrence& occurrence : occurrencesOn(rows, now.date())) {
    if (occurrence.start >= now)
      Q_EMIT itemSilenced(occurrence.item.title, occurrence.start, today.offRule);
  }
}

void Scheduler::planFromNow() {
  m_pTime = secondsNow();
  GetPlaySet();
}

std::optional<Scheduler::Upcoming> Scheduler::findNext(const QList<ProgramItem>& rows,
                                                       const QDateTime& reference,
                                                       std::optional<QTime> justEnded,
                                                       bool tellWhy) const {
  const QTime from = reference.time();
  for (const ProgramItem& row : rows) {
    const std::optional<QTime> start = row.startTime();
    if (!start) {
      if (tellWhy)
        qCWarning(lcScheduler) << "item" << row.title << "has no usable start time:" << row.time;
      continue;
    }
    const qint32 duration = row.durationSeconds();
    QTime end = *start;
    qint16 days = 0;
    AddSeconds(end, duration, days);
    // Planned from its own end, an item of no length would qualify again
    // and again: it has had its turn.
    if (justEnded && *start == *justEnded && duration == 0) continue;
    // Stopped by hand, an item is over for the rest of its span.
    if (m_stopped && *start == m_stopped->start && reference < m_stopped->until) continue;
    if (end > from || *start >= from) {
      const QDateTime startMoment = startMomentOn(row, reference.date());
      if (!startMoment.isValid()) {
        // The clock skips this time of day today (daylight saving begins):
        // the item falls in a span that is never lived, as after a jump forward.
        if (tellWhy)
          qCInfo(lcScheduler) << "item" << row.title << "does not occur on" << reference.date();
        continue;
      }
      return Upcoming{row, startMoment};
    }
  }
  return std::nullopt;
}

void Scheduler::GetPlaySet() {
  const QDateTime now = secondsNow();
  m_lastTime = now.time();
  m_lastPlanMs = now.toMSecsSinceEpoch();
  m_chosenAhead.clear();
  QString error;
  const QList<ProgramItem> rows =
      TableCursor::readRows(m_tablePath, &error).value_or(QList<ProgramItem>());
  if (!error.isEmpty())
    qCWarning(lcScheduler).noquote() << "cannot read" << m_tablePath << ":" << error;
  const std::optional<Upcoming> next = findNext(rows, m_pTime, m_justEnded, true);
  if (!next) {
    setWatch(m_startWatch, false);
    m_plong = 0;
    Q_EMIT stateChanged();
    return;
  }
  m_pTime = next->start;
  m_plong = next->item.durationSeconds();
  m_planned = next->item;
  // The no-broadcast decision may have changed with the date.
  setWatch(m_startWatch, !m_noBroadcastToday);
  qCInfo(lcScheduler).noquote() << "planned" << m_planned.title << "at"
                                << m_pTime.toString(Qt::ISODate) << "for" << m_plong << "s";
  if (!m_noBroadcastToday) prepareContent();
  Q_EMIT stateChanged();
}

std::optional<ProgramItem> Scheduler::playingItem() const {
  if (!m_stopWatch.enabled) return std::nullopt;
  return m_planned;
}

std::optional<Scheduler::Upcoming> Scheduler::upcoming() const {
  if (m_noBroadcastToday) return std::nullopt;
  if (!m_stopWatch.enabled) {
    if (!m_startWatch.enabled) return std::nullopt;
    return Upcoming{m_planned, m_pTime};
  }
  // What EndPlay will plan: from the playing item's end, passing over it.
  QString error;
  const QList<ProgramItem> rows =
      TableCursor::readRows(m_tablePath, &error).value_or(QList<ProgramItem>());
  return findNext(rows, m_pTime, m_planned.startTime(), false);
}

// Whatever is slow about starting the item's sound (a synthesiser loading its
// soundfont, a decoder finding its way into a file, a folder being listed) is
// done before its second.
void Scheduler::prepareContent() {
  switch (m_planned.source()) {
    case ProgramItem::Source::Files:
      prepareFirstFile(m_planned, m_pTime);
      break;
    case ProgramItem::Source::Folder:
      if (!folderAnswers(m_planned.dir)) return;
      m_dirCount = int(listFolderFiles(m_planned.dir).size());
      m_chosenAhead = chooseFromFolder(true);
      if (!m_chosenAhead.isEmpty())
        m_player.prepareAt(m_chosenAhead, zonesOfColumn(m_planned.zones), startMomentOf(m_pTime),
                           endMomentOf(m_planned, m_pTime));
      break;
    case ProgramItem::Source::LineIn:
      break;
  }
}

// Zones heard a buffer late must have the next item's file before this one
// ends, when the next follows right after it. Only when this one ends by
// the clock before the next is due: one that plays its file out, or runs
// into the next, may yet hold it back. A folder's file is chosen only when
// the next item is planned, so only files are prepared so early; planning
// the next item prepares the same again, which changes nothing.
void Scheduler::prepareUpcomingFiles() {
  if (m_planned.waitsToEnd()) return;
  const std::optional<Upcoming> next = upcoming();
  if (!next || next->item.source() != ProgramItem::Source::Files || next->start < m_pTime) return;
  prepareFirstFile(next->item, next->start);
}

// The first of the item's files that is there, with where and when it plays.
void Scheduler::prepareFirstFile(const ProgramItem& item, const QDateTime& due) {
  for (int index = 1; index <= 4; ++index) {
    if (m_lookAtFile(item.file(index)).isRegularFile()) {
      m_player.prepareAt(item.file(index), zonesOfColumn(item.zones), startMomentOf(due),
                         endMomentOf(item, due));
      return;
    }
  }
}

void Scheduler::startWatch() {
  if (m_nxStart) return;
  QDateTime now = secondsNow();
  followLineReadiness(now);
  if (!(now > m_pTime)) return;
  if (!m_alarmPath.isEmpty()) {
    if (!m_alarmHeldItem) {
      qCInfo(lcScheduler).noquote() << "the alarm holds back" << m_planned.title;
      m_alarmHeldItem = true;
    }
    return;
  }
  if (m_pTime.addSecs(m_plong) < now.addSecs(-kStaleSeconds)) {
    // The clock jumped forward or the item before ended late: what is over
    // is not played; an item whose window holds the present is joined.
    qCInfo(lcScheduler).noquote() << "skipping" << m_planned.title << "which ended at"
                                  << m_pTime.addSecs(m_plong).toString(Qt::ISODate);
    // It and every item after it that is over as well: each is told, and
    // all in one line.
    QString error;
    const QList<MissedItem> missed =
        itemsOverBetween(TableCursor::readRows(m_tablePath, &error).value_or(QList<ProgramItem>()),
                         m_pTime.date(), m_pTime.time(), now.addSecs(-kStaleSeconds));
    const QString why = whyTimePassed();
    for (const MissedItem& item : missed) Q_EMIT itemSkipped(item.title, item.due, why);
    if (missed.isEmpty()) Q_EMIT itemSkipped(m_planned.title, m_pTime, why);
    Q_EMIT missedBells(missedBellsText(
        missed.isEmpty() ? QList<MissedItem>{{m_planned.title, m_pTime}} : missed, why));
    if (now.date() != m_lastDate) changeDay(now.date());
    m_pTime = now;
    GetPlaySet();
    if (!m_startWatch.enabled || !(now > m_pTime)) return;
  }
  beginItem();
}

void Scheduler::beginItem() {
  const QDateTime preciseNow = m_clock.now();
  // The table wins over a ring; the item's own sound replaces it.
  if (!m_ringPath.isEmpty()) endRing(RingEnd::TakenOver);
  m_view.showPlayingProgram(LoadText(1046) + m_planned.title);
  m_nxStart = true;
  m_curLong = m_plong;
  QTime end = m_pTime.time();
  AddSeconds(end, m_plong, m_pEndDays);
  // Counted in real seconds, so that a change of daylight saving time
  // during the item neither stretches nor shortens it.
  m_pTime = m_pTime.addSecs(m_plong);
  m_elapsedSec = 0;
  m_endMonotonicMs = m_clock.monotonicMs() + preciseNow.msecsTo(m_pTime);
  m_timeUpPending = false;
  m_failedFiles.clear();
  setWatch(m_stopWatch, true);
  // Told after the start, so that a history reads in the order it happened.
  m_beginning = true;
  startContent();
  m_beginning = false;
  prepareUpcomingFiles();
  Q_EMIT itemStarted(m_planned.title, m_contentPlaying ? m_player.fileName() : QString());
  Q_EMIT stateChanged();
  for (const QString& reason : std::exchange(m_failuresWhileBeginning, {})) {
    m_view.showPlayFailure();
    Q_EMIT itemFailed(m_planned.title, reason);
  }
  // Reading the mixer can take a while on a sound server: the bell goes first.
  if (m_mixer.IsLineMuted(kMasterMute)) m_view.showMuteQuestion();
  qCInfo(lcScheduler).noquote() << "started" << m_planned.title << "until"
                                << m_pTime.toString(Qt::ISODate);
}

void Scheduler::startContent() {
  m_contentPlaying = false;
  switch (m_planned.source()) {
    case ProgramItem::Source::Files:
      if (!playFirstExistingFile())
        reportFailure(QStringLiteral("none of its files can be played"));
      break;
    case ProgramItem::Source::Folder:
      if (!folderAnswers(m_planned.dir)) {
        qCWarning(lcScheduler) << "folder" << m_planned.dir << "does not exist or does not answer";
        reportFailure(
            QStringLiteral("its folder %1 does not exist or does not answer").arg(m_planned.dir));
        break;
      }
      if (!m_chosenAhead.isEmpty() && isPlayable(m_chosenAhead)) {
        play(m_chosenAhead);
        m_chosenAhead.clear();
        break;
      }
      m_dirCount = int(listFolderFiles(m_planned.dir).size());
      playFromFolder(true);
      break;
    case ProgramItem::Source::LineIn:
      // Joined at start-up or planned at the last moment: ready only now.
      followLineReadiness(secondsNow());
      m_mixer.UnmuteLine(kLineInMute);
      break;
  }
}

void Scheduler::stopWatch() {
  const QDateTime now = secondsNow();
  bool timeUp = now >= m_pTime;
  if (m_pEndDays != 0) {
    ++m_elapsedSec;
    timeUp = timeUp || m_elapsedSec > m_curLong;
  }
  // A clock set back must not stretch the item.
  timeUp = timeUp || m_clock.monotonicMs() >= m_endMonotonicMs;
  if (!timeUp) return;
  // Content that will never report its end (a relay, a failure) ends on time.
  if (m_planned.waitsToEnd() && m_contentPlaying) {
    m_timeUpPending = true;
    return;
  }
  EndPlay();
}

void Scheduler::onEndOfFile() {
  if (!m_alarmPath.isEmpty()) {
    m_player.setFileName(m_alarmPath);
    return;
  }
  if (!m_ringPath.isEmpty() && !m_stopWatch.enabled) {
    endRing(RingEnd::ByItself);
    return;
  }
  if (!m_stopWatch.enabled) return;
  if (m_timeUpPending) {
    EndPlay();
    return;
  }
  playNextFile();
}

void Scheduler::onPlaybackError(const QString& path) {
  if (!m_alarmPath.isEmpty()) {
    // Sounded again, a file that cannot be played would fail over and over.
    qCWarning(lcScheduler) << "cannot sound the alarm" << path;
    m_view.showPlayFailure();
    Q_EMIT itemFailed(QStringLiteral("alarm"), QStringLiteral("%1 cannot be played").arg(path));
    stopAlarm();
    return;
  }
  if (!m_ringPath.isEmpty() && !m_stopWatch.enabled) {
    qCWarning(lcScheduler) << "cannot ring" << path;
    endRing(RingEnd::ByItself);
    return;
  }
  if (!m_stopWatch.enabled) return;
  qCWarning(lcScheduler) << "cannot play" << path << "; trying the next file";
  m_failedFiles.insert(path);
  reportFailure(QStringLiteral("%1 cannot be played").arg(path));
  onEndOfFile();
}

void Scheduler::playNextFile() {
  m_contentPlaying = false;
  switch (m_planned.source()) {
    case ProgramItem::Source::Files:
      if (!playNextOfFourFiles()) {
        silence();
        reportFailure(QStringLiteral("none of its files can be played"));
      }
      break;
    case ProgramItem::Source::Folder:
      playFromFolder(false);
      break;
    case ProgramItem::Source::LineIn:
      break;
  }
}

bool Scheduler::isPlayable(const QString& path) const {
  if (path.isEmpty() || m_failedFiles.contains(path)) return false;
  const FileLook look = m_lookAtFile(path);
  if (look.kind == FileLook::Kind::Stalled) {
    qCWarning(lcScheduler) << path << "does not answer; it is passed over";
  }
  return look.isRegularFile();
}

bool Scheduler::folderAnswers(const QString& folder) const {
  return !folder.isEmpty() && m_lookAtFile(folder).kind == FileLook::Kind::Folder;
}

void Scheduler::play(const QString& path) {
  m_player.playIn(path, zonesOfColumn(m_planned.zones));
  m_contentPlaying = true;
}

void Scheduler::silence() {
  m_player.setFileName(QString());
  m_contentPlaying = false;
}

bool Scheduler::playFirstExistingFile() {
  for (m_fileIndex = 1; m_fileIndex <= 4; ++m_fileIndex) {
    if (isPlayable(m_planned.file(m_fileIndex))) {
      play(m_planned.file(m_fileIndex));
      return true;
    }
  }
  m_fileIndex = 0;
  return false;
}

bool Scheduler::playNextOfFourFiles() {
  for (int tries = 0; tries < 4; ++tries) {
    m_fileIndex = (m_fileIndex + 1) % 4;
    const QString& path = m_planned.file(m_fileIndex == 0 ? 4 : m_fileIndex);
    if (isPlayable(path)) {
      play(path);
      return true;
    }
  }
  return false;
}

QString Scheduler::takeFolderEntry(bool firstChoice, bool& relisted) {
  // One listing serves all the tries of one choice: a folder of thousands
  // of files must not be read a thousand times in a row.
  auto newListing = [&] {
    if (!relisted) {
      m_listing = listFolderFiles(m_planned.dir);
      relisted = true;
    }
    m_listingIndex = 0;
  };
  if (!m_planned.sequentialOrder()) {
    newListing();
    const double r = m_random();
    const qsizetype skip = qsizetype(std::floor(double(m_dirCount) * r));
    return skip < m_listing.size() ? m_listing[skip] : QString();
  }
  if (firstChoice) {
    return m_listingIndex < m_listing.size() ? m_listing[m_listingIndex++] : QString();
  }
  if (m_listingIndex >= m_listing.size()) newListing();
  return m_listingIndex < m_listing.size() ? m_listing[m_listingIndex++] : QString();
}

QString Scheduler::chooseFromFolder(bool firstChoice) {
  bool relisted = false;
  if (firstChoice && m_planned.sequentialOrder()) {
    m_listing = listFolderFiles(m_planned.dir);
    m_listingIndex = 0;
    relisted = true;
  }
  for (int tries = 0; tries < kFolderTries; ++tries) {
    m_dirEntry = takeFolderEntry(firstChoice, relisted);
    if (!IsSoundFile(m_dirEntry)) continue;
    const QString path = joinPath(m_planned.dir, m_dirEntry);
    if (isPlayable(path)) return path;
  }
  return {};
}

bool Scheduler::playFromFolder(bool firstChoice) {
  const QString path = chooseFromFolder(firstChoice);
  if (!path.isEmpty()) {
    play(path);
    return true;
  }
  qCWarning(lcScheduler) << "no playable sound file found in" << m_planned.dir;
  silence();
  reportFailure(QStringLiteral("no playable sound file in %1").arg(m_planned.dir));
  return false;
}

// The line is ready while a line-input item plays and from shortly before
// one starts; otherwise whatever carries it may rest.
void Scheduler::followLineReadiness(const QDateTime& now) {
  const bool wanted =
      !m_noBroadcastToday && m_planned.source() == ProgramItem::Source::LineIn &&
      (m_nxStart || (m_startWatch.enabled && now.secsTo(m_pTime) <= kLineReadySeconds));
  if (wanted == m_lineReady) return;
  m_lineReady = wanted;
  m_mixer.PrepareLine(wanted);
}

void Scheduler::EndPlay() { endItem(ItemEnd::OnTime); }

void Scheduler::endItem(ItemEnd how) {
  m_mixer.MuteLine(kLineInMute);
  if (how == ItemEnd::OnTime && m_planned.shutsDownAfter()) m_view.showShutdownCountdown();
  silence();
  m_nxStart = false;
  m_timeUpPending = false;
  qCInfo(lcScheduler).noquote() << (how == ItemEnd::Stopped ? "stopped" : "ended")
                                << m_planned.title;
  Q_EMIT itemEnded(m_planned.title, how);
  if (how == ItemEnd::Stopped) {
    // Planned from now, not from the item's planned end: a bell due within
    // the rest of its span rings on its second.
    if (const std::optional<QTime> start = m_planned.startTime())
      m_stopped = StoppedItem{*start, m_pTime};
    m_pTime = secondsNow();
    GetPlaySet();
  } else {
    m_justEnded = m_planned.startTime();
    GetPlaySet();
    m_justEnded.reset();
  }
  setWatch(m_stopWatch, false);
  followLineReadiness(secondsNow());
  m_view.showPlayingProgram(LoadText(1033));
  Q_EMIT stateChanged();
}

bool Scheduler::stopNow() {
  if (!m_alarmPath.isEmpty()) {
    Q_EMIT stoppedByHand(QStringLiteral("alarm"));
    return stopAlarm();
  }
  if (m_stopWatch.enabled) {
    Q_EMIT stoppedByHand(m_planned.title);
    endItem(ItemEnd::Stopped);
    return true;
  }
  if (m_ringPath.isEmpty()) return false;
  Q_EMIT stoppedByHand(m_ringPath);
  endRing(RingEnd::Stopped);
  return true;
}

bool Scheduler::ringNow(const QString& path) {
  if (!m_alarmPath.isEmpty()) {
    qCInfo(lcScheduler) << "not ringing" << path << "over the alarm";
    return false;
  }
  if (m_stopWatch.enabled) endItem(ItemEnd::Stopped);
  if (!m_ringPath.isEmpty()) endRing(RingEnd::TakenOver);
  m_ringPath = path;
  m_player.setFileName(path);
  unmuteForSoundByHand();
  qCInfo(lcScheduler) << "ringing" << path;
  m_view.showPlayingProgram(LoadText(1046) + QFileInfo(path).fileName());
  Q_EMIT ringStarted(path);
  Q_EMIT stateChanged();
  return true;
}

// A ring or the alarm is asked for to be heard: muted speakers are switched
// on for its length and muted again when it ends. The two never sound at once.
void Scheduler::unmuteForSoundByHand() {
  if (!m_mixer.IsLineMuted(kMasterMute)) return;
  m_mixer.UnmuteLine(kMasterMute);
  m_unmutedForSoundByHand = true;
}

void Scheduler::restoreMuteAfterSoundByHand() {
  if (!std::exchange(m_unmutedForSoundByHand, false)) return;
  m_mixer.MuteLine(kMasterMute);
}

void Scheduler::startAlarm(const QString& path) {
  if (m_stopWatch.enabled) endItem(ItemEnd::Stopped);
  if (!m_ringPath.isEmpty()) endRing(RingEnd::TakenOver);
  m_alarmPath = path;
  m_alarmHeldItem = false;
  m_player.setFileName(path);
  unmuteForSoundByHand();
  qCWarning(lcScheduler) << "alarm:" << path;
  m_view.showPlayingProgram(LoadText(21016));
  Q_EMIT alarmStarted(path);
  Q_EMIT stateChanged();
}

bool Scheduler::stopAlarm() {
  if (m_alarmPath.isEmpty()) return false;
  m_alarmPath.clear();
  silence();
  restoreMuteAfterSoundByHand();
  qCWarning(lcScheduler) << "alarm stopped";
  m_view.showPlayingProgram(LoadText(1033));
  Q_EMIT alarmStopped();
  Q_EMIT stateChanged();
  return true;
}

void Scheduler::endRing(RingEnd how) {
  const QString path = std::exchange(m_ringPath, QString());
  if (how == RingEnd::Stopped) silence();
  restoreMuteAfterSoundByHand();
  qCInfo(lcScheduler) << "rang" << path;
  if (how != RingEnd::TakenOver) m_view.showPlayingProgram(LoadText(1033));
  Q_EMIT ringEnded(path);
  Q_EMIT stateChanged();
}

void Scheduler::reportFailure(const QString& reason) {
  if (m_beginning) {
    m_failuresWhileBeginning.append(reason);
    return;
  }
  m_view.showPlayFailure();
  Q_EMIT itemFailed(m_planned.title, reason);
}

void Scheduler::RestartSchedule() {
  const bool wasPlaying = m_stopWatch.enabled;
  if (!m_ringPath.isEmpty()) endRing(RingEnd::TakenOver);
  if (m_alarmPath.isEmpty()) silence();
  if (wasPlaying) Q_EMIT itemEnded(m_planned.title, ItemEnd::Restarted);
  m_nxStart = false;
  m_timeUpPending = false;
  // Planning from the stopped item's end keeps it from qualifying again.
  if (wasPlaying) {
    m_justEnded = m_planned.startTime();
  } else {
    m_pTime = secondsNow();
  }
  GetPlaySet();
  m_justEnded.reset();
  setWatch(m_stopWatch, false);
  m_mixer.MuteLine(kLineInMute);
  followLineReadiness(secondsNow());
  Q_EMIT stateChanged();
}

void Scheduler::replanIfIdle() {
  if (!m_stopWatch.enabled) planFromNow();
}

void Scheduler::changeDay(QDate today) {
  beginDay();
  m_lastDate = today;
}

void Scheduler::dayWatch() {
  if (m_stopWatch.enabled) return;
  const QDateTime now = secondsNow();
  const bool newDay = now.date() != m_lastDate;
  if (newDay) changeDay(now.date());
  // The end of daylight saving time turns the time of day back without
  // turning the clock back: that replays nothing.
  const bool setBack = now.time() < m_lastTime && now.toMSecsSinceEpoch() < m_lastPlanMs;
  if (newDay || setBack) {
    m_lastTime = now.time();
    m_lastDate = now.date();
    m_pTime = now;
    GetPlaySet();
  }
}

}  // namespace belvane
