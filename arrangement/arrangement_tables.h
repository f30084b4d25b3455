#pragma once

#include <QDate>
#include <QString>
#include <functional>

#include "core/table_storage.h"

namespace belvane {

/// The main window's open table as the arrangement windows act on it.
class BroadcastTable {
 public:
  virtual ~BroadcastTable() = default;
  /// The file the main window's table is bound to.
  virtual QString boundPath() const = 0;
  /// Lets go of the table before its file is replaced or deleted.
  virtual void letGo() = 0;
  /// Binds the table the cycle gives for today, names it and shows it.
  virtual void selectDayTable() = 0;
  /// Binds the table file `path` and shows it.
  virtual void bind(const QString& path) = 0;
  /// Stops whatever plays and plans the next item from the present moment.
  virtual void restartSchedule() = 0;
  virtual void showTableName(const QString& text) = 0;
};

/// What the arrangement windows do without a window: which table the
/// working copy listjm.mdb stands for, and the table commands. Every copy
/// replaces its destination atomically; a copy that fails leaves the
/// destination as it was, and the command returns what the user must be
/// told about it.
class ArrangementTables {
 public:
  enum class Cycle { ByDate, ByWeekday };
  enum class State {
    NoTable,       // the chosen day has no table: only New and the default table act
    DayTable,      // the chosen day's table is in the working copy
    DefaultTable,  // list.mdb is in the working copy
  };
  struct Buttons {
    bool newTable = false;
    bool deleteTable = false;
    bool save = false;
    bool saveAsTemplet = false;
    bool addItem = false;
    bool itemCommands = false;  // the item Delete and Edit
    bool operator==(const Buttons&) const = default;
  };

  ArrangementTables(QString programFolder, Cycle cycle, BroadcastTable& main,
                    std::function<QDate()> today);

  /// Chooses a date's table (by date) or a weekday's (by weekday, 1 =
  /// Sunday); nothing is read until lookUp().
  void chooseDate(QDate date);
  void chooseWeekday(int weekday, const QString& dayName);
  /// Copies the chosen day's table into the working copy, or notes that
  /// there is none (or that it cannot be read).
  void lookUp();

  /// Each returns what the user must be told; empty when all went as asked.
  [[nodiscard]] QString newFromTemplate();
  [[nodiscard]] QString openDefaultTable();
  [[nodiscard]] QString save();
  [[nodiscard]] QString saveAsTemplet();
  [[nodiscard]] QString deleteTable();
  /// Deletes the working copy's current row.
  [[nodiscard]] QString deleteItem();

  State state() const { return m_state; }
  Buttons buttons() const;
  /// The key between "listjm" and ".mdb" of the table being edited; "0" for
  /// the default table.
  const QString& tableKey() const { return m_tableKey; }
  /// The chosen day's file: listjm<key>.mdb.
  QString dayTablePath() const;
  /// What the window shows while it has no table to show.
  const QString& notice() const { return m_notice; }
  /// Whether the chosen date (or weekday) is today's.
  bool chosenIsToday() const;

  TableCursor& working() { return m_working; }
  QString workingPath() const { return path(kWorkingTableName); }
  QString path(const char* name) const { return joinPath(m_folder, QLatin1String(name)); }

  /// The key of a date's table and of a weekday's table.
  static QString keyOf(QDate date) { return dateKey(date); }
  static QString keyOf(int weekday) { return QString::number(weekday); }

 private:
  void showWorkingCopy(State state);
  void noTable(const QString& notice);
  /// Replaces the working copy by an empty table.
  bool emptyWorkingCopy(QString* error);

  QString m_folder;
  Cycle m_cycle;
  BroadcastTable& m_main;
  std::function<QDate()> m_today;
  QDate m_chosenDate;
  int m_chosenWeekday = 0;
  QString m_chosenName;  // the day as the notices name it
  QString m_tableKey;
  State m_state = State::NoTable;
  QString m_notice;
  TableCursor m_working;
};

}  // namespace belvane
