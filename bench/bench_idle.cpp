// Prints the CPU time and memory Belvane's broadcast core uses while it
// waits for an item, and the memory once a MIDI item is playing.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "core/scheduler.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_mixer.h"
#include "platform/gst_player.h"
#include "platform/second_ticker.h"
#include "platform/system_clock.h"

using namespace belvane;

namespace {

// User plus system CPU time of the process, in seconds; whole seconds and microseconds are summed
// separately.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident size from the VmRSS line of /proc/self/status, e.g. "VmRSS:   5120 kB" gives "5120 kB";
// "?" if the file cannot be read or lacks the line.
QString residentMemory() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return QString::fromLatin1(line.mid(6).simplified());
  }
  return QStringLiteral("?");
}

// A few notes of a one-track standard MIDI file.
QByteArray tinyMidi() {
  QByteArray track;
  for (int note : {60, 64, 67, 72}) {
    // Each note starts with no delay and stops after a fixed delta.
    track += QByteArray::fromHex("00") + char(0x90) + char(note) + char(100);
    track += QByteArray::fromHex("8360") + char(0x80) + char(note) + char(0);
  }
  track += QByteArray::fromHex("00ff2f00");
  QByteArray file = QByteArray::fromHex("4d546864000000060000000101e0") + QByteArray("MTrk");
  const quint32 size = quint32(track.size());
  // Track length, most significant byte first; the QByteArray keeps char + char from adding as
  // integers.
  file += char(size >> 24) + QByteArray(1, char(size >> 16)) + char(size >> 8) + char(size);
  return file + track;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const int idleSeconds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 60;
  QTemporaryDir dir;
  // No rows are added, so the scheduler waits with nothing to play.
  TableCursor::createProgramTable(dir.filePath(QStringLiteral("list.mdb")));

  SystemClock clock;
  // Output goes to fakesink, synced to the clock, so no sound device is used.
  GstPlayer player(QStringLiteral("fakesink sync=true"));
  FakeMixer mixer;
  FakeBroadcastView view;
  Scheduler scheduler(clock, player, mixer, view, dir.path());
  scheduler.SelectDayTable();
  scheduler.planFromNow();
  scheduler.setDayWatchEnabled(true);
  SecondTicker ticker;
  QObject::connect(&ticker, &SecondTicker::tick, &scheduler, &Scheduler::tick);
  ticker.start();

  // Only the idle loop's CPU is counted, not the setup above.
  const double cpuBefore = cpuSeconds();
  QTimer::singleShot(idleSeconds * 1000, &app, &QCoreApplication::quit);
  app.exec();
  const double cpuIdle = cpuSeconds() - cpuBefore;
  // Scaled to an hour: 0.05 CPU s in 60 s is 3 CPU s per hour.
  out << "idle for " << idleSeconds << " s: " << cpuIdle << " CPU s, "
      << cpuIdle * 3600 / idleSeconds << " CPU s per hour; resident " << residentMemory() << "\n";

  QFile midi(dir.filePath(QStringLiteral("tune.mid")));
  midi.open(QIODevice::WriteOnly);
  midi.write(tinyMidi());
  midi.close();
  player.setFileName(midi.fileName());
  // Runs the loop 1.5 s so the player can load the MIDI item before memory is read.
  QTimer::singleShot(1500, &app, &QCoreApplication::quit);
  app.exec();
  out << "with a MIDI item loaded (fluid-soundfont-gm): resident " << residentMemory() << "\n";
  player.setFileName(QString());
  return 0;
}
