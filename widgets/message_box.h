#pragma once

#include <QMessageBox>

class QDialog;
class QDialogButtonBox;

namespace belvane {

/// Message boxes titled "Belvane" with an OK or a Yes/No answer. Tests give
/// the next answer beforehand, so that no box ever waits for a person.
namespace MessageBox {
void information(QWidget* parent, const QString& text);
bool askYesNo(QWidget* parent, const QString& text);
/// The answer the next box gets at once without showing; Yes or No for a
/// question, anything for an OK box.
void setNextAnswer(QMessageBox::StandardButton answer);
/// The text of the last box, shown or answered in advance.
QString lastText();
}  // namespace MessageBox

/// The "Ok" and "Cancel" buttons of a dialog, named CmdOk and CmdCancel,
/// wired to the dialog's accept and reject; Ok is the default button.
QDialogButtonBox* okCancelButtons(QDialog* dialog);

}  // namespace belvane
