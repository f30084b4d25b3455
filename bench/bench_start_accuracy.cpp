// Runs real items on the system clock and prints how late each one reached
// the player after its start second plus one (the moment it is due).
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "core/scheduler.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_mixer.h"
#include "platform/gst_player.h"
#include "platform/second_ticker.h"
#include "platform/system_clock.h"

using namespace belvane;

namespace {

/// Notes the wall-clock moment each file is handed over, then plays it.
class TimingPlayer final : public Player {
 public:
  // The real player's end and error signals are passed on as this player's own, so whoever listens
  // to this wrapper still learns when a file ends or fails.
  explicit TimingPlayer(Player& real) : m_real(real) {
    connect(&real, &Player::endOfFile, this, &Player::endOfFile);
    connect(&real, &Player::playbackError, this, &Player::playbackError);
  }
  void setFileName(const QString& path) override {
    // An empty path is handed on but not timed, so startsMs gets one entry per file actually given
    // to the player, in the order given.
    if (!path.isEmpty()) startsMs.push_back(QDateTime::currentMSecsSinceEpoch());
    m_real.setFileName(path);
  }
  // Asking for the name or preparing a file goes straight to the real player and is not timed.
  QString fileName() const override { return m_real.fileName(); }
  void prepare(const QString& path) override { m_real.prepare(path); }
  std::vector<qint64> startsMs;

 private:
  Player& m_real;
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  constexpr int kItems = 20;
  QTemporaryDir dir;
  const QString bell = dir.filePath(QStringLiteral("bell.wav"));
  // A one-second 880 Hz mono tone; any non-zero exit from the shell, including sox being absent,
  // ends the run.
  if (std::system(qPrintable(
          QStringLiteral("sox -q -n -r 44100 -c 1 -b 16 '%1' synth 1 sine 880").arg(bell))) != 0) {
    out << "sox is needed to make the test sound\n";
    return 1;
  }
  const QString table = dir.filePath(QStringLiteral("list.mdb"));
  TableCursor::createProgramTable(table);
  TableCursor writer;
  writer.setDatabaseName(table);
  writer.refresh();
  // The first item is three seconds ahead, leaving time to plan; later items follow at
  // three-second steps.
  const QDateTime first = QDateTime::currentDateTime().addSecs(3);
  std::vector<qint64> dueMs;
  for (int i = 0; i < kItems; ++i) {
    const QDateTime start = first.addSecs(i * 3);
    // Milliseconds are dropped so the row's time is a whole second, and the item is due one second
    // after it: a start of 10:00:05.640 becomes 10:00:05, due at 10:00:06.000.
    QDateTime whole = start.addMSecs(-start.time().msec());
    dueMs.push_back(whole.addSecs(1).toMSecsSinceEpoch());
    writer.AddNew();
    writer.setField(0, whole.time().toString(QStringLiteral("HH:mm:ss")));
    writer.setField(2, QStringLiteral("1"));
    writer.setField(4, bell);
    writer.setField(9, QStringLiteral("0"));
  }
  writer.close();

  SystemClock clock;
  // A sink that keeps real time without needing a sound server.
  GstPlayer real(QStringLiteral("fakesink sync=true"));
  TimingPlayer player(real);
  FakeMixer mixer;
  FakeBroadcastView view;
  Scheduler scheduler(clock, player, mixer, view, dir.path());
  scheduler.SelectDayTable();
  // Planning happens once here; from then on the ticker calls tick each second, as the program's
  // own loop would.
  scheduler.planFromNow();
  SecondTicker ticker;
  QObject::connect(&ticker, &SecondTicker::tick, &scheduler, &Scheduler::tick);
  ticker.start();
  // 20 items at 3 s steps plus 5 s spare is 65 s, which covers the last item's due second.
  QTimer::singleShot((kItems * 3 + 5) * 1000, &app, &QCoreApplication::quit);
  app.exec();

  // Delays are paired with due moments by position, so the comparison is only meaningful when
  // every item started exactly once.
  if (player.startsMs.size() != size_t(kItems)) {
    out << "only " << player.startsMs.size() << " of " << kItems << " items started\n";
    return 1;
  }
  std::vector<qint64> delays;
  for (int i = 0; i < kItems; ++i) delays.push_back(player.startsMs[i] - dueMs[i]);
  std::sort(delays.begin(), delays.end());
  // With 20 delays, delays[10] is the upper of the two middle values.
  out << "start delay after the due second over " << kItems << " items: median "
      << delays[kItems / 2] << " ms, max " << delays.back() << " ms, min " << delays.front()
      << " ms\n";
  return 0;
}
