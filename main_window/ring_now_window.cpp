/*
 * Lists sounds that can be rung at once: first the files of the current table's items whose source
 * is files, then the user's own list kept for the program folder. Ringing an entry or another
 * chosen file goes through the schedule control, whose non-empty answer is the reason shown to the
 * user. Adding to or removing from the user's list rewrites the stored list and then rebuilds
 * every entry by rereading both the table and the list.
 */
#include "main_window/ring_now_window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/manual_sounds.h"
#include "core/program_table.h"
#include "core/schedule_control.h"
#include "core/table_storage.h"
#include "core/text_table.h"
#include "widgets/message_box.h"

namespace belvane {
namespace {

// Entries of the user's own list can be removed; today's items' sounds belong
// to the table.
constexpr int kPathRole = Qt::UserRole;
constexpr int kFromListRole = Qt::UserRole + 1;

// Gives each button its caption from the text number and an object name.
QPushButton* makeButton(const char* name, int text, QWidget* parent) {
  auto* button = new QPushButton(LoadText(text), parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace

RingNowWindow::RingNowWindow(ScheduleControl& control, QString programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_control(control), m_programFolder(std::move(programFolder)) {
  setObjectName(QStringLiteral("RingNow"));
  setWindowTitle(LoadText(21022));
  auto* label = new QLabel(LoadText(21029), this);
  m_choices = new QListWidget(this);
  m_choices->setObjectName(QStringLiteral("RingChoices"));
  label->setBuddy(m_choices);
  m_ring = makeButton("Ring", 21030, this);
  auto* add = makeButton("AddToList", 21031, this);
  m_remove = makeButton("RemoveFromList", 21032, this);
  auto* other = makeButton("OtherFile", 21033, this);
  auto* close = makeButton("Close", 21034, this);
  m_ring->setDefault(true);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {m_ring, add, m_remove, other}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* row = new QHBoxLayout;
  row->addWidget(m_choices, 1);
  row->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(row);
  resize(560, 320);

  connect(m_ring, &QPushButton::clicked, this, &RingNowWindow::ringChosen);
  connect(m_choices, &QListWidget::itemDoubleClicked, this, &RingNowWindow::ringChosen);
  connect(m_choices, &QListWidget::currentRowChanged, this, &RingNowWindow::updateButtons);
  connect(m_remove, &QPushButton::clicked, this, &RingNowWindow::removeChosenFromList);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(add, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, LoadText(21031), m_programFolder, LoadText(21036));
    if (!path.isEmpty()) addToList(path);
  });
  connect(other, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, LoadText(21033), m_programFolder, LoadText(21036));
    if (!path.isEmpty()) ring(path);
  });
  // Filling after the connections lets the first row's selection reach updateButtons.
  fill();
}

// Rebuilds the entries and refreshes the buttons; also called after each change to the stored
// list.
void RingNowWindow::fill() {
  m_choices->clear();
  QStringList seen;
  auto add = [this, &seen](const QString& text, const QString& path, bool fromList) {
    // Entries are keyed by path and the first one wins, so a file that is both an item's sound and
    // in the user's list shows once, as the table's entry, and cannot be removed.
    if (path.isEmpty() || seen.contains(path)) return;
    seen.append(path);
    auto* entry = new QListWidgetItem(text, m_choices);
    entry->setData(kPathRole, path);
    entry->setData(kFromListRole, fromList);
    entry->setToolTip(path);
  };
  QString error;
  // When the table can't be read the error is dropped and only the user's list is shown.
  const QList<ProgramItem> rows =
      TableCursor::readRows(m_control.tablePath(), &error).value_or(QList<ProgramItem>());
  for (const ProgramItem& row : rows) {
    if (row.source() != ProgramItem::Source::Files) continue;
    // Each item has file slots 1 to 4; empty slots are skipped by add.
    for (int index = 1; index <= 4; ++index) {
      const QString& file = row.file(index);
      add(QStringLiteral("%1 — %2").arg(row.title, QFileInfo(file).fileName()), file, false);
    }
  }
  for (const QString& path : ringNowList(m_programFolder)) {
    add(QFileInfo(path).fileName(), path, true);
  }
  if (m_choices->count() > 0) m_choices->setCurrentRow(0);
  // Called directly too, so an empty list leaves both Ring and Remove disabled.
  updateButtons();
}

void RingNowWindow::updateButtons() {
  const QListWidgetItem* chosen = m_choices->currentItem();
  m_ring->setEnabled(chosen != nullptr);
  m_remove->setEnabled(chosen && chosen->data(kFromListRole).toBool());
}

// False when no entry is current or the ring was refused.
bool RingNowWindow::ringChosen() {
  const QListWidgetItem* chosen = m_choices->currentItem();
  return chosen && ring(chosen->data(kPathRole).toString());
}

bool RingNowWindow::ring(const QString& path) {
  const QString why = m_control.ringNow(path);
  // An empty reason means the control accepted the sound.
  if (why.isEmpty()) return true;
  MessageBox::information(this, LoadText(21035).arg(why));
  return false;
}

void RingNowWindow::addToList(const QString& path) {
  QStringList list = ringNowList(m_programFolder);
  // A path already listed is not appended again, but the list is still written back.
  if (!list.contains(path)) list.append(path);
  QString error;
  if (!setRingNowList(m_programFolder, list, &error)) {
    MessageBox::information(this, error);
    return;
  }
  fill();
  // Selects the entry with the added path; if a table item already has that path, its entry is the
  // one selected.
  for (int row = 0; row < m_choices->count(); ++row) {
    if (m_choices->item(row)->data(kPathRole).toString() == path) m_choices->setCurrentRow(row);
  }
}

void RingNowWindow::removeChosenFromList() {
  const QListWidgetItem* chosen = m_choices->currentItem();
  if (!chosen || !chosen->data(kFromListRole).toBool()) return;
  QStringList list = ringNowList(m_programFolder);
  // Removes every copy of the path, not just one.
  list.removeAll(chosen->data(kPathRole).toString());
  QString error;
  if (!setRingNowList(m_programFolder, list, &error)) {
    MessageBox::information(this, error);
    return;
  }
  fill();
}

}  // namespace belvane
