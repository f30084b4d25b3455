#include "calendar/ics_import.h"

#include <libical/ical.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory>

#include "core/settings_file.h"

namespace belvane {
namespace {

// A school's calendar of several years is a few hundred kilobytes; a file
// much larger than that is something else and is not worth parsing.
constexpr qint64 kMaxIcsBytes = 4 * 1024 * 1024;
// Enough for a daily rule begun decades ago; a rule repeating every minute
// since then is cut off here rather than expanded for minutes.
constexpr int kMaxOccurrences = 100000;
constexpr qint64 kDaySeconds = 24 * 60 * 60;

struct ComponentFree {
  void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
struct IteratorFree {
  void operator()(icalrecur_iterator* iterator) const { icalrecur_iterator_free(iterator); }
};

QString text(const char* utf8) { return SettingsFile::storableText(QString::fromUtf8(utf8)); }

QDate dateOf(const icaltimetype& time) { return QDate(time.year, time.month, time.day); }

// Seconds of the wall clock in the time's own zone, for lengths and
// comparisons within one zone.
qint64 wallSeconds(icaltimetype time) {
  time.zone = nullptr;
  return icaltime_as_timet(time);
}

// The moment as this machine's clock shows it. A floating time, or one whose
// zone is neither in the file nor known to libical, is taken as local time:
// a school's calendar speaks of the school's own clock.
QDateTime localDateTime(const icaltimetype& time) {
  if (!time.zone) return QDateTime(dateOf(time), QTime(time.hour, time.minute, time.second));
  return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(time, time.zone));
}

bool sameOccurrence(const icaltimetype& a, const icaltimetype& b) {
  if (a.is_date || b.is_date) return dateOf(a) == dateOf(b);
  return icaltime_compare(a, b) == 0;
}

bool listed(const QList<icaltimetype>& times, const icaltimetype& time) {
  return std::any_of(times.begin(), times.end(),
                     [&](const icaltimetype& other) { return sameOccurrence(other, time); });
}

// The zone a TZID parameter of `property` names: the file's own VTIMEZONE
// first, then libical's built-in zones.
const icaltimezone* zoneOf(icalproperty* property, icalcomponent* calendar) {
  icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  if (!tzid) return nullptr;
  const char* name = icalparameter_get_tzid(tzid);
  if (icaltimezone* own = calendar ? icalcomponent_get_timezone(calendar, name) : nullptr) {
    return own;
  }
  return icaltimezone_get_builtin_timezone(name);
}

QList<icaltimetype> timesOf(icalcomponent* event, icalproperty_kind kind) {
  QList<icaltimetype> times;
  for (icalproperty* property = icalcomponent_get_first_property(event, kind); property;
       property = icalcomponent_get_next_property(event, kind)) {
    const icaltimetype time = icalproperty_get_datetime_with_component(property, event);
    if (!icaltime_is_null_time(time)) times.append(time);
  }
  return times;
}

icaltimetype recurrenceIdOf(icalcomponent* event) {
  const QList<icaltimetype> ids = timesOf(event, ICAL_RECURRENCEID_PROPERTY);
  return ids.isEmpty() ? icaltime_null_time() : ids.first();
}

/// How long each occurrence of an event lasts.
struct Length {
  int days = 1;            ///< for an all-day occurrence
  qint64 wallSeconds = 0;  ///< for a timed one, on the wall clock of its zone
};

Length lengthOf(const icaltimetype& start, icaltimetype end) {
  Length length;
  if (icaltime_is_null_time(end)) return length;
  length.days = std::max<qint64>(1, dateOf(start).daysTo(dateOf(end)));
  if (!start.is_date) {
    if (end.zone && start.zone && end.zone != start.zone) {
      end = icaltime_convert_to_zone(end, const_cast<icaltimezone*>(start.zone));
    }
    length.wallSeconds = std::max<qint64>(0, wallSeconds(end) - wallSeconds(start));
  }
  return length;
}

/// The local dates an occurrence covers, and whether they are whole days.
struct Span {
  QDate first;
  QDate last;
  bool whole = true;
};

// An all-day occurrence covers its dates as written: DTEND is the first day
// after it. A timed occurrence counts only when it lasts at least 24 hours on
// its own zone's wall clock (so that midnight to midnight stays a whole day
// on the night the clocks change); it then covers the local dates from that
// of its start to that of its end, an end at exactly midnight leaving out the
// day it opens. That keeps "from Friday noon to Monday noon" whole, Friday
// and Monday included, as a school that publishes it that way means it.
Span spanOf(const icaltimetype& start, const Length& length) {
  Span span;
  if (start.is_date) {
    span.first = dateOf(start);
    span.last = span.first.addDays(length.days - 1);
    return span;
  }
  icaltimetype end = start;
  icaltime_adjust(&end, static_cast<int>(length.wallSeconds / kDaySeconds), 0, 0,
                  static_cast<int>(length.wallSeconds % kDaySeconds));
  const QDateTime localStart = localDateTime(start);
  const QDateTime localEnd = localDateTime(end);
  span.first = localStart.date();
  span.last = localEnd.time() == QTime(0, 0) ? localEnd.date().addDays(-1) : localEnd.date();
  span.last = std::max(span.first, span.last);
  span.whole = length.wallSeconds >= kDaySeconds;
  return span;
}

/// The starts of a master event's occurrences up to `lastStart` (a date of
/// its own zone), without its exception dates and the occurrences that
/// another component of the file replaces.
QList<icaltimetype> occurrenceStarts(icalcomponent* event, icalcomponent* calendar,
                                     const icaltimetype& dtstart, QDate lastStart,
                                     const QList<icaltimetype>& replaced, bool* cutOff) {
  QList<icaltimetype> starts{dtstart};
  for (icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); rule;
       rule = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
    // Null for a rule libical cannot expand (an unknown calendar scale).
    std::unique_ptr<icalrecur_iterator, IteratorFree> iterator(
        icalrecur_iterator_new(icalproperty_get_rrule(rule), dtstart));
    if (!iterator) continue;
    for (icaltimetype next = icalrecur_iterator_next(iterator.get());
         !icaltime_is_null_time(next) && dateOf(next) <= lastStart;
         next = icalrecur_iterator_next(iterator.get())) {
      if (starts.size() >= kMaxOccurrences) {
        *cutOff = true;
        break;
      }
      starts.append(next);
    }
  }
  for (icalproperty* rdate = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); rdate;
       rdate = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
    icaltimetype time = icalproperty_get_datetime_with_component(rdate, event);
    if (icaltime_is_null_time(time)) {
      // A period: its start, the occurrence lasting as long as the others.
      time = icalproperty_get_rdate(rdate).period.start;
      if (!time.is_date && !icaltime_is_utc(time)) time.zone = zoneOf(rdate, calendar);
    }
    if (!icaltime_is_null_time(time) && dateOf(time) <= lastStart) starts.append(time);
  }
  const QList<icaltimetype> excluded = timesOf(event, ICAL_EXDATE_PROPERTY);
  starts.removeIf([&](const icaltimetype& start) {
    return listed(excluded, start) || listed(replaced, start);
  });
  return starts;
}

