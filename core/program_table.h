#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <optional>

namespace belvane {

/// One row of a program table, every field as the text stored. The twelve
/// travel in this order wherever they travel together.
struct ProgramItem {
  QString time;
  QString title;
  QString long_;  // `long` is a keyword; the column is named "long"
  QString off;
  QString file1;
  QString file2;
  QString file3;
  QString file4;
  QString dir;
  QString FileOrDir;
  QString WaitToEnd;
  QString BFSX;
  /// The zones the item plays in, as the table's optional `zones` column
  /// holds them (names separated by ';'); empty plays everywhere. Kept
  /// out of the twelve slots: tables written before zones have no such
  /// column and must read and play as they always have.
  QString zones;

  static constexpr int kFieldCount = 12;
  /// Column names of `ttry`, in field-slot order.
  static const std::array<const char*, kFieldCount>& columnNames();
  QString& field(int slot);
  const QString& field(int slot) const;
  bool operator==(const ProgramItem&) const = default;

  enum class Source { Files, Folder, LineIn };

  /// The start time of day; nullopt when the text is not a time.
  std::optional<QTime> startTime() const;
  /// Duration in seconds; 0 for a text that is empty, not a number,
  /// negative or beyond 32 bits.
  qint32 durationSeconds() const;
  bool shutsDownAfter() const;
  Source source() const;
  bool waitsToEnd() const;
  /// Folder files are played in listing order rather than at random.
  bool sequentialOrder() const;
  const QString& file(int index) const;  // 1..4
};

/// The number at the start of `text` (blanks first skipped, an optional
/// sign, digits, a fraction and an exponent); 0 when there is none.
double leadingNumber(const QString& text);

/// leadingNumber() rounded to the nearest whole number (halves to even);
/// nullopt when the result does not fit in the given width.
std::optional<qint32> leadingInt32(const QString& text);
std::optional<qint16> leadingInt16(const QString& text);

/// A time of day as stored: "07:05:00", "7:05:00" or "7:05".
std::optional<QTime> parseTimeOfDay(const QString& text);
/// "HH:MM:SS".
QString formatTimeOfDay(QTime time);

/// `time` plus `seconds`, wrapped at midnight; `days` receives the number of
/// midnights passed.
void AddSeconds(QTime& time, qint64 seconds, qint16& days);

bool FileExist(const QString& name);
bool FolderExist(const QString& name);
QString GetFileExt(const QString& name);

/// Weekday number with Sunday = 1 ... Saturday = 7.
int weekdayNumber(QDate date);
/// The day's name from the text table.
QString GetWeekdayName(QDate date);

/// Date key of a date table: year, month and day without leading zeros.
QString dateKey(QDate date);
QString dateTableName(QDate date);      // listjm2008-4-5.mdb
QString weekdayTableName(int weekday);  // listjm1.mdb
inline constexpr const char* kDefaultTableName = "list.mdb";
inline constexpr const char* kTemplateTableName = "listjmmod.mdb";
inline constexpr const char* kWorkingTableName = "listjm.mdb";
inline constexpr const char* kScratchTableName = "listtemp.mdb";
inline constexpr const char* kCycleFileName = "BoFangZhouQi.txt";

/// The zones an item names, as its `zones` column holds them: names
/// separated by ';'. An empty column names none: the item plays everywhere.
inline constexpr QChar kZoneSeparator = QLatin1Char(';');
QStringList zonesOfColumn(const QString& column);
QString zonesColumn(const QStringList& zones);

/// Joins a folder and a name with "/".
QString joinPath(const QString& folder, const QString& name);

}  // namespace belvane
