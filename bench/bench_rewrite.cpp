// Prints how long the time-ordered rewrite of a large table takes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

#include "core/table_storage.h"
#include "editing/sorted_rewrite.h"

using namespace belvane;

namespace {

// Builds a row that starts `second` seconds after midnight, as HH:mm:ss; every other field gets
// the same fixed text, so rows differ only in time and title.
ProgramItem itemAt(int second) {
  ProgramItem item;
  item.time = QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss"));
  item.title = QStringLiteral("item %1").arg(second);
  item.long_ = QStringLiteral("5");
  item.off = item.FileOrDir = item.WaitToEnd = QStringLiteral("0");
  item.BFSX = QStringLiteral("1");
  item.file1 = QStringLiteral("/srv/bells/bell.wav");
  return item;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("belvane.*.info=false"));
  QTextStream out(stdout);
  for (int rows : {1000, 10000}) {
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("list.mdb"));
    const QString scratch = dir.filePath(QStringLiteral("listtemp.mdb"));
    TableCursor::createProgramTable(table);
    QList<ProgramItem> items;
    // Even seconds, so that each rewrite places its item between two rows.
    for (int i = 0; i < rows; ++i) items.append(itemAt(i * 8));
    TableCursor::appendRows(table, items);
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
      QElapsedTimer timer;
      timer.start();
      // Rows sit at multiples of 8 s, so rows * 4 is the middle of the table and the odd offset
      // (1, 3, ... 13 over the seven runs) never lands on a row's second: for 1000 rows the runs
      // save items at 4001 s, 4003 s and so on.
      const SaveResult result = SaveItemSorted(table, scratch, itemAt(rows * 4 + run * 2 + 1), {});
      times.push_back(timer.nsecsElapsed() / 1e6);
      // The failed run is timed too, but nothing is printed for it beyond the error, and the exit
      // code is 1.
      if (!result.ok()) {
        out << "rewrite failed: " << result.error << "\n";
        return 1;
      }
    }
    // Seven runs sorted: the fourth is the median and the last is the slowest.
    std::sort(times.begin(), times.end());
    out << "rewrite of a table of " << rows << " rows: median " << times[times.size() / 2]
        << " ms, max " << times.back() << " ms\n";
  }
  return 0;
}
