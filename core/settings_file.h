#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace belvane {

// The settings files of the program folder.
inline constexpr const char* kHolidayDatesFile = "jieri.txt";
inline constexpr const char* kWeeklyDaysOffFile = "xingqi.txt";
inline constexpr const char* kEveryYearFile = "nnyx.txt";
inline constexpr const char* kHolidayActionFile = "jierichuli.txt";
inline constexpr const char* kDisableMuteFile = "disablemute.txt";

/// One item of a settings file: a text is written between double quotes,
/// a number bare.
using SettingsItem = std::variant<QString, qint64>;

/// The small text files of the program folder: one item per line, each line
/// ended by CR LF. Reading takes items in order; an item that begins with a
/// double quote runs to the next double quote, any other item runs to the
/// next comma or line end, leading blanks skipped.
namespace SettingsFile {

/// Largest file that is read at all; anything bigger reads as missing.
constexpr qint64 kMaxBytes = 1 << 20;

/// All items of the file at `path`, or nullopt when it is missing,
/// unreadable or too large.
std::optional<QStringList> readItems(const QString& path);

/// The first item, or `fallback` when the file is missing, unreadable or
/// holds no item at all.
QString readFirstItem(const QString& path, const QString& fallback = {});

/// Items parsed from text already in memory.
QStringList parseItems(const QString& content);

/// The file's bytes for `items`.
QByteArray format(const QList<SettingsItem>& items, QString* error = nullptr);

/// Replaces the file at `path` so that readers see either the old file or
/// the new one, whenever the process dies. A text that holds a double quote
/// or a line break cannot be stored in this format and is refused.
bool write(const QString& path, const QList<SettingsItem>& items, QString* error = nullptr);

/// The files that keep several items per line, one record to a line, the
/// items comma-separated in the same quoted style.
struct Records {
  QList<QStringList> records;
  /// Why the file cannot be used; empty when it can (or is missing).
  QString problem;
};

/// The records of the file at `path`, each of at least `minItems` items. A
/// missing file holds none. A file that cannot be read, or any line of
/// fewer items, makes the whole file unusable: no records, and `problem`
/// says why.
Records readRecords(const QString& path, int minItems);

/// Replaces the file with one line per record, every item quoted; refused
/// like write() for a text holding a quote or a line break.
bool writeRecords(const QString& path, const QList<QStringList>& records, QString* error = nullptr);

/// `text` made storable: double quotes become single ones and line breaks
/// blanks.
QString storableText(QString text);

}  // namespace SettingsFile

/// Writes `bytes` to a temporary file beside `path`, flushes it to disk and
/// renames it over `path`.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace belvane
