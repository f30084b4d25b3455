#pragma once

#include <QDialog>
#include <QList>

#include "calendar/ics_import.h"

namespace belvane {

/// What an import of a calendar file would add, and what it leaves out,
/// for the user to confirm (Ok) or drop (Cancel). It stores nothing itself.
class IcsImportPreview : public QDialog {
  Q_OBJECT
 public:
  IcsImportPreview(IcsHolidays offered, const QString& path, QWidget* parent = nullptr);

  /// The ranges that Ok adds.
  const QList<NoBroadcastRange>& ranges() const { return m_offered.ranges; }

 private:
  IcsHolidays m_offered;
};

}  // namespace belvane
