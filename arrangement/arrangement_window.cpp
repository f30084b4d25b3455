/*
 * Builds the window that both arrangement windows share: a grid over the working copy, hidden line
 * edits for each field, a red notice, and two frames of table and item commands, all placed from
 * twip figures. Each command calls ArrangementTables, then showState updates the notice, the grid
 * and every button from the resulting state, and any message is shown last. Save and Save as
 * template skip showState because neither changes the state. The item editor opens through the
 * services callback; while it is open on this window, the table frame is disabled and closing is
 * refused. MainWindowTable passes each BroadcastTable call on to the main window's commands.
 */
#include "arrangement/arrangement_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "core/clock.h"
#include "core/program_table_model.h"
#include "core/text_table.h"
#include "editing/form2.h"
#include "editing/window_role.h"
#include "widgets/main_window_commands.h"
#include "widgets/message_box.h"

namespace belvane {
namespace {

// Uses a fixed 15 twips per pixel, and px truncates: px(1215) is 81 and px(735) is 49.
constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) { return twips / kTwipsPerPixel; }

/// The working copy's rows with this window's headings: the columns that
/// the main window hides carry their field names here.
class ArrangementTableModel final : public ProgramTableModel {
 public:
  using ProgramTableModel::ProgramTableModel;
  // Sections 3, 10 and 11 show their raw field names; every other heading comes from the base
  // model.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole &&
        (section == 3 || section == 10 || section == 11)) {
      return QLatin1String(ProgramItem::columnNames()[section]);
    }
    return ProgramTableModel::headerData(section, orientation, role);
  }
};

// Field slots in the order of the grid's columns.
constexpr int kColumnOrder[ProgramItem::kFieldCount] = {1, 0, 2, 3, 9, 4, 5, 6, 7, 8, 10, 11};

