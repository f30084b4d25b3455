/*
 * Builds, writes and removes the desktop entry that starts the program at login, and the presence
 * of that file is the only on/off state. autostartEntry quotes each argument through execArgument
 * and then fills the entry template. writeAutostartEntry makes the autostart folder before it
 * writes the file through writeFileAtomically. On failure both writers put a message in `error`,
 * so it must not be null.
 */
#include "calendar/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/settings_file.h"
#include "core/text_table.h"

namespace belvane {

QString autostartFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/belvane.desktop");
}

bool startsAtLogin() { return QFileInfo::exists(autostartFilePath()); }

// Quotes in two passes, shell-style first and string-value escapes second. For `a"b` the first
// pass gives `"a\"b"` and the second `"a\\"b"`; `50%` becomes `"50%%"`.
QString execArgument(const QString& argument) {
  QString quoted = QStringLiteral("\"");
  for (const QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  quoted += u'"';
  // The Exec value is a string value too, whose own escapes are undone
  // before the quoting is: a backslash of the quoting is written twice.
  QString value;
  for (const QChar c : quoted) {
    // Only the four characters handled here are rewritten; every other character passes through
    // unchanged.
    if (c == u'\\') {
      value += QStringLiteral("\\\\");
    } else if (c == u'\n') {
      value += QStringLiteral("\\n");
    } else if (c == u'\t') {
      value += QStringLiteral("\\t");
    } else if (c == u'\r') {
      value += QStringLiteral("\\r");
    } else {
      value += c;
    }
  }
  return value;
}

QByteArray autostartEntry(const QString& program, const QString& programFolder) {
  // With program `/opt/b` and folder `/srv/p`, the line reads `"/opt/b" --folder "/srv/p" --tray`.
  const QString exec = execArgument(program) + QStringLiteral(" --folder ") +
                       execArgument(programFolder) + QStringLiteral(" --tray");
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "Exec=%2\n"
             "Terminal=false\n")
      .arg(LoadText(1001), exec)
      .toUtf8();
}

bool writeAutostartEntry(const QString& program, const QString& programFolder, QString* error) {
  const QString path = autostartFilePath();
  const QString folder = QFileInfo(path).absolutePath();
  // mkpath also succeeds when the folder already exists, so only a real failure stops the write.
  if (!QDir().mkpath(folder)) {
    *error = QStringLiteral("cannot make %1").arg(folder);
    return false;
  }
  return writeFileAtomically(path, autostartEntry(program, programFolder), error);
}

bool removeAutostartEntry(QString* error) {
  QFile entry(autostartFilePath());
  // A file that is already absent counts as removed; `error` is touched only when remove() fails.
  if (!entry.exists() || entry.remove()) return true;
  *error = QStringLiteral("cannot remove %1: %2").arg(entry.fileName(), entry.errorString());
  return false;
}

}  // namespace belvane
