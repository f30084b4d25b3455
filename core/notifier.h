#pragma once

#include <QString>

namespace belvane {

/// Tells the user something on the desktop, as a notification that shows
/// whether or not a window of Belvane is open. Returns at once.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void notify(const QString& summary, const QString& body, bool urgent) = 0;
};

}  // namespace belvane