QPushButton* makeButton(const char* name, int text, QWidget* parent) {
  auto* button = new QPushButton(LoadText(text), parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace

QString MainWindowTable::boundPath() const { return m_window.boundTablePath(); }

void MainWindowTable::letGo() { m_window.releaseTable(); }

void MainWindowTable::selectDayTable() { m_window.selectDayTableAndReload(); }

void MainWindowTable::bind(const QString& path) { m_window.bindTable(path); }

void MainWindowTable::restartSchedule() {
  m_window.restartSchedule();
  // After the restart, editing is enabled when the table has rows, unless protection is on.
  if (!m_window.protectionOn()) m_window.enableEditingIfRows();
}

void MainWindowTable::showTableName(const QString& text) { m_window.showTableName(text); }

// m_main is built before m_tables, which holds a reference to it, as the declaration order
// requires. The lambda reads the services clock each time a date is needed.
ArrangementWindow::ArrangementWindow(ArrangementTables::Cycle cycle, ArrangementServices services,
                                     int heightTwips, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_services(std::move(services)),
      m_main(std::make_unique<MainWindowTable>(*m_services.mainWindow)),
      m_tables(m_services.programFolder, cycle, *m_main, [this] { return today(); }) {
  exposeAsWindow(this);
  setWindowTitle(LoadText(5001));
  buildControls();
  // Takes the design size in twips, less an allowance for the border, in pixels. For example, a
  // height of 6195 gives px(5745) = 383, and the width is px(8580) = 572.
  resize(px(8700 - 120), px(heightTwips - 450));
  if (parent) move(parent->geometry().center() - rect().center());
}

ArrangementWindow::~ArrangementWindow() = default;

QDate ArrangementWindow::today() const { return m_services.clock->now().date(); }

void ArrangementWindow::buildControls() {
  // The notice lies under the grid and is seen only while the grid is hidden.
  m_notice = new QLabel(this);
  m_notice->setObjectName(QStringLiteral("Label2"));
  m_notice->setAlignment(Qt::AlignCenter);
  m_notice->setWordWrap(true);
  QFont noticeFont(QStringLiteral("SimSun"));
  noticeFont.setPointSizeF(15.75);
  m_notice->setFont(noticeFont);
  QPalette red = m_notice->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  m_notice->setPalette(red);

  m_grid = new QTableView(this);
  m_grid->setObjectName(QStringLiteral("DBGrid1"));
  // Every change goes through the item editor, with its checks and ordering.
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The model reads the tables' working cursor directly, so the grid must be reloaded after any
  // change to the working copy.
  m_model = new ArrangementTableModel(m_tables.working(), this);
  m_grid->setModel(m_model);
  QHeaderView* header = m_grid->horizontalHeader();
  for (int column = 0; column < ProgramItem::kFieldCount; ++column) {
    // Moves each field slot to its grid column. visualIndex finds where the slot sits now, because
    // earlier moves have shifted it. For example, column 0 takes slot 1 and column 1 takes slot 0.
    header->moveSection(header->visualIndex(kColumnOrder[column]), column);
  }
  connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    const QModelIndex current = m_grid->currentIndex();
    // The cursor follows the grid's current row, or -1 when there is none, so the fields and item
    // commands act on the row the user sees.
    m_tables.working().moveTo(current.isValid() ? current.row() : -1);
    showCurrentRowInFields();
  });
  connect(m_grid, &QTableView::doubleClicked, this, [this] {
    // A double-click edits only when the cursor is on a row.
    if (m_tables.working().position() >= 0) editItem();
  });

  for (int slot = 0; slot < ProgramItem::kFieldCount; ++slot) {
    auto* field = new QLineEdit(this);
    // Slot 0 is named text1, and the others Text2, Text3 and so on. Each field's accessible name
    // is its column heading.
    field->setObjectName(slot == 0 ? QStringLiteral("text1")
                                   : QStringLiteral("Text%1").arg(slot + 1));
    field->setAccessibleName(m_model->headerData(slot, Qt::Horizontal, Qt::DisplayRole).toString());
    field->hide();
    m_fields.append(field);
  }

  m_tableFrame = new QGroupBox(LoadText(5002), this);
  m_tableFrame->setObjectName(QStringLiteral("Frame1"));
  m_tableLayout = new QGridLayout(m_tableFrame);
  auto* label = new QLabel(LoadText(5003), m_tableFrame);
  label->setObjectName(QStringLiteral("Label1"));
  m_tableLayout->addWidget(label, 0, 0);
  // Default sits on the label's row in column 3, which leaves columns 1 and 2 for the chooser that
  // placeChooser adds.
  m_default = makeButton("CmdMoRenJM", 5011, m_tableFrame);
  m_tableLayout->addWidget(m_default, 0, 3);
  m_new = makeButton("CmdAddJMD", 5004, m_tableFrame);
  m_delete = makeButton("CmdDelJMD", 5005, m_tableFrame);
  m_save = makeButton("CmdSaveJMD", 5006, m_tableFrame);
  m_saveAsMod = makeButton("CmdSaveAsMod", 5007, m_tableFrame);
  int column = 0;
  // The four table buttons fill columns 0 to 3 of the second row.
  for (QPushButton* button : {m_new, m_delete, m_save, m_saveAsMod}) {
    m_tableLayout->addWidget(button, 1, column++);
  }

  m_itemFrame = new QGroupBox(LoadText(5008), this);
  m_itemFrame->setObjectName(QStringLiteral("Frame2"));
  auto* itemLayout = new QHBoxLayout(m_itemFrame);
  m_add = makeButton("CmdAddJM", 1002, m_itemFrame);
  m_deleteItem = makeButton("CmdDelJM", 1004, m_itemFrame);
  m_edit = makeButton("CmdModJM", 1003, m_itemFrame);
  for (QPushButton* button : {m_add, m_deleteItem, m_edit}) itemLayout->addWidget(button);
  itemLayout->addStretch();

  connect(m_new, &QPushButton::clicked, this, &ArrangementWindow::newTable);
  connect(m_delete, &QPushButton::clicked, this, &ArrangementWindow::deleteTable);
  connect(m_save, &QPushButton::clicked, this, &ArrangementWindow::saveTable);
  connect(m_saveAsMod, &QPushButton::clicked, this, &ArrangementWindow::saveAsTemplet);
  connect(m_default, &QPushButton::clicked, this, &ArrangementWindow::openDefaultTable);
  connect(m_add, &QPushButton::clicked, this, &ArrangementWindow::addItem);
  connect(m_deleteItem, &QPushButton::clicked, this, &ArrangementWindow::deleteItem);
  connect(m_edit, &QPushButton::clicked, this, &ArrangementWindow::editItem);
}

void ArrangementWindow::placeChooser(QWidget* chooser) {
  chooser->setParent(m_tableFrame);
  m_tableLayout->addWidget(chooser, 0, 1, 1, 2);
  // The label becomes the chooser's buddy, so the label's shortcut moves focus to the chooser.
  if (auto* label = m_tableFrame->findChild<QLabel*>(QStringLiteral("Label1")))
    label->setBuddy(chooser);
}

void ArrangementWindow::lookUp() {
  m_tables.lookUp();
  showState();
}

void ArrangementWindow::showState() {
  const ArrangementTables::Buttons buttons = m_tables.buttons();
  const bool shown = m_tables.state() != ArrangementTables::State::NoTable;
  // The notice text is set even while the grid is shown. The notice sits in the same rectangle and
  // is seen only while the grid is hidden.
  m_notice->setText(m_tables.notice());
  m_grid->setVisible(shown);
  reloadGrid();
  m_new->setEnabled(buttons.newTable);
  m_delete->setEnabled(buttons.deleteTable);
  m_save->setEnabled(buttons.save);
  m_saveAsMod->setEnabled(buttons.saveAsTemplet);
  m_add->setEnabled(buttons.addItem);
  m_deleteItem->setEnabled(buttons.itemCommands);
  m_edit->setEnabled(buttons.itemCommands);
  // The working copy must not change under an item the editor holds.
  m_tableFrame->setEnabled(!editorOpenHere());
}

void ArrangementWindow::reloadGrid() {
  m_model->reload();
  // Selecting row 0 makes it the grid's current row, which moves the cursor there. With no rows,
  // the fields show whatever the cursor returns as current.
  if (m_model->rowCount() > 0) m_grid->selectRow(0);
  showCurrentRowInFields();
}

void ArrangementWindow::showCurrentRowInFields() {
  const ProgramItem row = m_tables.working().current();
  for (int slot = 0; slot < ProgramItem::kFieldCount; ++slot)
    m_fields[slot]->setText(row.field(slot));
}

void ArrangementWindow::tell(const QString& message) {
  if (!message.isEmpty()) MessageBox::information(this, message);
}

void ArrangementWindow::newTable() {
  const QString message = m_tables.newFromTemplate();
  showState();
  tell(message);
}

void ArrangementWindow::openDefaultTable() {
  const QString message = m_tables.openDefaultTable();
  showState();
  tell(message);
}

// Saving changes no state, so the buttons are left as they are.
void ArrangementWindow::saveTable() { tell(m_tables.save()); }

void ArrangementWindow::saveAsTemplet() { tell(m_tables.saveAsTemplet()); }

void ArrangementWindow::deleteTable() {
  const QString message = m_tables.deleteTable();
  showState();
  tell(message);
}

void ArrangementWindow::addItem() {
  // Without an editor callback, only the buttons are refreshed. The editor is held in a QPointer,
  // which reads as null once the editor is destroyed.
  if (m_services.openItemEditor) m_editor = m_services.openItemEditor(*this, false);
  showState();
}

void ArrangementWindow::editItem() {
  const QModelIndex selected = m_grid->currentIndex();
  if (!selected.isValid() || !m_services.openItemEditor) return;
  // The cursor is moved to the selected row first, because the editor opens on the current row.
  m_tables.working().moveTo(selected.row());
  m_editor = m_services.openItemEditor(*this, true);
  showState();
}

void ArrangementWindow::deleteItem() {
  const QModelIndex selected = m_grid->currentIndex();
  if (!selected.isValid()) return;
  // The cursor is put on the grid's selected row, because deleteItem deletes the cursor's current
  // row.
  m_tables.working().moveTo(selected.row());
  const QString message = m_tables.deleteItem();
  showState();
  tell(message);
}

void ArrangementWindow::editorChangedTable() {
  // The editor has changed the file under the cursor, so refresh rereads it before showState
  // reloads the grid.
  m_tables.working().refresh();
  showState();
}

void ArrangementWindow::editorFinished() { showState(); }

bool ArrangementWindow::editorOpenHere() const {
  // The editor counts only while it is visible and parented here; an editor opened for another
  // window does not block this one.
  return m_editor && m_editor->isVisible() && m_editor->parentWidget() == this;
}

void ArrangementWindow::closeEvent(QCloseEvent* event) {
  // The editor is this window's child: closing would take an item that is
  // out for editing away with it.
  if (editorOpenHere()) {
    event->ignore();
    m_editor->raise();
    m_editor->activateWindow();
    return;
  }
  QWidget::closeEvent(event);
}

void ArrangementWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Layout is skipped while the window is minimized.
  if (!isMinimized()) layOut();
}

