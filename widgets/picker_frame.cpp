/*
 * Lays out a picker dialog in its constructor: a labelled path box, a group box holding
 * FileSystemLists, and a right-aligned button row. With a file list, the drive and folder lists
 * form a grid's left column and the files fill the right. Clicking a file writes the folder path
 * plus the name into the path box. Later calls insert widgets above the button row or buttons
 * before Ok.
 */
#include "widgets/picker_frame.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/text_table.h"
#include "widgets/folder_lists.h"

namespace belvane {

PickerFrame::PickerFrame(QDialog* dialog, const Setup& setup)
    : QObject(dialog), m_outer(new QVBoxLayout(dialog)), m_buttons(new QHBoxLayout) {
  // SetFixedSize makes the dialog take the layout's size hint, so the user cannot resize it.
  m_outer->setSizeConstraint(QLayout::SetFixedSize);
  auto* pathRow = new QHBoxLayout;
  m_path = new QLineEdit(dialog);
  m_path->setObjectName(setup.pathName);
  m_path->setMinimumWidth(setup.pathWidth);
  auto* label = new QLabel(setup.label, dialog);
  label->setObjectName(QStringLiteral("Label1"));
  label->setBuddy(m_path);
  pathRow->addWidget(label);
  pathRow->addWidget(m_path);
  m_outer->addLayout(pathRow);

  auto* frame = new QGroupBox(setup.listsCaption, dialog);
  frame->setObjectName(QStringLiteral("Frame1"));
  // An empty pattern means no file list; files() is then null, so every use of it stays inside
  // this branch.
  const bool withFiles = !setup.filePattern.isEmpty();
  m_lists = new FileSystemLists(frame, withFiles);
  if (withFiles) {
    m_lists->files()->setPattern(setup.filePattern);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(m_lists->drives(), 0, 0);
    grid->addWidget(m_lists->folders(), 1, 0);
    // The file list spans both rows of column 1, beside the drive and folder lists.
    grid->addWidget(m_lists->files(), 0, 1, 2, 1);
    connect(m_lists->files(), &FileList::fileClicked, this,
            [this](const QString& name) { m_path->setText(folderPath() + name); });
  } else {
    auto* column = new QVBoxLayout(frame);
    column->addWidget(m_lists->drives());
    column->addWidget(m_lists->folders());
  }
  m_outer->addWidget(frame);

  m_ok = new QPushButton(LoadText(1007), dialog);
  m_ok->setObjectName(QStringLiteral("CmdOk"));
  m_ok->setDefault(true);
  m_cancel = new QPushButton(LoadText(1008), dialog);
  m_cancel->setObjectName(QStringLiteral("CmdCancel"));
  m_buttons->addStretch();
  m_buttons->addWidget(m_ok);
  m_buttons->addWidget(m_cancel);
  m_outer->addLayout(m_buttons);
  // Only Cancel is connected; the owning dialog connects Ok itself through okButton().
  connect(m_cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

QString PickerFrame::folderPath() const {
  const QString folder = m_lists->folders()->folder();
  // "/media" becomes "/media/" while "/" stays "/", so appending a file name never doubles the
  // slash.
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void PickerFrame::addBelowLists(QWidget* widget) {
  // Inserting at the button row's index keeps the buttons last; successive calls stack widgets in
  // call order.
  m_outer->insertWidget(m_outer->indexOf(m_buttons), widget);
}

void PickerFrame::addLeadingButton(QPushButton* button) {
  m_buttons->insertWidget(0, button);
  // Chains the tab order button, Ok, Cancel.
  QWidget::setTabOrder(button, m_ok);
  QWidget::setTabOrder(m_ok, m_cancel);
}

}  // namespace belvane
