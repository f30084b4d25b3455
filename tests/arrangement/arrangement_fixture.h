#pragma once

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <memory>

#include "arrangement/form_jiemubianpai.h"
#include "editing/form2.h"
#include "support/main_window_fixture.h"
#include "widgets/message_box.h"

namespace belvane {

/// Monday 14 December 2026, two seconds before eight.
inline const QDateTime kMondayMorning(QDate(2026, 12, 14), QTime(7, 59, 58));
inline const QDate kToday = kMondayMorning.date();

inline QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QStringList titlesIn(const QString& path) {
  QStringList titles;
  const std::optional<QList<ProgramItem>> rows = TableCursor::readRows(path);
  if (!rows) return {QStringLiteral("<unreadable>")};
  for (const ProgramItem& row : *rows) titles.append(row.title);
  return titles;
}

/// A main window over fakes, and an arrangement window of either cycle over
/// it with the real item editor.
struct ArrangementFixture : MainWindowFixture {
  explicit ArrangementFixture(bool byWeekday = false, const QDateTime& start = kMondayMorning)
      : MainWindowFixture(start), weekly(byWeekday) {
    editorContext.scratchPath = folder.file("listtemp.mdb");
    editor = std::make_unique<ItemEditor>(editorContext);
    folder.writeRaw("BoFangZhouQi.txt", weekly ? "1\r\n" : "2\r\n");
  }

  ArrangementServices arrangementServices() {
    ArrangementServices given;
    given.mainWindow = window.get();
    given.clock = &clock;
    given.programFolder = folder.path();
    given.openItemEditor = [this](EditorHost& host, bool forEdit) {
      return forEdit ? editor->OpenItemForEdit(host) : editor->OpenItemForAdd(host);
    };
    return given;
  }
  /// Starts the main window unless it runs, then opens the arrangement
  /// window of the fixture's cycle.
  ArrangementWindow& open() {
    if (!window) start();
    if (weekly) {
      form = std::make_unique<FormJieMuBianPaiXQ>(arrangementServices());
    } else {
      form = std::make_unique<FormJieMuBianPai>(arrangementServices());
    }
    form->show();
    return *form;
  }

  template <typename T = QWidget>
  T* control(const char* name) {
    T* found = form->findChild<T*>(QLatin1String(name));
    if (!found)
      QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(name)), __FILE__, __LINE__);
    return found;
  }
  void press(const char* button) {
    // Any message is answered at once and can be read from lastText().
    MessageBox::setNextAnswer(QMessageBox::Ok);
    control<QPushButton>(button)->click();
  }
  /// Chooses a date (by date) or a weekday from the list (by weekday).
  void chooseDate(QDate date) { control<QDateEdit>("DTPicker1")->setDate(date); }
  void chooseWeekday(int weekday) {
    auto* combo = control<QComboBox>("Combo1");
    combo->setCurrentIndex(weekday - 1);
    Q_EMIT combo->activated(weekday - 1);
  }
  /// Chooses a day other than today in the fixture's cycle: tomorrow, or
  /// Tuesday.
  QString chooseTomorrow() {
    if (weekly) {
      chooseWeekday(weekdayNumber(kToday) + 1);
      return QStringLiteral("listjm3.mdb");
    }
    chooseDate(kToday.addDays(1));
    return QStringLiteral("listjm2026-12-15.mdb");
  }
  QString todaysTable() const {
    return weekly ? QStringLiteral("listjm2.mdb") : QStringLiteral("listjm2026-12-14.mdb");
  }
  QString todaysStatus() const {
    return weekly ? QStringLiteral("The program table using:Monday's program table")
                  : QStringLiteral("The program table using:2026-12-14日's program table");
  }
  QString statusText() { return window->findChild<QLabel*>(QStringLiteral("JiMuBiao"))->text(); }
  QStringList gridTitles() {
    auto* grid = control<QTableView>("DBGrid1");
    QStringList titles;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
      titles.append(grid->model()->index(row, 1).data().toString());
    return titles;
  }
  void selectGridRow(int row) { control<QTableView>("DBGrid1")->selectRow(row); }

  bool weekly;
  EditorContext editorContext;
  std::unique_ptr<ItemEditor> editor;
  std::unique_ptr<ArrangementWindow> form;
};

}  // namespace belvane
