#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace belvane {

inline constexpr const char* kBusService = "org.belvane.Belvane";
inline constexpr const char* kBusPath = "/org/belvane/Belvane";
inline constexpr const char* kBusInterface = "org.belvane.Belvane1";

/// What the broadcaster of a program folder offers on the session bus to a
/// copy started later: which folder it serves, and bringing its window up.
class RunningCopy : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.belvane.Belvane1")
  Q_PROPERTY(QString ProgramFolder READ programFolder)
 public:
  RunningCopy(QString programFolder, std::function<void()> activate, QObject* parent = nullptr);

  /// Registers on the session bus; false, with `error` filled, when there is
  /// none or the name belongs to a broadcaster of another folder.
  bool publish(QString* error);
  QString programFolder() const { return m_programFolder; }

 public Q_SLOTS:
  void Activate();

 private:
  QString m_programFolder;
  std::function<void()> m_activate;
};

/// Asks the broadcaster of `programFolder` to bring its window up, waiting
/// a few seconds for one that is still starting. False when no broadcaster
/// of that folder answers on the session bus.
bool activateRunningCopy(const QString& programFolder);

}  // namespace belvane