void ArrangementWindow::layOut() {
  // The design's figures are for the outer size of a window with a border
  // of 60 twips on each side and a caption of 330: the inner size here.
  // The grid fills the window above the item commands, and the table
  // commands sit at the bottom; frames that need more room than their
  // design height push the grid up instead of clipping their buttons.
  const int left = px(360);
  const int top = px(240);
  // The width leaves px(680) = 45 pixels for the side margins.
  const int width = std::max(0, this->width() - px(800 - 120));
  const int tableHeight = std::max(px(1215), m_tableFrame->sizeHint().height());
  const int itemHeight = std::max(px(735), m_itemFrame->sizeHint().height());
  // Frames are placed from the bottom up. For example, a 383-pixel-high window with an 81-pixel
  // table frame puts tableTop at 383 - 15 - 81 = 287. The item frame is 49 pixels high, so itemTop
  // is 287 - 11 - 49 = 227, and the grid height is 227 - 17 - 16 = 194.
  const int tableTop = height() - px(685 - 450) - tableHeight;
  const int itemTop = tableTop - px(165) - itemHeight;
  const int gridHeight = std::max(0, itemTop - px(260) - top);
  m_grid->setGeometry(left, top, width, gridHeight);
  // The notice and the grid share one rectangle; showState decides which of them is visible.
  m_notice->setGeometry(left, top, width, gridHeight);
  m_itemFrame->setGeometry(left, itemTop, width, itemHeight);
  m_tableFrame->setGeometry(left, tableTop, width, tableHeight);
}

}  // namespace belvane
