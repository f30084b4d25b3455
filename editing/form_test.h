#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace belvane {

class PreviewPlayer;

/// The preview: plays one file at once, with play, pause, stop and a
/// position slider. Closing the window ends the playing.
class FormTest : public QWidget {
  Q_OBJECT
 public:
  /// `audioSink` as for PreviewPlayer; empty is the default output.
  FormTest(const QString& file, QWidget* parent = nullptr, const QString& audioSink = {});
  ~FormTest() override;

  PreviewPlayer& player() const { return *m_player; }
  QSlider* slider() const { return m_slider; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void showPosition();

  PreviewPlayer* m_player;
  QTimer m_refresh;
  QPushButton* m_play = nullptr;
  QPushButton* m_pause = nullptr;
  QPushButton* m_stop = nullptr;
  QSlider* m_slider = nullptr;
  QLabel* m_time = nullptr;
  bool m_showing = false;
};

}  // namespace belvane