/// Reads one calendar's events into `result`.
class CalendarReader {
 public:
  CalendarReader(QDate from, QDate last, IcsHolidays* result)
      : m_from(from), m_last(last), m_result(result) {}

  void read(icalcomponent* calendar) {
    // Occurrences that a component of their own (one with RECURRENCE-ID)
    // replaces, by the UID of their series.
    QHash<QString, QList<icaltimetype>> replaced;
    for (icalcomponent* event : events(calendar)) {
      const icaltimetype id = recurrenceIdOf(event);
      const QString uid = uidOf(event);
      if (!uid.isEmpty() && !icaltime_is_null_time(id)) replaced[uid].append(id);
    }
    for (icalcomponent* event : events(calendar)) {
      noteErrors(event);
      const QString uid = uidOf(event);
      readEvent(event, calendar, uid.isEmpty() ? QList<icaltimetype>{} : replaced.value(uid));
    }
    noteErrors(calendar);
  }

 private:
  static QList<icalcomponent*> events(icalcomponent* calendar) {
    QList<icalcomponent*> found;
    for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
         event; event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
      found.append(event);
    }
    return found;
  }

  static QString uidOf(icalcomponent* event) { return text(icalcomponent_get_uid(event)); }

  // libical drops a line it cannot read and says so in the component; the
  // preview tells the user that something was passed over.
  void noteErrors(icalcomponent* component) {
    for (icalproperty* error = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY);
         error; error = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
      m_result->leftOut.append(QStringLiteral("Unreadable line: ") +
                               text(icalproperty_get_xlicerror(error)));
    }
  }

  void readEvent(icalcomponent* event, icalcomponent* calendar,
                 const QList<icaltimetype>& replaced) {
    const QString summary = text(icalcomponent_get_summary(event));
    const icaltimetype dtstart = icalcomponent_get_dtstart(event);
    const QString name = nameOf(summary, dtstart);
    if (icaltime_is_null_time(dtstart)) {
      m_result->leftOut.append(name + QStringLiteral(": no start date"));
      return;
    }
    const Length length = lengthOf(dtstart, icalcomponent_get_dtend(event));
    const icaltimetype recurrenceId = recurrenceIdOf(event);
    const bool replacement = !icaltime_is_null_time(recurrenceId);

    bool cutOff = false;
    // Converting to local time moves a start by less than a day either way.
    const QList<icaltimetype> starts =
        replacement
            ? QList<icaltimetype>{dtstart}
            : occurrenceStarts(event, calendar, dtstart, m_last.addDays(1), replaced, &cutOff);
    const bool cancelled = icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
    const QString key = originKeyOf(event, summary, dtstart);

    QStringList reasons;
    if (cutOff) reasons.append(QStringLiteral("repeats too often to expand"));
    for (const icaltimetype& start : starts) {
      // Passes over the long past of an old rule before converting times: no
      // occurrence reaches further than this past its start, even in local time.
      const qint64 reach = (start.is_date ? length.days : length.wallSeconds / kDaySeconds) + 1;
      if (dateOf(start).addDays(reach) < m_from) continue;
      const Span span = spanOf(start, length);
      if (span.first > m_last || span.last < m_from) continue;
      const QString reason = cancelled     ? QStringLiteral("cancelled")
                             : !span.whole ? QStringLiteral("not a whole day")
                                           : QString();
      if (!reason.isEmpty()) {
        if (!reasons.contains(reason)) reasons.append(reason);
        continue;
      }
      // A replacement keeps the occurrence it replaces as its name, so that a
      // moved holiday stays the same holiday.
      const QDate occurrence = dateOf(replacement ? recurrenceId : start);
      const QString origin = QStringLiteral("ics:%1/%2").arg(key, occurrence.toString(Qt::ISODate));
      // Two occurrences starting the same day (an hourly rule) are one holiday.
      if (m_origins.contains(origin)) continue;
      m_origins.insert(origin);
      m_result->ranges.append({span.first, span.last, false, summary, origin});
    }
    for (const QString& reason : reasons)
      m_result->leftOut.append(name + QStringLiteral(": ") + reason);
  }

  static QString nameOf(const QString& summary, const icaltimetype& dtstart) {
    if (!summary.isEmpty()) return summary;
    if (icaltime_is_null_time(dtstart)) return QStringLiteral("An untitled event");
    return QStringLiteral("The untitled event of %1").arg(dateOf(dtstart).toString(Qt::ISODate));
  }

  // The UID names an event for good. Without one, its title and start as
  // written do, hashed into a key that holds no character the ranges file
  // would have to change.
  static QString originKeyOf(icalcomponent* event, const QString& summary,
                             const icaltimetype& dtstart) {
    const QString uid = uidOf(event);
    if (!uid.isEmpty()) return uid;
    const QByteArray written = summary.toUtf8() + '\n' + icaltime_as_ical_string(dtstart);
    return QStringLiteral("no-uid-") +
           QString::fromLatin1(
               QCryptographicHash::hash(written, QCryptographicHash::Sha1).toHex().left(16));
  }

  const QDate m_from;
  const QDate m_last;
  IcsHolidays* const m_result;
  QSet<QString> m_origins;
};

}  // namespace

