#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "arrangement/arrangement_tables.h"
#include "editing/editor_host.h"

class QGroupBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace belvane {

class Clock;
class Form2;
class ProgramTableModel;
class MainWindowCommands;

/// What an arrangement window is given.
struct ArrangementServices {
  MainWindowCommands* mainWindow = nullptr;
  Clock* clock = nullptr;
  QString programFolder;
  /// Opens the item editor on the window's working copy, for a new item or
  /// for the current row; returns the editor, or null.
  std::function<Form2*(EditorHost& host, bool forEdit)> openItemEditor;
};

/// The main window's table seen through its commands.
class MainWindowTable final : public BroadcastTable {
 public:
  explicit MainWindowTable(MainWindowCommands& window) : m_window(window) {}
  QString boundPath() const override;
  void letGo() override;
  void selectDayTable() override;
  void bind(const QString& path) override;
  void restartSchedule() override;
  void showTableName(const QString& text) override;

 private:
  MainWindowCommands& m_window;
};

/// What the two arrangement windows share: the grid over the working copy,
/// the notice, the table and item commands and their layout. Each window
/// adds its own day chooser beside "Playing date:".
class ArrangementWindow : public QWidget, public EditorHost {
  Q_OBJECT
 public:
  ~ArrangementWindow() override;

  ArrangementTables& tables() { return m_tables; }

  // EditorHost
  TableCursor& editorTable() override { return m_tables.working(); }
  QWidget* editorOwner() override { return this; }
  void editorChangedTable() override;
  void editorFinished() override;

  // Commands
  void newTable();
  void openDefaultTable();
  void saveTable();
  void saveAsTemplet();
  void deleteTable();
  void addItem();
  void editItem();
  void deleteItem();

 protected:
  ArrangementWindow(ArrangementTables::Cycle cycle, ArrangementServices services, int heightTwips,
                    QWidget* parent);
  /// Puts the day chooser beside its label.
  void placeChooser(QWidget* chooser);
  /// Reads the chosen day's table and shows the state it leads to.
  void lookUp();
  QDate today() const;

  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void showState();
  void reloadGrid();
  void showCurrentRowInFields();
  void tell(const QString& message);
  /// The item editor is open on this window's working copy.
  bool editorOpenHere() const;
  void layOut();

  ArrangementServices m_services;
  std::unique_ptr<MainWindowTable> m_main;
  ArrangementTables m_tables;
  QPointer<Form2> m_editor;

  QTableView* m_grid = nullptr;
  ProgramTableModel* m_model = nullptr;
  QLabel* m_notice = nullptr;
  QGroupBox* m_tableFrame = nullptr;
  QGridLayout* m_tableLayout = nullptr;
  QGroupBox* m_itemFrame = nullptr;
  QPushButton* m_new = nullptr;
  QPushButton* m_delete = nullptr;
  QPushButton* m_save = nullptr;
  QPushButton* m_saveAsMod = nullptr;
  QPushButton* m_default = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_deleteItem = nullptr;
  QPushButton* m_edit = nullptr;
  QList<QLineEdit*> m_fields;
};

}  // namespace belvane
