/*
 * Form2 is the item editor window, with fields for start time, title, duration, two check boxes,
 * three content kinds (files, folder, third option) and, where configured, zones. It is filled
 * either for a new row after the host's last one or from the host's current row. For editing, that
 * row is first held in a recovery slot through holdPendingEdit and then deleted from its table. OK
 * writes the composed item back through SaveItemSorted, and Cancel writes the original back; the
 * window closes only when that write succeeds. Captions are recorded by text number while controls
 * are built and filled from LoadText in setCaptions. ItemEditor keeps one editor window and fills
 * it only when it has just been created.
 */
#include "editing/form2.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "core/table_storage.h"
#include "core/text_table.h"
#include "editing/editor_host.h"
#include "editing/pending_edit.h"
#include "editing/sorted_rewrite.h"
#include "editing/window_role.h"
#include "widgets/message_box.h"
#include "zones/zone_settings.h"

Q_DECLARE_LOGGING_CATEGORY(lcRewrite)

namespace belvane {
namespace {

// A box's numeric value as a whole number, kept within 0..maximum.
int clampedValue(const QString& text, int maximum) {
  // When leadingInt32 yields no value, the fallback is 0 for a negative leading number and
  // `maximum` otherwise. Examples with maximum 59: "7a" gives 7, "-3" gives 0.
  return std::clamp(leadingInt32(text).value_or(leadingNumber(text) < 0 ? 0 : maximum), 0, maximum);
}

QString twoDigits(const QString& text, int maximum) {
  // Pads to two digits: "7" gives "07" and "75" with maximum 59 gives "59".
  return QStringLiteral("%1").arg(clampedValue(text, maximum), 2, 10, QLatin1Char('0'));
}

template <typename T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

QString EditorContext::programFolder() const {
  // Empty when there is no scratch path, and then buildZoneChooser adds no zone chooser.
  return scratchPath.isEmpty() ? QString() : QFileInfo(scratchPath).absolutePath();
}

Form2::Form2(EditorHost& host, EditorContext context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_host(host),
      m_owner(host.editorOwner()),
      m_context(std::move(context)) {
  exposeAsWindow(this);
  setObjectName(QStringLiteral("Form2"));
  // Taken from the host's table now, and taken again by OpenItemForEdit from the row being edited.
  m_tablePath = QFileInfo(m_host.editorTable().databaseName()).absoluteFilePath();
  buildControls();
  setCaptions();
}

Form2::~Form2() = default;

void Form2::buildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  // Only the text number is recorded here; setCaptions puts in every text later, from one place.
  auto caption = [this](QWidget* widget, int text) { m_captions.append({widget, text}); };
  // The buddy makes the label's mnemonic focus its box.
  auto label = [&](const char* name, int text, QWidget* buddy, QWidget* parentWidget) {
    auto* created = named(new QLabel(parentWidget), name);
    caption(created, text);
    if (buddy) created->setBuddy(buddy);
    return created;
  };

  auto* top = new QGridLayout;
  outer->addLayout(top);
  m_title = named(new QLineEdit(this), "TextTitle");
  top->addWidget(label("Label13", 2002, m_title, this), 0, 0);
  top->addWidget(m_title, 0, 1, 1, 6);

  m_hour = named(new QLineEdit(QStringLiteral("0"), this), "TextHour");
  m_minute = named(new QLineEdit(QStringLiteral("0"), this), "TextMinute");
  m_second = named(new QLineEdit(QStringLiteral("0"), this), "TextSecond");
  m_upDownH = named(new QSpinBox(this), "UpDownH");
  m_upDownM = named(new QSpinBox(this), "UpDownM");
  m_upDownS = named(new QSpinBox(this), "UpDownS");
  top->addWidget(label("Label1", 2003, m_hour, this), 1, 0);
  int column = 1;
  // Each box with its spin goes in one column and its unit label in the next: hour 1 and 2, minute
  // 3 and 4, second 5 and 6. The title spans six columns from 1 to match.
  for (auto [box, spin, name, text] : {std::tuple{m_hour, m_upDownH, "Label5", 2004},
                                       std::tuple{m_minute, m_upDownM, "Label6", 2005},
                                       std::tuple{m_second, m_upDownS, "Label7", 2006}}) {
    box->setMaximumWidth(40);
    spin->setMaximumWidth(18);  // only its arrows show beside the box
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    auto* cell = new QHBoxLayout;
    cell->setSpacing(0);
    cell->addWidget(box);
    cell->addWidget(spin);
    top->addLayout(cell, 1, column++);
    top->addWidget(label(name, text, box, this), 1, column++);
    // The spin box gets this text as its accessible name, because setCaptions falls through to
    // that for widgets that are not labels, buttons or groups.
    caption(spin, text);
  }
  connectTimeBox(m_hour, m_upDownH, 23);
  connectTimeBox(m_minute, m_upDownM, 59);
  connectTimeBox(m_second, m_upDownS, 59);

  m_long = named(new QLineEdit(this), "TextLong");
  top->addWidget(label("Label3", 2007, m_long, this), 2, 0);
  top->addWidget(m_long, 2, 1);
  top->addWidget(label("Label8", 2008, nullptr, this), 2, 2);
  connect(m_long, &QLineEdit::textChanged, this, &Form2::durationEdited);

  m_check3 = named(new QCheckBox(this), "Check3");
  m_check1 = named(new QCheckBox(this), "Check1");
  caption(m_check3, 2009);
  caption(m_check1, 2010);
  outer->addWidget(m_check3);
  outer->addWidget(m_check1);

  auto* frame = named(new QGroupBox(this), "Frame1");
  caption(frame, 2011);
  outer->addWidget(frame);
  auto* grid = new QGridLayout(frame);
  m_content = new QButtonGroup(this);
  m_order = new QButtonGroup(this);
  auto option = [&](QButtonGroup* group, const char* name, int id, int text) {
    auto* button = named(new QRadioButton(frame), name);
    caption(button, text);
    group->addButton(button, id);
    return button;
  };
  int row = 0;
  // The content button ids 0, 1 and 2 are the values that composedItem stores in FileOrDir.
  grid->addWidget(option(m_content, "OptNeiRong(0)", 0, 2012), row++, 0, 1, 3);
  const char* fileLabelNames[] = {"Label2", "Label9", "Label10", "Label11"};
  const char* fileNames[] = {"Textf1", "Textf2", "Textf3", "Textf4"};
  const char* openNames[] = {"CmdLL1", "CmdLL2", "CmdLL3", "CmdLL4"};
  for (int n = 0; n < 4; ++n) {
    m_files[n] = named(new QLineEdit(frame), fileNames[n]);
    m_files[n]->setMinimumWidth(300);
    m_fileLabels[n] = label(fileLabelNames[n], 2013 + n, m_files[n], frame);
    m_fileOpen[n] = named(new QPushButton(frame), openNames[n]);
    caption(m_fileOpen[n], 2017);
    grid->addWidget(m_fileLabels[n], row, 0);
    grid->addWidget(m_files[n], row, 1);
    grid->addWidget(m_fileOpen[n], row++, 2);
    // File rows open the picker with 1 to 4; the folder row uses 5.
    connect(m_fileOpen[n], &QPushButton::clicked, this, [this, n] {
      if (m_context.openPicker) m_context.openPicker(*this, n + 1);
    });
    if (n < 3) {
      // Typing into file row n+1 enables row n+2. The fourth row has none after it, so only the
      // first three get this.
      connect(m_files[n], &QLineEdit::textChanged, this, [this, n](const QString& text) {
        if (!text.isEmpty()) setFileRowEnabled(n + 2, true);
      });
    }
  }
  grid->addWidget(option(m_content, "OptNeiRong(1)", 1, 2018), row++, 0, 1, 3);
  m_dir = named(new QLineEdit(frame), "TextDir");
  m_dirLabel = label("Label12", 2019, m_dir, frame);
  m_dirOpen = named(new QPushButton(frame), "CmdLL5");
  caption(m_dirOpen, 2017);
  grid->addWidget(m_dirLabel, row, 0);
  grid->addWidget(m_dir, row, 1);
  grid->addWidget(m_dirOpen, row++, 2);
  connect(m_dirOpen, &QPushButton::clicked, this, [this] {
    if (m_context.openPicker) m_context.openPicker(*this, 5);
  });
  auto* orderRow = new QHBoxLayout;
  m_orderLabel = label("Label14", 2020, nullptr, frame);
  orderRow->addWidget(m_orderLabel);
  QRadioButton* random = option(m_order, "OptSX(0)", 0, 2021);
  orderRow->addWidget(random);
  orderRow->addWidget(option(m_order, "OptSX(1)", 1, 2022));
  m_orderLabel->setBuddy(random);
  grid->addLayout(orderRow, row++, 1, 1, 2);
  grid->addWidget(option(m_content, "OptNeiRong(2)", 2, 2023), row++, 0, 1, 3);
  // Toggled, not clicked: a choice made with the keys or by a screen reader counts too.
  connect(m_content, &QButtonGroup::idToggled, this, [this](int kind, bool on) {
    if (on) contentChosen(kind);
  });
  connect(m_order, &QButtonGroup::idToggled, this, [this](int order, bool on) {
    // The order id is stored as BFSX by composedItem.
    if (on) m_orderChoice = order;
  });

  buildZoneChooser(outer);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_ok = named(new QPushButton(this), "CmdOk");
  m_cancel = named(new QPushButton(this), "CmdCancel");
  caption(m_ok, 1007);
  caption(m_cancel, 1008);
  m_ok->setDefault(true);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  outer->addLayout(buttons);
  connect(m_ok, &QPushButton::clicked, this, &Form2::ok);
  connect(m_cancel, &QPushButton::clicked, this, &Form2::cancel);

  // Opening state: no content kind chosen yet, "Random" order.
  for (int n = 1; n <= 4; ++n) setFileRowEnabled(n, false);
  setFolderRowEnabled(false);
  // Checking the button fires idToggled, so m_orderChoice follows it.
  random->setChecked(true);
}

void Form2::buildZoneChooser(QVBoxLayout* outer) {
  // Without a known folder or configured zones, m_zonesFrame stays null and composedItem keeps the
  // item's original zones.
  const QString folder = m_context.programFolder();
  if (folder.isEmpty()) return;
  const ZoneSettings settings = readZoneSettings(folder);
  if (!settings.configured()) return;
  m_zonesFrame = named(new QGroupBox(LoadText(26001), this), "FrameZones");
  outer->addWidget(m_zonesFrame);
  m_zoneBoxesLayout = new QVBoxLayout(m_zonesFrame);
  for (const Zone& zone : settings.zones) {
    auto* box = named(new QCheckBox(zone.name, m_zonesFrame), "ChkZone");
    box->setAccessibleName(zone.name);
    m_zoneBoxesLayout->addWidget(box);
    m_zoneBoxes.append(box);
  }
  auto* note = named(new QLabel(LoadText(26002), m_zonesFrame), "LblZonesNote");
  note->setWordWrap(true);
  m_zoneBoxesLayout->addWidget(note);
}

void Form2::showZones(const QString& column) {
  if (!m_zonesFrame) return;
  // Names are matched case-insensitively against the configured boxes. A zone that is not
  // configured gets its own checked box, so it is kept unless the user unticks it.
  for (const QString& name : zonesOfColumn(column)) {
    auto known = std::find_if(m_zoneBoxes.cbegin(), m_zoneBoxes.cend(), [&](QCheckBox* box) {
      return box->accessibleName().compare(name, Qt::CaseInsensitive) == 0;
    });
    if (known != m_zoneBoxes.cend()) {
      (*known)->setChecked(true);
      continue;
    }
    auto* box = named(new QCheckBox(LoadText(26003).arg(name), m_zonesFrame), "ChkZone");
    box->setAccessibleName(name);
    box->setChecked(true);
    // The index equals the box count, the place just before the note label, which is always last
    // in the layout.
    m_zoneBoxesLayout->insertWidget(int(m_zoneBoxes.size()), box);
    m_zoneBoxes.append(box);
  }
}

QString Form2::checkedZones() const {
  QStringList names;
  for (const QCheckBox* box : m_zoneBoxes) {
    // Checked names are collected in box order, configured zones first and then any added by
    // showZones.
    if (box->isChecked()) names.append(box->accessibleName());
  }
  return zonesColumn(names);
}

void Form2::setCaptions() {
  setWindowTitle(LoadText(2001));
  for (const auto& [widget, number] : std::as_const(m_captions)) {
    const QString text = LoadText(number);
    // Labels, buttons and group boxes get visible text; any other widget gets the text as its
    // accessible name.
    if (auto* labelWidget = qobject_cast<QLabel*>(widget)) {
      labelWidget->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      group->setTitle(text);
    } else {
      widget->setAccessibleName(text);
    }
  }
}

void Form2::connectTimeBox(QLineEdit* box, QSpinBox* spin, int maximum) {
  spin->setRange(0, maximum);
  spin->setSingleStep(1);
  spin->setWrapping(false);
  // Text drives the spin box. A value over `maximum` is replaced by `maximum`, and a negative one
  // by "0"; either replacement fires textChanged again with the new text.
  connect(box, &QLineEdit::textChanged, this, [box, spin, maximum](const QString& text) {
    const double value = leadingNumber(text);
    if (value > maximum) {
      box->setText(QString::number(maximum));  // re-enters with the clamped text
      return;
    }
    if (value < 0) {
      box->setText(QStringLiteral("0"));
      return;
    }
    // The box keeps "7a" as typed; only its spin shows 7.
    const QSignalBlocker quiet(spin);
    spin->setValue(clampedValue(text, maximum));
  });
  // An arrow click writes the plain number back, replacing any extra characters typed in the box.
  connect(spin, &QSpinBox::valueChanged, this,
          [box](int value) { box->setText(QString::number(value)); });
}

void Form2::setFileRowEnabled(int row, bool enabled) {
  // Rows are numbered from 1, the arrays from 0.
  m_fileLabels[row - 1]->setEnabled(enabled);
  m_files[row - 1]->setEnabled(enabled);
  m_fileOpen[row - 1]->setEnabled(enabled);
}

// The order choice applies only to folder content, so it is enabled and disabled with the folder
// row.
void Form2::setFolderRowEnabled(bool enabled) {
  m_dirLabel->setEnabled(enabled);
  m_dir->setEnabled(enabled);
  m_dirOpen->setEnabled(enabled);
  m_orderLabel->setEnabled(enabled);
  for (QAbstractButton* button : m_order->buttons()) button->setEnabled(enabled);
}

void Form2::contentChosen(int kind) {
  // A kind with no duration of its own keeps the one in the box, so that a
  // duration typed before the kind was chosen is not lost.
  if (m_timeLong[kind] == 0) m_timeLong[kind] = leadingInt32(m_long->text()).value_or(0);
  m_contentChoice = kind;
  m_contentSelected = true;
  if (kind == 0) {
    setFileRowEnabled(1, true);
    for (int n = 1; n < 4; ++n) {
      if (!m_files[n - 1]->text().isEmpty()) setFileRowEnabled(n + 1, true);
    }
  } else {
    for (int n = 1; n <= 4; ++n) setFileRowEnabled(n, false);
  }
  setFolderRowEnabled(kind == 1);
  // The third kind clears the check box that is shown first and disables it.
  if (kind == 2) m_check3->setChecked(false);
  m_check3->setEnabled(kind != 2);
  m_long->setText(QString::number(m_timeLong[kind]));
}

void Form2::durationEdited(const QString& text) {
  // Before any kind is chosen, nothing is stored; contentChosen picks up the box's value at that
  // point.
  if (!m_contentSelected) return;
  m_timeLong[m_contentChoice] = leadingInt32(text).value_or(0);
}

void Form2::OpenItemForAdd() {
  m_editYN = false;
  TableCursor& table = m_host.editorTable();
  QTime start(0, 0);
  qint64 gap = 0;
  // MoveLast changes the host cursor's current row. The gap is the last row's duration plus one
  // second, so a duration of "20" gives 21; AddSeconds' day count is not used.
  if (table.RecordCount() > 0) {
    table.MoveLast();
    const ProgramItem last = table.current();
    start = parseTimeOfDay(last.time).value_or(QTime(0, 0));
    gap = qint64(leadingInt32(last.long_).value_or(0)) + 1;
  }
  qint16 days = 0;
  AddSeconds(start, gap, days);
  m_hour->setText(QString::number(start.hour()));
  m_minute->setText(QString::number(start.minute()));
  m_second->setText(QString::number(start.second()));
}

bool Form2::OpenItemForEdit() {
  TableCursor& table = m_host.editorTable();
  // There must be a current row, so this fails, for example, right after a Delete.
  if (table.position() < 0) return false;
  m_editYN = true;
  m_t = table.current();
  m_tablePath = QFileInfo(table.databaseName()).absoluteFilePath();

  const QString time = m_t.time.trimmed();
  // "07:05:30" gives hour "07" and minute "05"; any other length is read as "7:05:30" with one
  // hour digit. The seconds are the last two characters either way.
  if (time.size() == 8) {
    m_hour->setText(time.mid(0, 2));
    m_minute->setText(time.mid(3, 2));
  } else {
    m_hour->setText(time.mid(0, 1));
    m_minute->setText(time.mid(2, 2));
  }
  m_second->setText(time.right(2));
  m_title->setText(m_t.title);
  const qint32 duration = leadingInt32(m_t.long_).value_or(0);
  m_long->setText(QString::number(duration));
  const int kind = leadingInt16(m_t.FileOrDir).value_or(0);
  // Only kinds 0 to 2 have a slot; for any other value no button exists, and no kind is chosen.
  if (kind >= 0 && kind <= 2) m_timeLong[kind] = duration;
  m_check1->setChecked(leadingInt16(m_t.off).value_or(0) == 1);
  for (int n = 0; n < 4; ++n) m_files[n]->setText(m_t.file(n + 1));
  m_dir->setText(m_t.dir);
  // Checking the button runs contentChosen, which enables the rows for the kind and shows the
  // duration stored just above.
  if (QAbstractButton* option = m_content->button(kind)) option->setChecked(true);
  m_check3->setChecked(leadingInt16(m_t.WaitToEnd).value_or(0) == 1);
  const int order = leadingInt16(m_t.BFSX).value_or(0);
  if (QAbstractButton* option = m_order->button(order)) option->setChecked(true);
  showZones(m_t.zones);

  // The item is held before it leaves its table, so that no moment exists
  // in which it is in neither place.
  QString error;
  m_slot = holdPendingEdit(m_context.scratchPath, m_tablePath, m_t, &error);
  if (!m_slot) {
    qCWarning(lcRewrite).noquote() << "cannot hold the item for editing:" << error;
    MessageBox::information(m_owner, error);
    return false;
  }
  // If the delete fails, the slot is released and the item stays in its table. The host's view is
  // refreshed either way to match the file.
  if (!table.Delete()) {
    qCWarning(lcRewrite).noquote() << "cannot take the item out:" << table.lastError();
    releasePendingEdit(m_context.scratchPath, *m_slot, nullptr);
    m_slot.reset();
    table.refresh();
    m_host.editorChangedTable();
    return false;
  }
  table.refresh();
  m_host.editorChangedTable();
  return true;
}

ProgramItem Form2::composedItem() const {
  ProgramItem item;
  // The time is always written as HH:MM:SS with each part clamped, even when the boxes hold text
  // such as "7a".
  item.time = twoDigits(m_hour->text().trimmed(), 23) + QLatin1Char(':') +
              twoDigits(m_minute->text().trimmed(), 59) + QLatin1Char(':') +
              twoDigits(m_second->text().trimmed(), 59);
  item.title = m_title->text();
  // The duration is normalised to a plain whole number, with 0 when the box has none.
  item.long_ = QString::number(leadingInt32(m_long->text()).value_or(0));
  item.off = m_check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  item.file1 = m_files[0]->text();
  item.file2 = m_files[1]->text();
  item.file3 = m_files[2]->text();
  item.file4 = m_files[3]->text();
  item.dir = m_dir->text();
  item.FileOrDir = QString::number(m_contentChoice);
  item.WaitToEnd = m_check3->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  item.BFSX = QString::number(m_orderChoice);
  // Without a zone chooser, the zones the item was opened with are kept unchanged.
  item.zones = m_zonesFrame ? checkedZones() : m_t.zones;
  return item;
}

bool Form2::writeBack(const ProgramItem& item, bool ask) {
  SaveOptions options;
  // The slot is handed to SaveItemSorted along with the item. When `ask` is set, replacing another
  // item needs the user's yes.
  options.releasePendingEdit = m_slot;
  if (ask) options.confirmReplace = [this] { return MessageBox::askYesNo(this, LoadText(2024)); };
  const SaveResult result = SaveItemSorted(m_tablePath, m_context.scratchPath, item, options);
  if (result.outcome == SaveResult::Failed) {
    // The item stays here (and in its recovery slot) until it can go back.
    const QString why =
        QFileInfo::exists(m_tablePath)
            ? result.error
            : QStringLiteral("The program table %1 no longer exists. The item stays open.")
                  .arg(QFileInfo(m_tablePath).fileName());
    MessageBox::information(this, why);
  }
  return result.ok();
}

void Form2::ok() {
  const ProgramItem item = composedItem();
  // A duration of zero or less asks first; answering no leaves the window open with nothing
  // written.
  if (item.long_.toInt() <= 0 && !MessageBox::askYesNo(this, LoadText(2026))) return;
  if (writeBack(item, true)) finish();
  // editorFinished is reported whether or not the write succeeded, whenever hostAlive() is true.
  if (hostAlive()) m_host.editorFinished();
}

void Form2::cancel() {
  // A new item has nothing to put back. An edited one has its original written back unasked, and
  // if that fails the window stays open.
  if (m_editYN && !writeBack(m_t, false)) return;
  finish();
  if (hostAlive()) m_host.editorFinished();
}

void Form2::finish() {
  m_slot.reset();
  // The flag lets closeEvent accept the close that follows.
  m_closing = true;
  close();
  if (hostAlive()) m_host.editorChangedTable();
}

void Form2::closeEvent(QCloseEvent* event) {
  // No close box: the item is left only through OK or Cancel.
  if (!m_closing) {
    event->ignore();
    return;
  }
  if (m_context.closePickers) m_context.closePickers();
  event->accept();
}

Form2* ItemEditor::open(EditorHost& host, bool& created) {
  // Decided before show() runs, from whether a window exists yet.
  created = !window();
  return m_editor.show([&] { return new Form2(host, m_context, host.editorOwner()); });
}

Form2* ItemEditor::OpenItemForAdd(EditorHost& host) {
  bool created = false;
  Form2* editor = open(host, created);
  // Only a newly created editor is filled, so an edit already in progress is not overwritten.
  if (created) editor->OpenItemForAdd();
  return editor;
}

Form2* ItemEditor::OpenItemForEdit(EditorHost& host) {
  bool created = false;
  Form2* editor = open(host, created);
  // When the item cannot be taken out, the new window is deleted and no editor is returned.
  if (created && !editor->OpenItemForEdit()) {
    delete editor;
    return nullptr;
  }
  return editor;
}

}  // namespace belvane
