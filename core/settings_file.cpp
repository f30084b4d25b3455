/*
 * Reads and writes the program folder's small settings files in a comma- and line-separated format
 * with double-quoted texts. parseItems is the one tokenizer: readItems and readFirstItem apply it
 * to a whole file, readRecords to each line so that items group into records. Writing goes through
 * appendQuoted, which refuses texts the reader could not give back, and then writeFileAtomically,
 * so a failed write leaves the old file in place; storableText lets callers make a text acceptable
 * beforehand.
 */
#include "core/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcSettings, "belvane.settings")

namespace belvane {

namespace SettingsFile {

QStringList parseItems(const QString& content) {
  QStringList items;
  const qsizetype n = content.size();
  qsizetype i = 0;
  auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  auto isLineEnd = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
  // Each pass skips leading blanks and then takes one item, an empty line or the end; for example
  // `"a, b",  7 ,` gives the items `a, b`, `7` and an empty one.
  while (i < n) {
    while (i < n && isBlank(content[i])) ++i;
    if (i >= n) break;
    if (isLineEnd(content[i])) {
      // A line with nothing on it holds no item.
      ++i;
      continue;
    }
    QString item;
    if (content[i] == QLatin1Char('"')) {
      // An unclosed quote makes the rest of the content the item.
      const qsizetype close = content.indexOf(QLatin1Char('"'), i + 1);
      const qsizetype end = close < 0 ? n : close;
      item = content.mid(i + 1, end - i - 1);
      i = close < 0 ? n : close + 1;
      // Whatever follows the closing quote up to the separator is not part of the item.
      while (i < n && content[i] != QLatin1Char(',') && !isLineEnd(content[i])) ++i;
    } else {
      const qsizetype start = i;
      while (i < n && content[i] != QLatin1Char(',') && !isLineEnd(content[i])) ++i;
      item = content.mid(start, i - start);
      while (!item.isEmpty() && isBlank(item.back())) item.chop(1);
    }
    // An empty unquoted item is still appended, so `,,` gives three empty items.
    items.append(item);
    if (i < n && content[i] == QLatin1Char(',')) {
      ++i;
      // A comma right before the line end leaves one more, empty item.
      qsizetype j = i;
      while (j < n && isBlank(content[j])) ++j;
      if (j >= n || isLineEnd(content[j])) items.append(QString());
      i = j;
    }
  }
  return items;
}

std::optional<QStringList> readItems(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Checked before reading so a big file is never loaded; the capped read below also catches a
  // file larger than its reported size.
  if (file.size() > kMaxBytes) {
    qCWarning(lcSettings) << path << "is too large to be a settings file; ignored";
    return std::nullopt;
  }
  const QByteArray bytes = file.read(kMaxBytes + 1);
  if (bytes.size() > kMaxBytes) return std::nullopt;
  // The bytes are taken as UTF-8 and the whole file becomes one item list, line ends acting only
  // as separators.
  return parseItems(QString::fromUtf8(bytes));
}

QString readFirstItem(const QString& path, const QString& fallback) {
  const std::optional<QStringList> items = readItems(path);
  if (!items || items->isEmpty()) return fallback;
  return items->first();
}

namespace {

// Refuses a text holding a quote, which would end the item early, or a line break, which would
// split a record line; otherwise appends it in quotes. `error` may be null.
bool appendQuoted(QByteArray& bytes, const QString& text, QString* error) {
  if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r')) ||
      text.contains(QLatin1Char('\n'))) {
    if (error)
      *error = QStringLiteral("cannot store a text holding a quote or line break: %1").arg(text);
    return false;
  }
  bytes += '"' + text.toUtf8() + '"';
  return true;
}

}  // namespace

// Numbers are written bare and texts quoted, each followed by CR LF; a refused text drops all
// bytes so far and returns an empty array, so failure shows only in `error`, which is cleared on
// success.
QByteArray format(const QList<SettingsItem>& items, QString* error) {
  QByteArray bytes;
  for (const SettingsItem& item : items) {
    if (const auto* text = std::get_if<QString>(&item)) {
      if (!appendQuoted(bytes, *text, error)) return {};
    } else {
      bytes += QByteArray::number(std::get<qint64>(item));
    }
    bytes += "\r\n";
  }
  if (error) error->clear();
  return bytes;
}

bool write(const QString& path, const QList<SettingsItem>& items, QString* error) {
  QString formatError;
  const QByteArray bytes = format(items, &formatError);
  // An empty result alone cannot signal failure, since an empty item list also formats to no
  // bytes.
  if (!formatError.isEmpty()) {
    qCWarning(lcSettings) << path << formatError;
    if (error) *error = formatError;
    return false;
  }
  return writeFileAtomically(path, bytes, error);
}

Records readRecords(const QString& path, int minItems) {
  Records result;
  QFile file(path);
  // A missing file is not a problem: no records and an empty `problem`.
  if (!file.exists()) return result;
  const QString name = QFileInfo(path).fileName();
  if (!file.open(QIODevice::ReadOnly)) {
    result.problem = QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString());
    return result;
  }
  const QByteArray bytes = file.read(kMaxBytes + 1);
  if (bytes.size() > kMaxBytes) {
    result.problem = QStringLiteral("%1 is too large to be a settings file").arg(name);
    return result;
  }
  int lineNumber = 0;
  // Splitting on LF leaves any CR at the end of a line, which parseItems then skips as a line end.
  for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
    ++lineNumber;
    const QStringList items = parseItems(line);
    // Blank lines are skipped without being held to minItems, but still advance lineNumber.
    if (items.isEmpty()) continue;
    // One short line discards the records already gathered, so a damaged file reads as wholly
    // empty.
    if (items.size() < minItems) {
      result.records.clear();
      result.problem =
          QStringLiteral("%1 is damaged (line %2) and was read as empty").arg(name).arg(lineNumber);
      return result;
    }
    result.records.append(items);
  }
  return result;
}

bool writeRecords(const QString& path, const QList<QStringList>& records, QString* error) {
  QByteArray bytes;
  for (const QStringList& record : records) {
    for (qsizetype i = 0; i < record.size(); ++i) {
      // Every item is quoted, even one holding digits, and items are joined by commas with no
      // blanks.
      if (i > 0) bytes += ',';
      if (!appendQuoted(bytes, record[i], error)) {
        qCWarning(lcSettings) << path << *error;
        return false;
      }
    }
    bytes += "\r\n";
  }
  return writeFileAtomically(path, bytes, error);
}

// For example `say "hi"` followed by a line break and `now` becomes `say 'hi' now`; simplified()
// also trims both ends and collapses each run of whitespace into one blank.
QString storableText(QString text) {
  text.replace(QLatin1Char('"'), QLatin1Char('\''));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.simplified();
}

}  // namespace SettingsFile

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  // QSaveFile writes beside the target, fsyncs and renames over it on commit.
  QSaveFile file(path);
  // If any step fails the QSaveFile stays uncommitted, so the target is left untouched and the
  // temporary file is discarded when `file` goes out of scope.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    const QString message = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    qCWarning(lcSettings).noquote() << message;
    if (error) *error = message;
    return false;
  }
  return true;
}

}  // namespace belvane
