#pragma once

#include <QObject>
#include <QString>

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace belvane {

class FileSystemLists;

/// What the file and folder pickers share, laid into their dialog: a path box
/// (Label1 beside it) above the drive, folder and, when asked for, file lists
/// in a captioned box (Frame1), and CmdOk and CmdCancel at the bottom right.
/// Cancel rejects the dialog; what Ok does is the dialog's own. A file
/// clicked in the list is named in full in the path box. The dialog keeps the
/// size the frame gives it.
class PickerFrame : public QObject {
  Q_OBJECT
 public:
  struct Setup {
    /// Object name of the path box, as "TextFile".
    QString pathName;
    QString label;
    /// Caption of the box around the lists.
    QString listsCaption;
    int pathWidth = 360;
    /// The file list's patterns, as "*.mp3;*.wav"; without any, no file list.
    QString filePattern = {};
  };

  PickerFrame(QDialog* dialog, const Setup& setup);

  QLineEdit* pathBox() const { return m_path; }
  FileSystemLists* lists() const { return m_lists; }
  QPushButton* okButton() const { return m_ok; }
  /// The folder shown in the lists, ending in "/".
  QString folderPath() const;

  /// Puts `widget` between the lists and the buttons.
  void addBelowLists(QWidget* widget);
  /// Puts `button` at the left end of the button row; Tab reaches it just
  /// before Ok.
  void addLeadingButton(QPushButton* button);

 private:
  QVBoxLayout* m_outer;
  QHBoxLayout* m_buttons;
  QLineEdit* m_path;
  FileSystemLists* m_lists;
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

}  // namespace belvane
