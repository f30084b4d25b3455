#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "core/program_table.h"
#include "widgets/window_order.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;

namespace belvane {

class EditorHost;
class Form2;

/// What the editor needs besides its host.
struct EditorContext {
  /// The scratch table, which also holds items out for editing. It lies in
  /// the program folder, beside the zones settings.
  QString scratchPath;
  /// The scratch table's folder; empty without a scratch table.
  QString programFolder() const;
  /// Opens the file picker for file row 1 to 4, or the folder picker for 5.
  std::function<void(Form2& editor, int row)> openPicker;
  /// Closes any open picker; called whenever the editor closes.
  std::function<void()> closePickers;
};

/// The program item editor: one item's title, start time, duration, options
/// and content. Modeless; left only through OK or Cancel. An item opened for
/// editing leaves its table at once and is held in a recovery slot until OK
/// or Cancel writes it back into the table file it came from.
class Form2 : public QWidget {
  Q_OBJECT
 public:
  Form2(EditorHost& host, EditorContext context, QWidget* parent = nullptr);
  ~Form2() override;

  /// Proposes a start time one second after the end of the host table's last item.
  void OpenItemForAdd();
  /// Takes the host cursor's current row out of its table into the boxes.
  /// False, with the row left where it was, when that cannot be done safely.
  bool OpenItemForEdit();

  bool EditYN() const { return m_editYN; }
  /// The item as opened for editing (t1 to t12).
  const ProgramItem& openedItem() const { return m_t; }
  /// The table file the item goes into.
  const QString& tablePath() const { return m_tablePath; }
  qint32 TimeLongWJ() const { return m_timeLong[0]; }
  qint32 TimeLongWJJ() const { return m_timeLong[1]; }
  qint32 TimeLongZB() const { return m_timeLong[2]; }

  /// The boxes the pickers fill: file rows 1 to 4, the folder and the duration.
  QLineEdit* fileBox(int row) const { return m_files[row - 1]; }
  QLineEdit* dirBox() const { return m_dir; }
  QLineEdit* durationBox() const { return m_long; }

  /// The item as the boxes compose it now. Without zones in the folder, the
  /// item's zones pass through as they were opened.
  ProgramItem composedItem() const;

  void ok();
  void cancel();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void setCaptions();
  void connectTimeBox(QLineEdit* box, QSpinBox* spin, int maximum);
  void contentChosen(int kind);
  void setFileRowEnabled(int row, bool enabled);
  void setFolderRowEnabled(bool enabled);
  void durationEdited(const QString& text);
  void buildZoneChooser(QVBoxLayout* outer);
  /// Checks the boxes of the item's zones; a zone the settings no longer
  /// know gets a box of its own, so that it is not dropped unseen.
  void showZones(const QString& column);
  QString checkedZones() const;
  /// Writes `item` back through the time-ordered rewrite; false keeps the editor open.
  bool writeBack(const ProgramItem& item, bool ask);
  void finish();
  bool hostAlive() const { return !m_owner.isNull(); }

  EditorHost& m_host;
  QPointer<QWidget> m_owner;
  EditorContext m_context;
  bool m_editYN = false;
  ProgramItem m_t;
  QString m_tablePath;
  std::optional<qint64> m_slot;
  std::array<qint32, 3> m_timeLong = {0, 0, 0};
  int m_contentChoice = 0;
  bool m_contentSelected = false;
  int m_orderChoice = 0;
  bool m_closing = false;

  QLineEdit* m_title = nullptr;
  QLineEdit* m_hour = nullptr;
  QLineEdit* m_minute = nullptr;
  QLineEdit* m_second = nullptr;
  QSpinBox* m_upDownH = nullptr;
  QSpinBox* m_upDownM = nullptr;
  QSpinBox* m_upDownS = nullptr;
  QLineEdit* m_long = nullptr;
  QCheckBox* m_check3 = nullptr;
  QCheckBox* m_check1 = nullptr;
  QButtonGroup* m_content = nullptr;
  QButtonGroup* m_order = nullptr;
  std::array<QLabel*, 4> m_fileLabels{};
  std::array<QLineEdit*, 4> m_files{};
  std::array<QPushButton*, 4> m_fileOpen{};
  QLabel* m_dirLabel = nullptr;
  QLineEdit* m_dir = nullptr;
  QPushButton* m_dirOpen = nullptr;
  QLabel* m_orderLabel = nullptr;
  QGroupBox* m_zonesFrame = nullptr;  // null when the folder has no zones
  QVBoxLayout* m_zoneBoxesLayout = nullptr;
  QList<QCheckBox*> m_zoneBoxes;  // each box's accessible name is its zone's name
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  // Caption setters keyed by text number, applied at opening.
  QList<std::pair<QWidget*, int>> m_captions;
};

/// Keeps the one item editor of the program: opening it while it is open
/// only brings it forward, so an item out for editing is never dropped.
class ItemEditor {
 public:
  explicit ItemEditor(EditorContext context) : m_context(std::move(context)) {}
  Form2* OpenItemForAdd(EditorHost& host);
  /// Null when the row could not be taken out of its table.
  Form2* OpenItemForEdit(EditorHost& host);
  /// The open editor, or null.
  Form2* window() const { return m_editor.window(); }

 private:
  /// Shows the editor; `created` says whether it was made for this call.
  Form2* open(EditorHost& host, bool& created);
  EditorContext m_context;
  SingleWindow<Form2> m_editor;
};

}  // namespace belvane
