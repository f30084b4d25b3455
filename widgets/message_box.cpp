/*
 * Shows modal message boxes through one helper that first looks for an answer set in advance: when
 * one is there it is used once and cleared, and no box appears; otherwise a real QMessageBox runs
 * and waits. Every box records its text for lastText(). Also builds a dialog's accept and reject
 * buttons.
 */
#include "widgets/message_box.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <optional>

#include "core/text_table.h"

namespace belvane::MessageBox {
namespace {

// Holds at most one answer; setNextAnswer() overwrites any answer not yet used.
std::optional<QMessageBox::StandardButton> g_nextAnswer;
QString g_lastText;

QMessageBox::StandardButton ask(QWidget* parent, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) {
  g_lastText = text;
  if (g_nextAnswer) {
    const QMessageBox::StandardButton answer = *g_nextAnswer;
    // Cleared before returning, so the preset answer covers only this box and the next call shows
    // a real one.
    g_nextAnswer.reset();
    return answer;
  }
  QMessageBox box(icon, LoadText(1001), text, buttons, parent);
  return QMessageBox::StandardButton(box.exec());
}

}  // namespace

void information(QWidget* parent, const QString& text) {
  ask(parent, text, QMessageBox::Ok, QMessageBox::Information);
}

bool askYesNo(QWidget* parent, const QString& text) {
  // Anything but Yes counts as false, including a preset answer of some other button.
  return ask(parent, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) ==
         QMessageBox::Yes;
}

void setNextAnswer(QMessageBox::StandardButton answer) { g_nextAnswer = answer; }

QString lastText() { return g_lastText; }

}  // namespace belvane::MessageBox

namespace belvane {

QDialogButtonBox* okCancelButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(LoadText(1007), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("CmdOk"));
  ok->setDefault(true);
  buttons->addButton(LoadText(1008), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("CmdCancel"));
  // Wired here, so callers need no connections of their own for Ok and Cancel.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace belvane
