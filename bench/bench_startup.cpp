// Prints how long the real program takes from its start until it has
// planned the first item of a 500-row table.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

#include "core/table_storage.h"

using namespace belvane;

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTemporaryDir dir;
  // One settings folder serves all ten runs, so every run after the first finds what the earlier
  // runs left there.
  QTemporaryDir config;
  const QString table = dir.filePath(QStringLiteral("list.mdb"));
  TableCursor::createProgramTable(table);
  QList<ProgramItem> rows;
  for (int i = 0; i < 500; ++i) {
    ProgramItem row;
    // Rows start at 7 s and follow in 170 s steps, so all 500 fit in one day, the last at
    // 23:33:57.
    row.time = QTime(0, 0).addSecs(i * 170 + 7).toString(QStringLiteral("HH:mm:ss"));
    row.title = QStringLiteral("item %1").arg(i);
    row.long_ = QStringLiteral("5");
    row.off = row.FileOrDir = row.WaitToEnd = QStringLiteral("0");
    row.BFSX = QStringLiteral("1");
    row.file1 = dir.filePath(QStringLiteral("bell.wav"));
    rows.append(row);
  }
  TableCursor::appendRows(table, rows);

  std::vector<qint64> times;
  for (int run = 0; run < 10; ++run) {
    QProcess belvane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Turning on the scheduler's info messages makes the program print the line containing
    // "planned" that the loop below waits for.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("belvane.scheduler.info=true"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    belvane.setProcessEnvironment(environment);
    belvane.setWorkingDirectory(dir.path());
    // Errors and output are merged so the text is found on whichever channel it is written to.
    belvane.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    // The timer starts before the process is launched, so each time includes starting the
    // executable.
    timer.start();
    belvane.start(QStringLiteral(BELVANE_BINARY), {});
    QByteArray said;
    // Output is read in waits of at most 100 ms until "planned" appears or 20 s have passed.
    while (!said.contains("planned") && timer.elapsed() < 20000) {
      belvane.waitForReadyRead(100);
      said += belvane.readAll();
    }
    // A run that never printed "planned" is dropped from the figures rather than counted as 20 s.
    if (said.contains("planned")) times.push_back(timer.elapsed());
    belvane.terminate();
    // A program that ignores the request to end within five seconds is killed, so the next run
    // starts alone.
    if (!belvane.waitForFinished(5000)) belvane.kill();
  }
  if (times.empty()) {
    out << "belvane never planned an item\n";
    return 1;
  }
  // With ten runs, the sixth fastest is printed as the median.
  std::sort(times.begin(), times.end());
  out << "start-up until the first item is planned (500-row table, " << times.size()
      << " runs): median " << times[times.size() / 2] << " ms, max " << times.back() << " ms\n";
  return 0;
}
