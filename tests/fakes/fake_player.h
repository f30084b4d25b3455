#pragma once

#include <QStringList>

#include "core/player.h"
#include "fakes/timeline.h"

namespace belvane {

/// Remembers what it was told to play; the test decides when a file ends
/// or fails, as a real file would.
class FakePlayer final : public Player {
 public:
  void setFileName(const QString& path) override {
    if (timeline && !path.isEmpty()) timeline->add(QStringLiteral("play ") + path);
    if (timeline && path.isEmpty() && !m_fileName.isEmpty()) timeline->add(QStringLiteral("stop"));
    m_fileName = path;
    calls.append(path);
  }
  QString fileName() const override { return m_fileName; }
  void prepare(const QString& path) override { prepared.append(path); }
  void playIn(const QString& path, const QStringList& zones) override {
    playedInZones.append(zones);
    setFileName(path);
  }
  void prepareAt(const QString& path, const QStringList& zones, const QDateTime& start,
                 const QDateTime& end) override {
    preparedFor.append({zones, start, end});
    prepare(path);
  }

  void finish() { Q_EMIT endOfFile(); }
  void fail() { Q_EMIT playbackError(m_fileName, QStringLiteral("cannot decode")); }
  /// Files started, in order, without the stops.
  QStringList started() const {
    QStringList files;
    for (const QString& call : calls) {
      if (!call.isEmpty()) files.append(call);
    }
    return files;
  }

  QStringList calls;                 // every setFileName(), stops included as ""
  QStringList prepared;              // every prepare(), in order
  QList<QStringList> playedInZones;  // the zones of every playIn()
  struct PreparedFor {
    QStringList zones;
    QDateTime start;
    QDateTime end;
  };
  QList<PreparedFor> preparedFor;  // every prepareAt(), in order
  Timeline* timeline = nullptr;    // records plays and real stops when set

 private:
  QString m_fileName;
};

}  // namespace belvane
