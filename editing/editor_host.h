#pragma once

#include <QString>
#include <QTime>

class QWidget;

namespace belvane {

class TableCursor;

/// A window whose program table the item editor works on: the main window
/// or an arrangement window. The editor reads the row to edit from the
/// host's cursor and writes back into the table file that row came from.
class EditorHost {
 public:
  virtual ~EditorHost() = default;

  /// The host's open table (its Data1). For editing, its current row is the
  /// row to edit.
  virtual TableCursor& editorTable() = 0;
  /// The window the editor is centred on and its questions are asked over.
  virtual QWidget* editorOwner() = 0;
  /// The host's table changed through the editor: re-read the view, and
  /// enable the item commands when the table has rows.
  virtual void editorChangedTable() = 0;
  /// The editor was left through OK (written or not) or Cancel; the main
  /// window lets its scheduler pick up the change here.
  virtual void editorFinished() {}
};

}  // namespace belvane
