// Prints how long planning over a large table and one idle watch tick take.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

#include "core/scheduler.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"

using namespace belvane;

namespace {

// Sorts its own copy; with an even count it returns the upper of the two middle values.
double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("belvane.*.info=false"));
  QTextStream out(stdout);
  QTemporaryDir dir;
  const QString table = dir.filePath(QStringLiteral("list.mdb"));
  TableCursor::createProgramTable(table);
  TableCursor writer;
  writer.setDatabaseName(table);
  writer.refresh();
  constexpr int kRows = 10000;
  for (int i = 0; i < kRows; ++i) {
    writer.AddNew();
    // Rows at 8-second steps from midnight: the last one starts at 22:13:12.
    writer.setField(0, QTime(0, 0).addSecs(i * 8).toString(QStringLiteral("HH:mm:ss")));
    writer.setField(1, QStringLiteral("item %1").arg(i));
    writer.setField(2, QStringLiteral("5"));
    writer.setField(9, QStringLiteral("0"));
  }
  // The cursor is closed before the scheduler is built, so the rows are written when it selects
  // the day table.
  writer.close();

  // Planning late in the day walks nearly every row.
  FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(22, 0, 0)));
  FakePlayer player;
  FakeMixer mixer;
  FakeBroadcastView view;
  Scheduler scheduler(clock, player, mixer, view, dir.path());
  scheduler.SelectDayTable();

  std::vector<double> plans;
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer timer;
    timer.start();
    scheduler.planFromNow();
    // Stored in microseconds, as both printed figures are.
    plans.push_back(timer.nsecsElapsed() / 1000.0);
  }
  // The watch is switched on and the fake clock moved one second once; the ticks below then all
  // see that same moment, with no item due.
  scheduler.setDayWatchEnabled(true);
  clock.advance(1);
  std::vector<double> ticks;
  for (int i = 0; i < 10000; ++i) {
    QElapsedTimer timer;
    timer.start();
    // Ten thousand ticks at one unchanging time measure only the cost of a tick that finds nothing
    // to do.
    scheduler.tick();
    ticks.push_back(timer.nsecsElapsed() / 1000.0);
  }
  out << "GetPlaySet over " << kRows << " rows: median " << medianOf(plans) << " us, max "
      << *std::max_element(plans.begin(), plans.end()) << " us\n";
  out << "one watch tick while waiting: median " << medianOf(ticks) << " us, max "
      << *std::max_element(ticks.begin(), ticks.end()) << " us\n";
  return 0;
}
