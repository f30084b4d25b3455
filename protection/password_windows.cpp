/*
 * Builds the two password dialogs. FormSetPW sets, changes or deletes the stored password, and
 * FormLogin unlocks on the right password. Each copies its line-edit texts on the UI thread and
 * runs the slow read, check and any hashing and writing with QtConcurrent. A QFutureWatcher brings
 * the result back to onFinished on the UI thread. While the work runs, the dialog is disabled, a
 * second OK is ignored and closing is refused. onFinished re-enables the window, reports the
 * outcome and always emits settled() last.
 */
#include "protection/password_windows.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/text_table.h"
#include "protection/password_store.h"
#include "widgets/message_box.h"

namespace belvane {
namespace {

// Dialog with a title bar, system menu and close button only.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Adds a label and a masked line edit on one grid row; the buddy link lets the label's mnemonic
// move focus into the box. Both take the given object names, and the label text comes from the
// text table.
QLineEdit* addMaskedRow(QGridLayout* grid, int row, const char* labelName, const char* boxName,
                        int text) {
  auto* label = new QLabel(LoadText(text));
  label->setObjectName(QLatin1String(labelName));
  auto* box = new QLineEdit;
  box->setObjectName(QLatin1String(boxName));
  box->setEchoMode(QLineEdit::Password);
  label->setBuddy(box);
  grid->addWidget(label, row, 0);
  grid->addWidget(box, row, 1);
  return box;
}

// The button box owns the new button; the object name lets it be found by name.
QPushButton* addButton(QDialogButtonBox* box, const char* name, int text,
                       QDialogButtonBox::ButtonRole role) {
  QPushButton* button = box->addButton(LoadText(text), role);
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace

FormSetPW::FormSetPW(QString passwordFile, std::function<void(bool)> changed, QWidget* parent,
                     PasswordStore::PasswordCost cost)
    : QDialog(parent, kDialogFlags),
      m_passwordFile(std::move(passwordFile)),
      m_changed(std::move(changed)),
      m_cost(cost) {
  setObjectName(QStringLiteral("FormSetPW"));
  setWindowTitle(LoadText(16001));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  m_old = addMaskedRow(grid, 0, "Label1", "TxtOldPW", 16002);
  m_new = addMaskedRow(grid, 1, "Label2", "TxtNewPW", 16003);
  m_new1 = addMaskedRow(grid, 2, "Label3", "TxtNewPW1", 16004);
  layout->addLayout(grid);
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = addButton(buttons, "CmdOk", 1007, QDialogButtonBox::AcceptRole);
  addButton(buttons, "CmdCancel", 1008, QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &FormSetPW::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FormSetPW::reject);
  connect(&m_watcher, &QFutureWatcherBase::finished, this, &FormSetPW::onFinished);
  // A fixed-size constraint keeps the dialog at the size its layout asks for, so the user cannot
  // resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The texts are read here, on the UI thread, and captured by value; the worker never touches the
// widgets. Disabling the whole dialog stops edits and clicks until onFinished.
void FormSetPW::accept() {
  if (m_watcher.isRunning()) return;
  setEnabled(false);
  m_watcher.setFuture(
      QtConcurrent::run([file = m_passwordFile, cost = m_cost, oldText = m_old->text(),
                         newText = m_new->text(), newText1 = m_new1->text()] {
        // The old password is checked first, so a wrong old one is reported even when the new
        // entries also differ. A missing file reads as empty, which matches only an empty old
        // entry.
        if (!PasswordStore::matches(PasswordStore::readStored(file), oldText))
          return Result{Outcome::WrongOld, {}};
        if (newText != newText1) return Result{Outcome::Mismatch, {}};
        // An empty or all-blank new password gives an empty stored value; writing it counts as
        // Deleted rather than Saved.
        const QString stored = PasswordStore::EncodePassword(newText, cost);
        QString error;
        if (!PasswordStore::writeStored(file, stored, &error))
          return Result{Outcome::WriteFailed, error};
        return Result{stored.isEmpty() ? Outcome::Deleted : Outcome::Saved, {}};
      }));
}

void FormSetPW::onFinished() {
  // Runs on the UI thread through the watcher, so the dialog may be changed here freely.
  const Result result = m_watcher.result();
  setEnabled(true);
  // The success message goes to the parent, because QDialog::accept hides this dialog first.
  QWidget* owner = parentWidget();
  switch (result.outcome) {
    case Outcome::WrongOld:
      // On a wrong old password or mismatched new entries, the dialog stays open with its fields
      // as typed so the user can correct them.
      MessageBox::information(this, LoadText(16008));
      break;
    case Outcome::Mismatch:
      MessageBox::information(this, LoadText(16007));
      break;
    case Outcome::WriteFailed:
      MessageBox::information(this, result.error);
      break;
    case Outcome::Saved:
    case Outcome::Deleted: {
      const bool stored = result.outcome == Outcome::Saved;
      // The dialog closes before the callback runs, so the caller sees the new state with the
      // window already gone.
      QDialog::accept();
      if (m_changed) m_changed(stored);
      MessageBox::information(owner, LoadText(stored ? 16005 : 16006));
      break;
    }
  }
  Q_EMIT settled();
}

// Refused while the worker runs, so onFinished still has a live, visible dialog to act on.
void FormSetPW::closeEvent(QCloseEvent* event) {
  // A hash being written must not be lost halfway through its answer.
  if (m_watcher.isRunning()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Unlike FormSetPW there is no cancel button; the dialog is left through its close button, as with
// any dialog.
FormLogin::FormLogin(QString passwordFile, std::function<void()> unlocked, QWidget* parent)
    : QDialog(parent, kDialogFlags),
      m_passwordFile(std::move(passwordFile)),
      m_unlocked(std::move(unlocked)) {
  setObjectName(QStringLiteral("FormLogin"));
  setWindowTitle(LoadText(17001));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  m_password = addMaskedRow(grid, 0, "Label1", "TxtMiMa", 17004);
  layout->addLayout(grid);
  auto* buttons = new QDialogButtonBox;
  addButton(buttons, "CmdOk", 1007, QDialogButtonBox::AcceptRole)->setDefault(true);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &FormLogin::accept);
  connect(&m_watcher, &QFutureWatcherBase::finished, this, &FormLogin::onFinished);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FormLogin::accept() {
  // Without a password file nothing happens at all: no check, no message.
  if (m_watcher.isRunning() || !PasswordStore::exists(m_passwordFile)) return;
  setEnabled(false);
  m_watcher.setFuture(QtConcurrent::run([file = m_passwordFile, typed = m_password->text()] {
    // A missing or unreadable file reads as empty and matches only an empty entry.
    return PasswordStore::matches(PasswordStore::readStored(file), typed);
  }));
}

void FormLogin::onFinished() {
  setEnabled(true);
  // A wrong password leaves the dialog open for another try.
  if (!m_watcher.result()) {
    MessageBox::information(this, LoadText(17003));
  } else {
    QWidget* owner = parentWidget();
    // The parent is fetched before the dialog is hidden, and it carries the unlock message once
    // the dialog is gone.
    QDialog::accept();
    if (m_unlocked) m_unlocked();
    MessageBox::information(owner, LoadText(17002));
  }
  Q_EMIT settled();
}

// Closing is refused while the check runs, as in FormSetPW.
void FormLogin::closeEvent(QCloseEvent* event) {
  if (m_watcher.isRunning()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace belvane
