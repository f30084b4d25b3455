#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace belvane {

/// The broadcaster of a program folder, as a caller on the bus reaches it.
class BroadcastClient {
 public:
  explicit BroadcastClient(QDBusConnection bus) : m_bus(std::move(bus)) {}

  /// Finds the broadcaster, waiting up to `waitMs` for one that is still
  /// starting. With a folder given, only the broadcaster of that folder
  /// counts. False, with `error` filled, when none answers.
  bool find(const QString& programFolder, int waitMs, QString* error);

  /// Every property at once; empty, with `error` filled, on failure.
  QVariantMap status(QString* error) const;
  /// Calls `method`; the reply, or an error message whose text says why.
  QDBusMessage call(const QString& method, const QVariantList& arguments = {}) const;
  const QDBusConnection& bus() const { return m_bus; }

 private:
  QDBusConnection m_bus;
};

}  // namespace belvane
