#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/sqlite_handle.h"

namespace belvane {

/// One thing that happened to the broadcast.
struct HistoryEvent {
  enum class Kind {
    ProgramStarted,
    ProgramEnded,
    ItemStarted,
    ItemEnded,
    ItemSkipped,
    ItemFailed,
    Ring,
    Stop,
    AlarmStarted,
    AlarmStopped,
    DefaultOutput,
    /// An item of a day without broadcast: silent as declared, not missed.
    DayOff,
  };
  QDateTime at;
  Kind kind = Kind::ItemStarted;
  QString title;
  QString file;
  /// How an item ended, why it was skipped or failed.
  QString detail;

  /// A bell that should have been heard and was not.
  bool isMiss() const { return kind == Kind::ItemSkipped || kind == Kind::ItemFailed; }
  bool operator==(const HistoryEvent&) const = default;
};

/// The stable name of a kind, as stored and exported.
QString historyKindName(HistoryEvent::Kind kind);
std::optional<HistoryEvent::Kind> historyKindFromName(const QString& name);

/// The broadcast history of a program folder: an SQLite file beside the
/// tables, one row per event, each written in a transaction of its own, so
/// that a process killed at any moment loses at most the event it was
/// writing and leaves the rest readable.
class BroadcastHistory {
 public:
  static constexpr const char* kFileName = "history.db";
  /// Events older than this are removed when the history is opened.
  static constexpr int kKeepDays = 400;

  /// A closed history, which records nothing.
  BroadcastHistory() = default;
  /// Opens (creating when missing) the history of `programFolder` and drops
  /// what is older than kKeepDays before `today`. On failure the history
  /// stays closed, `error` says why, and every add() does nothing.
  BroadcastHistory(const QString& programFolder, QDate today, QString* error = nullptr);
  /// Opens for reading only; nothing is created or removed.
  static BroadcastHistory readOnly(const QString& programFolder, QString* error = nullptr);

  bool isOpen() const { return bool(m_db); }
  bool add(const HistoryEvent& event, QString* error = nullptr);
  /// The events of `from` to `to` (both included), in order.
  QList<HistoryEvent> events(QDate from, QDate to, QString* error = nullptr) const;

 private:
  sql::Database m_db;
};

/// The events as CSV (RFC 4180: a header line, fields quoted where needed,
/// CR LF line ends), for a spreadsheet.
QByteArray historyCsv(const QList<HistoryEvent>& events);

}  // namespace belvane
