// Prints how long totalling a folder of 500 sound files takes, and the
// longest the event loop stood still meanwhile.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "core/duration_probe.h"
#include "platform/gst_duration_probe.h"
#include "support/wav_clip.h"

using namespace belvane;

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  // Hides belvane info messages so only the result line is printed.
  QLoggingCategory::setFilterRules(QStringLiteral("belvane.*.info=false"));
  QTextStream out(stdout);
  constexpr int kFiles = 500;
  QTemporaryDir dir;
  QStringList paths;
  double expected = 0;
  for (int i = 0; i < kFiles; ++i) {
    const QString path = dir.filePath(QStringLiteral("tone%1.wav").arg(i, 3, 10, QLatin1Char('0')));
    // Lengths cycle from 200 to 1000 ms: file 8 lasts 1000 ms and file 9 again 200; expected adds
    // them in seconds to check the total.
    const int ms = 200 + (i % 9) * 100;
    // Any file that cannot be written ends the run with status 1.
    if (!test::writeSineWav(path, 440 + i, ms, 0.3, 22050)) {
      out << "cannot write " << path << "\n";
      return 1;
    }
    expected += ms / 1000.0;
    paths.append(path);
  }

  GstDurationProbe probe;
  DurationTotal total(probe);
  QElapsedTimer sinceLastTick;
  qint64 longestStallMs = 0;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout,
                   [&] { longestStallMs = std::max(longestStallMs, sinceLastTick.restart()); });
  double seconds = -1;
  QObject::connect(&total, &DurationTotal::finished, &app, [&](double sum) {
    seconds = sum;
    app.quit();
  });
  QElapsedTimer elapsed;
  elapsed.start();
  // Both clocks start just before the work, so setup time is not counted.
  sinceLastTick.start();
  watch.start();
  total.start(paths);
  app.exec();
  out << "total of " << kFiles << " files: " << seconds << " s of sound (expected " << expected
      << ") in " << elapsed.elapsed() << " ms; longest event-loop stall " << longestStallMs
      << " ms\n";
  return 0;
}
