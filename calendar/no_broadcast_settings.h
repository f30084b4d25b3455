#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>

namespace belvane {

/// The declared days off as the three files hold them. A weekday or the
/// every-year flag is 0 (off), 1 (on) or 2 (greyed, kept as it was read).
struct NoBroadcastSettings {
  QStringList dates;              ///< stored entries such as " 2004-05-01", in file order
  std::array<int, 7> weekdays{};  ///< Sunday first
  int everyYear = 0;
};

/// The stored text of a listed date: a blank, then yyyy-MM-dd.
QString listedDateText(QDate date);

/// Reads jieri.txt, xingqi.txt and nnyx.txt of `folder`; a missing file or
/// a character that is not a digit reads as nothing declared.
NoBroadcastSettings readNoBroadcastSettings(const QString& folder);

/// Replaces the three files in that order; stops at the first that cannot
/// be written, leaving those before it written.
bool writeNoBroadcastSettings(const QString& folder, const NoBroadcastSettings& settings,
                              QString* error = nullptr);

/// The system options of the program folder.
struct SystemOptions {
  int action = 3;  ///< 1 shut down, 2 exit, 3 just do not broadcast
  int cycle = 2;   ///< 1 by week, 2 by day
  bool disableMute = false;
};

/// Reads the three option files; a missing file or a value out of range
/// reads as the default.
SystemOptions readSystemOptions(const QString& folder);

}  // namespace belvane
