#pragma once

#include <QString>
#include <QWidget>

class QListWidget;
class QPushButton;

namespace belvane {

class ScheduleControl;

/// Rings a sound at once, outside the table: one of today's items' sounds,
/// one of the user's ring-now list (kept in the program folder), or any
/// sound file.
class RingNowWindow : public QWidget {
  Q_OBJECT
 public:
  RingNowWindow(ScheduleControl& control, QString programFolder, QWidget* parent = nullptr);

  /// Rings the chosen sound; false, after telling the user why, when it
  /// could not.
  bool ringChosen();
  bool ring(const QString& path);
  /// Adds `path` to the ring-now list and chooses it.
  void addToList(const QString& path);
  void removeChosenFromList();
  QListWidget* choices() const { return m_choices; }

 private:
  void fill();
  void updateButtons();

  ScheduleControl& m_control;
  QString m_programFolder;
  QListWidget* m_choices = nullptr;
  QPushButton* m_ring = nullptr;
  QPushButton* m_remove = nullptr;
};

}  // namespace belvane
