// The real program left to run as a school would run it: a table of one
// three-second item every 20 s, cycling through WAV, AU, AIFF, MP3, WMA and
// an M3U playlist, for the busy minutes, then nothing due for the idle ones.
// Once a minute it prints what the program holds (descriptors, threads,
// resident memory) and the CPU it has spent; at the end, the growth after the
// first minute, the idle cost once items had played, and when each item was
// heard on the private sound server's output, from the start of the second
// after its time, in which the program starts it (recording latency included).
//
//   bench_soak [--busy-minutes N] [--idle-minutes N] [--binary PATH] [--tray]
//
// --tray starts the program as it is left on a bell computer: in the
// notification area, or minimised where there is none.
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>

#include "support/private_bus.h"
#include "support/process_resources.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "support/test_media.h"
#include "support/wav_clip.h"

using namespace belvane;
using belvane::test::ProcessResources;

namespace {

constexpr int kSpacingSeconds = 20;
constexpr int kItemSeconds = 3;

double cpuSecondsOf(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // The command name may hold spaces; the fields after it are fixed.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

QString megabytes(qint64 kib) { return QString::number(double(kib) / 1024.0, 'f', 1); }

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const QStringList arguments = app.arguments();
  auto option = [&arguments](const char* name, int fallback) {
    const int at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
  };
  const int busyMinutes = std::max(2, option("--busy-minutes", 15));
  const int idleMinutes = std::max(1, option("--idle-minutes", 10));
  const int binaryAt = arguments.indexOf(QLatin1String("--binary"));
  const QString binary = binaryAt >= 0 && binaryAt + 1 < arguments.size()
                             ? arguments[binaryAt + 1]
                             : QStringLiteral(BELVANE_BINARY);

  test::PulseRig rig;
  test::PrivateBus bus;
  QString error;
  if (!rig.start(&error) || !bus.start(&error)) {
    out << "no private sound server or bus: " << error << "\n";
    return 1;
  }

  TempProgramFolder folder;
  const QString wav = folder.file(QStringLiteral("tone.wav"));
  if (!test::writeSineWav(wav, 440, kItemSeconds * 1000)) {
    out << "cannot write " << wav << "\n";
    return 1;
  }
  QStringList files{QStringLiteral("tone.wav")};
  for (const char* name : {"tone.au", "tone.aif", "tone.mp3", "tone.wma"}) {
    if (!test::convertWav(wav, folder.file(QLatin1String(name)), &error)) {
      out << error << "\n";
      return 1;
    }
    files << QLatin1String(name);
  }
  folder.writeRaw(QStringLiteral("tones.m3u"), "tone.mp3\n");
  files << QStringLiteral("tones.m3u");

  // Time for the program to start before the first item, on a whole minute
  // boundary's second so that the log lines read easily.
  const QDateTime first = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 30);
  const int items = busyMinutes * 60 / kSpacingSeconds;
  const QDateTime idleFrom = first.addSecs(qint64(items) * kSpacingSeconds);
  if (first.date() != idleFrom.addSecs(idleMinutes * 60).date()) {
    out << "the soak would run past midnight: start again later\n";
    return 1;
  }
  QList<ProgramItem> rows;
  for (int i = 0; i < items; ++i) {
    ProgramItem item = makeItem(
        first.addSecs(qint64(i) * kSpacingSeconds).time().toString(QStringLiteral("HH:mm:ss")),
        kItemSeconds, QStringLiteral("item %1").arg(i));
    item.file1 = folder.file(files.at(i % files.size()));
    rows << item;
  }
  folder.writeTable(QStringLiteral("list.mdb"), rows);

  QTemporaryDir config;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  QProcess program;
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(folder.path());
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  program.start(binary, arguments.contains(QLatin1String("--tray"))
                            ? QStringList{QStringLiteral("--tray")}
                            : QStringList{});
  if (!program.waitForStarted(10000)) {
    out << "cannot start " << binary << "\n";
    return 1;
  }
  const qint64 pid = program.processId();

  const QString recording = folder.file(QStringLiteral("heard.wav"));
  const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();
  if (!rig.startRecording(recording, &error)) {
    out << "cannot record: " << error << "\n";
    return 1;
  }

  auto waitUntil = [&app](const QDateTime& moment) {
    QTimer::singleShot(int(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(moment))), &app,
                       &QCoreApplication::quit);
    app.exec();
  };
  out << items << " items of " << kItemSeconds << " s, one every " << kSpacingSeconds << " s from "
      << first.time().toString() << ", then " << idleMinutes << " min with nothing due\n"
      << "minute  descriptors  threads  resident MB  CPU s\n";
  out.flush();

  struct Sample {
    ProcessResources resources;
    double cpu = 0;
  };
  QList<Sample> samples;
  const int minutes = busyMinutes + idleMinutes;
  for (int minute = 0; minute <= minutes; ++minute) {
    waitUntil(first.addSecs(qint64(minute) * 60 + kSpacingSeconds / 2));
    if (program.state() != QProcess::Running) {
      out << "the program ended at minute " << minute << "\n";
      return 1;
    }
    if (minute == busyMinutes) rig.stopRecording();
    const Sample sample{ProcessResources::now(pid), cpuSecondsOf(pid)};
    samples << sample;
    out << QString::asprintf("%6d  %11d  %7d  %11s  %5.1f\n", minute, sample.resources.descriptors,
                             sample.resources.threads,
                             qPrintable(megabytes(sample.resources.residentKiB)), sample.cpu);
    out.flush();
  }
  program.terminate();
  program.waitForFinished(10000);

  // Growth is judged from the end of the first busy minute, by which every
  // format has played once.
  const Sample& warm = samples.at(1);
  const Sample& busyEnd = samples.at(busyMinutes);
  const Sample& last = samples.last();
  const double idleCpuPerHour = (last.cpu - busyEnd.cpu) * 60.0 / idleMinutes;
  out << "growth after the first minute: "
      << last.resources.descriptors - warm.resources.descriptors << " descriptors (target <= 2), "
      << last.resources.threads - warm.resources.threads << " threads (target <= 2), "
      << megabytes(last.resources.residentKiB - warm.resources.residentKiB)
      << " MB resident (target <= 5)\n"
      << "idle after playing: " << QString::number(idleCpuPerHour, 'f', 2)
      << " CPU s per hour (target <= 1)\n";

  const auto clip = test::WavClip::read(recording, &error);
  if (!clip) {
    out << "cannot read the recording: " << error << "\n";
    return 1;
  }
  const QVector<test::WavClip::Span> spans = clip->soundingSpans(0.02);
  QList<double> onsets;
  int missing = 0;
  for (int i = 0; i < items; ++i) {
    const double dueMs = double(first.addSecs(qint64(i) * kSpacingSeconds + 1).toMSecsSinceEpoch() -
                                recordingStartMs);
    const auto heard = std::find_if(spans.begin(), spans.end(), [dueMs](const auto& span) {
      return span.fromMs > dueMs - 1000 && span.fromMs < dueMs + kSpacingSeconds * 500;
    });
    if (heard == spans.end()) {
      ++missing;
      continue;
    }
    onsets << heard->fromMs - dueMs;
  }
  std::sort(onsets.begin(), onsets.end());
  out << "items heard: " << onsets.size() << " of " << items << " (" << missing << " missing)";
  if (!onsets.isEmpty()) {
    out << "; onset after its second: median " << qRound(onsets.at(onsets.size() / 2))
        << " ms, earliest " << qRound(onsets.first()) << " ms, latest " << qRound(onsets.last())
        << " ms";
  }
  out << "\n";
  return 0;
}
