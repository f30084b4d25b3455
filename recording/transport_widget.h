#pragma once

#include <QTimer>
#include <QWidget>

#include "recording/transport_control.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace belvane {

/// The recorder's transport buttons (record, play, pause, stop) with a
/// display of the position, the length, the level and the control's own
/// failures. Only the buttons that make sense in the present mode are
/// enabled.
class TransportWidget final : public QWidget {
  Q_OBJECT
 public:
  explicit TransportWidget(TransportControl& control, QWidget* parent = nullptr);

  QToolButton* recordButton() const { return m_record; }
  QToolButton* playButton() const { return m_play; }
  QToolButton* pauseButton() const { return m_pause; }
  QToolButton* stopButton() const { return m_stop; }
  /// Reads the control's position and level into the display.
  void refresh();

  /// "mm:ss.d"
  static QString formatMs(qint64 ms);

 private:
  QToolButton* makeButton(const char* name, const QString& tip, const QIcon& icon);
  void modeChanged(TransportControl::Mode mode);

  TransportControl& m_control;
  QToolButton* m_record = nullptr;
  QToolButton* m_play = nullptr;
  QToolButton* m_pause = nullptr;
  QToolButton* m_stop = nullptr;
  QLabel* m_position = nullptr;
  QProgressBar* m_level = nullptr;
  QLabel* m_message = nullptr;
  QTimer m_poll;
};

}  // namespace belvane