IcsHolidays readIcsHolidays(const QString& path, QDate from, int days) {
  IcsHolidays result;
  const QString name = QFileInfo(path).fileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.error = QStringLiteral("%1 cannot be opened: %2").arg(name, file.errorString());
    return result;
  }
  // Read one byte past the limit, so that a file whose size the system does
  // not report is refused as well.
  const QByteArray bytes = file.read(kMaxIcsBytes + 1);
  if (bytes.size() > kMaxIcsBytes) {
    result.error = QStringLiteral("%1 is too large for a calendar of holidays (more than %2 MB)")
                       .arg(name)
                       .arg(kMaxIcsBytes / (1024 * 1024));
    return result;
  }

  // libical's default build only reports errors; one that aborts on them
  // would take the bells down with a damaged file.
  if (icalerror_get_errors_are_fatal()) icalerror_set_errors_are_fatal(0);
  const std::unique_ptr<icalcomponent, ComponentFree> root(
      icalparser_parse_string(bytes.constData()));
  QList<icalcomponent*> calendars;
  if (root && icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
    calendars.append(root.get());
  } else if (root && icalcomponent_isa(root.get()) == ICAL_XROOT_COMPONENT) {
    for (icalcomponent* calendar =
             icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
         calendar;
         calendar = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT)) {
      calendars.append(calendar);
    }
  }
  if (calendars.isEmpty()) {
    result.error = QStringLiteral(
                       "%1 is not an iCalendar file: no complete calendar (BEGIN:VCALENDAR to "
                       "END:VCALENDAR) could be read from it")
                       .arg(name);
    return result;
  }

  const QDate last = from.addDays(std::max(days, 1) - 1);
  CalendarReader reader(from, last, &result);
  for (icalcomponent* calendar : calendars) reader.read(calendar);
  std::stable_sort(result.ranges.begin(), result.ranges.end(),
                   [](const NoBroadcastRange& a, const NoBroadcastRange& b) {
                     return a.from != b.from ? a.from < b.from : a.to < b.to;
                   });
  if (result.ranges.isEmpty()) {
    result.error = QStringLiteral("%1 holds no whole-day events between %2 and %3")
                       .arg(name, from.toString(Qt::ISODate), last.toString(Qt::ISODate));
  }
  return result;
}

QList<NoBroadcastRange> notYetImported(const QList<NoBroadcastRange>& existing,
                                       const QList<NoBroadcastRange>& offered) {
  QSet<QString> known;
  for (const NoBroadcastRange& range : existing) {
    if (range.isImported()) known.insert(range.origin);
  }
  QList<NoBroadcastRange> added;
  for (const NoBroadcastRange& range : offered) {
    if (!known.contains(range.origin)) added.append(range);
  }
  return added;
}

}  // namespace belvane
