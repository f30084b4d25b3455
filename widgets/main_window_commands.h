#pragma once

#include <QString>

class QWidget;

namespace belvane {

/// What the windows of the subsystems may ask of the main window, and no
/// more: they sit below it and never see the whole of it.
class MainWindowCommands {
 public:
  virtual ~MainWindowCommands() = default;

  /// The main window itself, as the owner of windows opened from it.
  virtual QWidget* commandsOwner() = 0;
  /// The table file that the grid shows.
  virtual QString boundTablePath() const = 0;
  /// Lets go of the open table, so that its file can be replaced.
  virtual void releaseTable() = 0;
  /// Schedules and shows the table file `path` from now on.
  virtual void bindTable(const QString& path) = 0;
  /// Binds the table the cycle gives for today and shows it.
  virtual void selectDayTableAndReload() = 0;
  /// Stops whatever plays and plans afresh.
  virtual void restartSchedule() = 0;
  virtual void showTableName(const QString& text) = 0;
  virtual bool protectionOn() const = 0;
  /// Whether the lock command is available: editing is not locked by a password.
  virtual bool protectionCommandEnabled() const = 0;
  /// Enables Del and Edit when the open table has a current row.
  virtual void enableEditingIfRows() = 0;
  /// Enables Del and Edit when the open table has at least one row.
  virtual void enableEditingIfAnyRow() = 0;
  virtual void setMuteButtonDisabled(bool disabled) = 0;
};

}  // namespace belvane
