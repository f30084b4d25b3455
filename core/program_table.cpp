/*
 * Interprets the text fields of a program-table row, and supplies the parsing, date, name and path
 * helpers that the table code shares. Every numeric flag of a ProgramItem passes through
 * leadingNumber, which reads a loose leading number, and then leadingInt, which rounds it and
 * checks its range. A malformed field therefore yields 0 or nullopt rather than an error. field()
 * maps slot numbers to members in the order of columnNames(), which lets generic code walk the
 * twelve columns. Times are parsed by hand and added with wrap-around at midnight, and table names
 * are built from dates and weekdays.
 */
#include "core/program_table.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "core/settings_file.h"
#include "core/table_storage.h"
#include "core/text_table.h"

Q_LOGGING_CATEGORY(lcTables, "belvane.tables")

namespace belvane {

const std::array<const char*, ProgramItem::kFieldCount>& ProgramItem::columnNames() {
  static const std::array<const char*, kFieldCount> names = {
      "time",  "title", "long", "off",       "file1",     "file2",
      "file3", "file4", "dir",  "FileOrDir", "WaitToEnd", "BFSX"};
  return names;
}

QString& ProgramItem::field(int slot) {
  // Reuses the const switch and casts away const, which is sound because *this is non-const here.
  return const_cast<QString&>(std::as_const(*this).field(slot));
}

const QString& ProgramItem::field(int slot) const {
  // Slot n must return the member whose column is columnNames()[n]. Any slot outside 0..10 falls
  // through to BFSX.
  switch (slot) {
    case 0:
      return time;
    case 1:
      return title;
    case 2:
      return long_;
    case 3:
      return off;
    case 4:
      return file1;
    case 5:
      return file2;
    case 6:
      return file3;
    case 7:
      return file4;
    case 8:
      return dir;
    case 9:
      return FileOrDir;
    case 10:
      return WaitToEnd;
    default:
      return BFSX;
  }
}

const QString& ProgramItem::file(int index) const {
  // Only 1..3 are told apart; every other index, 0 included, yields file4.
  switch (index) {
    case 1:
      return file1;
    case 2:
      return file2;
    case 3:
      return file3;
    default:
      return file4;
  }
}

std::optional<QTime> ProgramItem::startTime() const { return parseTimeOfDay(time); }

qint32 ProgramItem::durationSeconds() const {
  // Text with no number reads as 0 and passes without a warning. Only a negative value, or one
  // beyond 32 bits, is warned about before it becomes 0.
  const std::optional<qint32> seconds = leadingInt32(long_);
  if (!seconds || *seconds < 0) {
    qCWarning(lcTables) << "duration" << long_ << "of" << title << "is not usable; taken as 0";
    return 0;
  }
  return *seconds;
}

// Only a field that rounds to exactly 1 counts, so "1.4" does and "2" or an empty field does not.
bool ProgramItem::shutsDownAfter() const { return leadingInt16(off) == qint16(1); }

ProgramItem::Source ProgramItem::source() const {
  // An empty field reads as 0 and so gives Files. Any value other than 0 or 1, including one too
  // large for 16 bits, gives LineIn.
  const std::optional<qint16> value = leadingInt16(FileOrDir);
  if (value == qint16(0)) return Source::Files;
  if (value == qint16(1)) return Source::Folder;
  return Source::LineIn;
}

bool ProgramItem::waitsToEnd() const { return leadingInt16(WaitToEnd) == qint16(1); }

// Any value other than 0 is sequential, even one too large for 16 bits. An empty field reads as 0,
// so its folder files play at random.
bool ProgramItem::sequentialOrder() const { return leadingInt16(BFSX) != qint16(0); }

double leadingNumber(const QString& text) {
  // A character outside Latin-1 becomes '?' and so ends the number.
  const QByteArray latin = text.trimmed().toLatin1();
  static const QRegularExpression number(
      QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?)"));
  const QRegularExpressionMatch match = number.match(QString::fromLatin1(latin));
  if (!match.hasMatch()) return 0;
  QString digits = match.captured(0);
  digits.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
  bool ok = false;
  const double value = digits.toDouble(&ok);
  // An exponent too large to hold, such as "1e999", gives 0.
  return ok && std::isfinite(value) ? value : 0;
}

namespace {

template <typename Int>
std::optional<Int> leadingInt(const QString& text) {
  // Under the default rounding mode, "2.5" gives 2 and "3.5" gives 4.
  const double rounded = std::nearbyint(leadingNumber(text));  // halves go to even
  // The range is compared in double before the cast, since casting an out-of-range double is
  // undefined. "40000" is nullopt for qint16.
  if (rounded < double(std::numeric_limits<Int>::min()) ||
      rounded > double(std::numeric_limits<Int>::max())) {
    return std::nullopt;
  }
  return static_cast<Int>(rounded);
}

}  // namespace

std::optional<qint32> leadingInt32(const QString& text) { return leadingInt<qint32>(text); }
std::optional<qint16> leadingInt16(const QString& text) { return leadingInt<qint16>(text); }

std::optional<QTime> parseTimeOfDay(const QString& text) {
  // Runs for every row at every planning pass, so no regular expression.
  const QString trimmed = text.trimmed();
  // parts holds hours, minutes and seconds; count is the index of the part being read.
  int parts[3] = {0, 0, 0};
  int count = 0;
  int digits = 0;
  for (const QChar c : trimmed) {
    if (c.isDigit() && c.unicode() < 128) {
      if (++digits > 2) return std::nullopt;
      parts[count] = parts[count] * 10 + (c.unicode() - '0');
    } else if (c == QLatin1Char(':') && digits > 0 && count < 2) {
      ++count;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  // At least one colon and digits after the last one are required. "7" and "7:" fail, while "7:05"
  // gives 07:05:00.
  if (digits == 0 || count < 1) return std::nullopt;
  const QTime time(parts[0], parts[1], parts[2]);
  // QTime rejects parts out of range, so "24:00" or "7:60" is nullopt.
  if (!time.isValid()) return std::nullopt;
  return time;
}

QString formatTimeOfDay(QTime time) { return time.toString(QStringLiteral("HH:mm:ss")); }

void AddSeconds(QTime& time, qint64 seconds, qint16& days) {
  // Milliseconds are dropped. 23:00:00 plus 7200 s gives a total of 90000, so days = 1 and time =
  // 01:00:00.
  const qint64 total = qint64(time.msecsSinceStartOfDay() / 1000) + seconds;
  days = static_cast<qint16>(total / 86400);
  time = QTime::fromMSecsSinceStartOfDay(int(total % 86400) * 1000);
}

bool FileExist(const QString& name) {
  if (name.isEmpty()) return false;
  // Only a regular file: opening a pipe, a device or a socket can block the
  // program for good, and none of them holds a sound or a table.
  struct stat status {};
  return ::stat(QFile::encodeName(name).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool FolderExist(const QString& name) {
  if (name.isEmpty()) return false;
  return QFileInfo::exists(name);
}

QString GetFileExt(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // With no dot the whole name comes back; "a.tar.gz" gives "gz".
  return dot < 0 ? name : name.mid(dot + 1);
}

// Qt counts Monday 1 to Sunday 7, so Sunday gives 7 % 7 + 1 = 1, Monday 2 and Saturday 7.
int weekdayNumber(QDate date) { return date.dayOfWeek() % 7 + 1; }

QString GetWeekdayName(QDate date) { return LoadText(6002 + weekdayNumber(date)); }

QString dateKey(QDate date) {
  return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString dateTableName(QDate date) { return QStringLiteral("listjm%1.mdb").arg(dateKey(date)); }

QString weekdayTableName(int weekday) { return QStringLiteral("listjm%1.mdb").arg(weekday); }

QStringList zonesOfColumn(const QString& column) {
  QStringList zones;
  // SkipEmptyParts drops ";;", and the trimmed check drops names made only of blanks: " a ; ;b"
  // gives "a" and "b".
  for (const QString& name : column.split(kZoneSeparator, Qt::SkipEmptyParts)) {
    if (!name.trimmed().isEmpty()) zones.append(name.trimmed());
  }
  return zones;
}

QString zonesColumn(const QStringList& zones) { return zones.join(kZoneSeparator); }

QString joinPath(const QString& folder, const QString& name) {
  // An empty folder leaves the name as it is, and a trailing '/' is not doubled.
  if (folder.isEmpty()) return name;
  if (folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

}  // namespace belvane
