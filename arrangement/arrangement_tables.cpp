/*
 * Keeps the arrangement windows' table state. A chosen day maps to a key and to its file,
 * listjm<key>.mdb. The table commands work through the working copy, which is filled from, or
 * written back to, the day, default or template file by replaceTableFile. Before a file that the
 * main window has bound is replaced or deleted, the main table lets go of it. It is bound back if
 * the copy fails; otherwise it is reloaded and its schedule restarted. The state decides which
 * commands act and which buttons are enabled. Failures are logged and also returned as text for
 * the user.
 */
#include "arrangement/arrangement_tables.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include "core/text_table.h"

Q_LOGGING_CATEGORY(lcArrangement, "belvane.arrangement")

namespace belvane {
namespace {

// Compares absolute paths, so a relative name and an absolute name of the same file count as one
// file.
bool sameFile(const QString& a, const QString& b) {
  return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Logs the text under the arrangement category and returns the same two parts joined by one space,
// for the caller to show.
QString told(const QString& what, const QString& why) {
  qCWarning(lcArrangement).noquote() << what << why;
  return what + QLatin1Char(' ') + why;
}

}  // namespace

ArrangementTables::ArrangementTables(QString programFolder, Cycle cycle, BroadcastTable& main,
                                     std::function<QDate()> today)
    : m_folder(std::move(programFolder)), m_cycle(cycle), m_main(main), m_today(std::move(today)) {
  // The cursor is bound to the working copy's path from the start; nothing is read until lookUp or
  // a command.
  m_working.setDatabaseName(workingPath());
}

void ArrangementTables::chooseDate(QDate date) {
  m_chosenDate = date;
  // The date's short local format names it in notices, and keyOf(date) gives the file key.
  m_chosenName = QLocale().toString(date, QLocale::ShortFormat);
  m_tableKey = keyOf(date);
}

void ArrangementTables::chooseWeekday(int weekday, const QString& dayName) {
  m_chosenWeekday = weekday;
  m_chosenName = dayName;
  m_tableKey = keyOf(weekday);
}

QString ArrangementTables::dayTablePath() const {
  return joinPath(m_folder, QStringLiteral("listjm%1.mdb").arg(m_tableKey));
}

bool ArrangementTables::chosenIsToday() const {
  const QDate today = m_today();
  // By date, the chosen date must equal today. By weekday, the chosen number must equal today's
  // weekday number.
  return m_cycle == Cycle::ByDate ? m_chosenDate == today : m_chosenWeekday == weekdayNumber(today);
}

ArrangementTables::Buttons ArrangementTables::buttons() const {
  Buttons buttons;
  buttons.newTable = m_state == State::NoTable;
  buttons.deleteTable = m_state == State::DayTable;
  buttons.save = buttons.saveAsTemplet = buttons.addItem = m_state != State::NoTable;
  // Item Delete and Edit need a row to act on, so they stay off while the working copy is empty.
  buttons.itemCommands = m_state != State::NoTable && m_working.RecordCount() > 0;
  return buttons;
}

void ArrangementTables::showWorkingCopy(State state) {
  m_state = state;
  // Rebinding before the refresh makes the cursor reread the file just copied in. A failed refresh
  // is only logged; the state is set either way.
  m_working.setDatabaseName(workingPath());
  if (!m_working.refresh()) qCWarning(lcArrangement).noquote() << m_working.lastError();
}

void ArrangementTables::noTable(const QString& notice) {
  m_state = State::NoTable;
  m_notice = notice;
}

void ArrangementTables::lookUp() {
  const QString dayTable = dayTablePath();
  // A missing file is not an error: the notice shows the chosen name followed by the no-table
  // text.
  if (!FileExist(dayTable)) {
    noTable(m_chosenName + LoadText(5010));
    return;
  }
  // The cursor is closed first so that the working file is free to be replaced.
  m_working.close();
  QString error;
  if (!replaceTableFile(workingPath(), dayTable, &error)) {
    qCWarning(lcArrangement).noquote() << error;
    // Showing the working copy now would let Save overwrite the day's file
    // with another table.
    noTable(m_chosenName + QStringLiteral("'s program table cannot be read"));
    return;
  }
  showWorkingCopy(State::DayTable);
}

bool ArrangementTables::emptyWorkingCopy(QString* error) {
  // The temporary file only reserves a unique name next to the working copy. It is closed and
  // removed so that createProgramTable can make a fresh file at that path, which then replaces the
  // working copy. The temporary path is removed again whether or not this succeeded.
  QTemporaryFile temp(tableCopyTemplate(workingPath()));
  if (!temp.open()) {
    *error = temp.errorString();
    return false;
  }
  const QString tempPath = temp.fileName();
  temp.close();
  QFile::remove(tempPath);
  const bool made = TableCursor::createProgramTable(tempPath, error) &&
                    replaceTableFile(workingPath(), tempPath, error);
  QFile::remove(tempPath);
  return made;
}

QString ArrangementTables::newFromTemplate() {
  // Acts only when the chosen day has no table; in any other state it does nothing and returns no
  // message.
  if (m_state != State::NoTable) return {};
  m_working.close();
  QString error;
  QString message;
  // A failed template copy is not final: the table starts empty, and the template message is still
  // returned once that succeeds. If the empty table also fails, only the second message is
  // returned and the state stays NoTable.
  if (!replaceTableFile(workingPath(), path(kTemplateTableName), &error)) {
    message =
        told(QStringLiteral("The template cannot be read, so the new table starts empty:"), error);
    QString emptyError;
    if (!emptyWorkingCopy(&emptyError)) {
      return told(QStringLiteral("The new table cannot be made:"), emptyError);
    }
  }
  showWorkingCopy(State::DayTable);
  return message;
}

QString ArrangementTables::openDefaultTable() {
  m_working.close();
  QString error;
  if (!replaceTableFile(workingPath(), path(kDefaultTableName), &error)) {
    return told(QStringLiteral("The default program table cannot be opened:"), error);
  }
  // tableKey reports "0" while the default table is being edited.
  m_tableKey = QStringLiteral("0");
  showWorkingCopy(State::DefaultTable);
  return {};
}

QString ArrangementTables::save() {
  QString error;
  if (m_state == State::DayTable) {
    // Only today's table is bound in the main window. So only then does the main table let go
    // before the copy and reload afterwards. On failure it is bound back to whatever path it had
    // before.
    const bool today = chosenIsToday();
    const QString previous = m_main.boundPath();
    if (today) m_main.letGo();
    if (!replaceTableFile(dayTablePath(), workingPath(), &error)) {
      if (today) m_main.bind(previous);
      return told(QStringLiteral("The program table has not been saved:"), error);
    }
    if (today) {
      m_main.selectDayTable();
      m_main.restartSchedule();
    }
    return {};
  }
  if (m_state == State::DefaultTable) {
    const QString defaultTable = path(kDefaultTableName);
    // The default table is released only when the main window is bound to it, as after deleteTable
    // has removed today's table.
    const bool inUse = sameFile(m_main.boundPath(), defaultTable);
    if (inUse) m_main.letGo();
    if (!replaceTableFile(defaultTable, workingPath(), &error)) {
      if (inUse) m_main.bind(defaultTable);
      return told(QStringLiteral("The default program table has not been saved:"), error);
    }
    if (inUse) {
      m_main.bind(defaultTable);
      m_main.restartSchedule();
    }
  }
  // In NoTable there is nothing to save, and the result is empty.
  return {};
}

QString ArrangementTables::saveAsTemplet() {
  if (m_state == State::NoTable) return {};
  QString error;
  // The template is written without touching the main window's binding.
  if (!replaceTableFile(path(kTemplateTableName), workingPath(), &error)) {
    return told(QStringLiteral("The template has not been saved:"), error);
  }
  return {};
}

QString ArrangementTables::deleteTable() {
  if (m_state != State::DayTable) return {};
  // Closing the cursor frees the working copy. The day's file is then removed, and a file that is
  // already gone counts as deleted.
  m_working.close();
  const bool today = chosenIsToday();
  const QString previous = m_main.boundPath();
  if (today) m_main.letGo();
  const QString dayTable = dayTablePath();
  QFile file(dayTable);
  if (FileExist(dayTable) && !file.remove()) {
    if (today) m_main.bind(previous);
    return told(QStringLiteral("The program table has not been deleted:"), file.errorString());
  }
  if (today) {
    // The line input stays muted, as the restart leaves it: nothing is
    // playing that could need it.
    m_main.bind(path(kDefaultTableName));
    m_main.restartSchedule();
    m_main.showTableName(LoadText(1047) + LoadText(1013));
  }
  // The window now shows the no-table notice, so New is the only table command enabled.
  noTable(m_chosenName + LoadText(5009));
  return {};
}

QString ArrangementTables::deleteItem() {
  // Without a current row there is nothing to delete.
  if (m_state == State::NoTable || m_working.position() < 0) return {};
  const bool deleted = m_working.Delete();
  // The delete's error is kept before the refresh. The cursor is refreshed whether or not the
  // delete succeeded, so the grid shows the file as it now is.
  const QString error = m_working.lastError();
  m_working.refresh();
  if (!deleted) return told(QStringLiteral("The program item has not been deleted:"), error);
  return {};
}

}  // namespace belvane
