#pragma once

#include <QList>
#include <QTemporaryDir>

#include "core/program_table.h"
#include "core/settings_file.h"

namespace belvane {

/// A throw-away program folder with tables, settings and sound files.
class TempProgramFolder {
 public:
  TempProgramFolder();
  QString path() const { return m_dir.path(); }
  QString file(const QString& name) const { return m_dir.filePath(name); }

  /// Creates (or replaces) the table `name` holding `rows` in this order.
  void writeTable(const QString& name, const QList<ProgramItem>& rows) const;
  /// The same as a table made before zones: `ttry` without the zones column.
  void writeTableWithoutZones(const QString& name, const QList<ProgramItem>& rows) const;
  void writeSettings(const QString& name, const QList<SettingsItem>& items) const;
  void writeRaw(const QString& name, const QByteArray& bytes) const;
  /// An (empty) file at `relativePath`, folders made as needed; its full path.
  QString touch(const QString& relativePath) const;

 private:
  QTemporaryDir m_dir;
};

/// The column names of `table` in the SQLite file at `path`, in order.
QStringList tableColumns(const QString& path, const QString& table);

/// A row with the usual defaults: four-file content, no waiting, no shutdown.
ProgramItem makeItem(const QString& time, int seconds,
                     const QString& title = QStringLiteral("item"));

}  // namespace belvane
