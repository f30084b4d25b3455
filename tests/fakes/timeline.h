#pragma once

#include <QStringList>

#include "core/clock.h"

namespace belvane {

/// What the fakes did, each entry stamped with the wall-clock second, so
/// that a test states a whole run as a short list.
class Timeline {
 public:
  explicit Timeline(const Clock& clock) : m_clock(clock) {}
  void add(const QString& what) {
    entries.append(m_clock.now().toString(QStringLiteral("HH:mm:ss ")) + what);
  }
  QStringList entries;

 private:
  const Clock& m_clock;
};

}  // namespace belvane
