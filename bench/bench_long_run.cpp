// Many items in a row through the real player on the private sound server,
// as a school's day would bring them, then a stretch with nothing due: what
// the broadcast core holds (descriptors, threads, resident memory) after the
// first items and after the last, the CPU it spends idle once items have
// played, and how late each second's tick came, bad files included.
//
// The items are a second long, two seconds apart, and cycle through WAV, AU,
// AIFF, MP3, WMA and an M3U playlist; every tenth is a bad one in turn: a
// pipe nobody writes into, /dev/zero, and an item with no length.
//
//   bench_long_run [--items N] [--idle-seconds N]
#include <sys/resource.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>
#include <algorithm>

#include "core/scheduler.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_mixer.h"
#include "platform/gst_init.h"
#include "platform/gst_player.h"
#include "platform/second_ticker.h"
#include "platform/system_clock.h"
#include "support/process_resources.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "support/test_media.h"
#include "support/wav_clip.h"

using namespace belvane;
using belvane::test::ProcessResources;

namespace {

constexpr int kWarmUpItems = 12;
constexpr int kSpacingSeconds = 2;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString describe(const ProcessResources& resources) {
  return QStringLiteral("%1 descriptors, %2 threads, %3 MB resident")
      .arg(resources.descriptors)
      .arg(resources.threads)
      .arg(double(resources.residentKiB) / 1024.0, 0, 'f', 1);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("belvane.*=false"));
  QTextStream out(stdout);
  const QStringList arguments = app.arguments();
  auto option = [&arguments](const char* name, int fallback) {
    const int at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
  };
  const int items = std::max(kWarmUpItems + 1, option("--items", 200));
  const int idleSeconds = option("--idle-seconds", 120);

  test::PulseRig rig;
  QString error;
  if (!rig.start(&error)) {
    out << "no private sound server: " << error << "\n";
    return 1;
  }
  if (!ensureGstInitialised()) {
    out << "GStreamer does not start\n";
    return 1;
  }

  TempProgramFolder folder;
  const QString wav = folder.file(QStringLiteral("tone.wav"));
  if (!test::writeSineWav(wav, 440, 800)) {
    out << "cannot write " << wav << "\n";
    return 1;
  }
  QStringList good{wav};
  for (const char* name : {"tone.au", "tone.aif", "tone.mp3", "tone.wma"}) {
    const QString target = folder.file(QLatin1String(name));
    if (!test::convertWav(wav, target, &error)) {
      out << error << "\n";
      return 1;
    }
    good << target;
  }
  folder.writeRaw(QStringLiteral("tones.m3u"), "tone.wav\ntone.mp3\n");
  good << folder.file(QStringLiteral("tones.m3u"));
  const QString pipe = folder.file(QStringLiteral("pipe.wav"));
  ::mkfifo(QFile::encodeName(pipe).constData(), 0600);

  // The first item a few seconds from now, on a whole second.
  const QDateTime first = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 4);
  QList<ProgramItem> rows;
  int bad = 0;
  for (int i = 0; i < items; ++i) {
    const QDateTime at = first.addSecs(qint64(i) * kSpacingSeconds);
    ProgramItem item = makeItem(at.time().toString(QStringLiteral("HH:mm:ss")), 1,
                                QStringLiteral("item %1").arg(i));
    item.file1 = good.at(i % good.size());
    if (i % 10 == 9) {
      switch (bad++ % 3) {
        case 0:
          item.file1 = pipe;
          break;
        case 1:
          item.file1 = QStringLiteral("/dev/zero");
          break;
        default:
          item.long_.clear();
          break;
      }
    }
    rows << item;
  }
  if (first.date() != first.addSecs(qint64(items) * kSpacingSeconds).date()) {
    out << "the items would run past midnight: start again later\n";
    return 1;
  }
  folder.writeTable(QStringLiteral("list.mdb"), rows);

  SystemClock clock;
  GstPlayer player;
  FakeMixer mixer;
  FakeBroadcastView view;
  Scheduler scheduler(clock, player, mixer, view, folder.path());
  int ended = 0;
  QObject::connect(&player, &Player::endOfFile, [&ended] { ++ended; });
  scheduler.SelectDayTable();
  scheduler.planFromNow();
  scheduler.setDayWatchEnabled(true);

  SecondTicker ticker;
  qint64 latestTickMs = 0;
  int ticks = 0;
  QObject::connect(&ticker, &SecondTicker::tick, [&] {
    const qint64 late = QDateTime::currentMSecsSinceEpoch() % 1000 - SecondTicker::kOffsetMs;
    latestTickMs = std::max(latestTickMs, late);
    ++ticks;
    scheduler.tick();
  });
  ticker.start();

  auto waitUntil = [&app](const QDateTime& moment) {
    QTimer::singleShot(int(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(moment))), &app,
                       &QCoreApplication::quit);
    app.exec();
  };
  out << items << " items, one every " << kSpacingSeconds << " s, from " << first.time().toString()
      << "; then " << idleSeconds << " s with nothing due\n";
  out.flush();
  waitUntil(first.addSecs(kWarmUpItems * kSpacingSeconds));
  const ProcessResources warm = ProcessResources::now();
  waitUntil(first.addSecs(qint64(items) * kSpacingSeconds + 2));
  const ProcessResources played = ProcessResources::now();
  const double cpuBefore = cpuSeconds();
  waitUntil(QDateTime::currentDateTime().addSecs(idleSeconds));
  const double idleCpu = cpuSeconds() - cpuBefore;
  const ProcessResources idle = ProcessResources::now();

  out << "after " << kWarmUpItems << " items: " << describe(warm) << "\n"
      << "after " << items << " items: " << describe(played) << "\n"
      << "after " << idleSeconds << " s idle: " << describe(idle) << "\n"
      << "growth after warm-up: " << idle.descriptors - warm.descriptors
      << " descriptors (target <= 2), " << idle.threads - warm.threads << " threads (target <= 2), "
      << QString::number(double(idle.residentKiB - warm.residentKiB) / 1024.0, 'f', 1)
      << " MB resident (target <= 5)\n"
      << "idle after playing: " << QString::number(idleCpu * 3600.0 / idleSeconds, 'f', 2)
      << " CPU s per hour (target <= 1)\n"
      << "latest tick: " << latestTickMs << " ms after its second, of " << ticks
      << " (target <= 50)\n"
      << "files that ended: " << ended << "\n";
  return 0;
}
