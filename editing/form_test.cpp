/*
 * A preview window for one sound file: the file name, a position slider with a time label, and
 * Play, Pause and Stop buttons wired to a PreviewPlayer it owns. On each player state change, Play
 * is enabled unless playing, Pause only while playing, and Stop unless stopped. A 200 ms timer
 * copies position and length onto the slider and label. Slider moves seek the player, except the
 * moves showPosition makes itself, which the m_showing flag marks. Closing stops the timer and the
 * player.
 */
#include "editing/form_test.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QVBoxLayout>

#include "core/text_table.h"
#include "editing/preview_player.h"
#include "editing/window_role.h"

namespace belvane {
namespace {

// Negative times show as 0:00, and minutes never wrap into hours. Example: 125400 ms gives 125 s,
// "2:05"; 3725000 ms gives "62:05".
QString clock(qint64 ms) {
  const qint64 seconds = qMax<qint64>(ms, 0) / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

FormTest::FormTest(const QString& file, QWidget* parent, const QString& audioSink)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_player(new PreviewPlayer(audioSink, this)) {
  exposeAsWindow(this);
  setObjectName(QStringLiteral("FormTest"));
  setWindowTitle(LoadText(3004));
  auto* outer = new QVBoxLayout(this);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  auto* name = new QLabel(file, this);
  name->setObjectName(QStringLiteral("FileName"));
  outer->addWidget(name);
  auto* position = new QHBoxLayout;
  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setObjectName(QStringLiteral("Position"));
  m_slider->setMinimumWidth(280);
  m_time = new QLabel(clock(0), this);
  m_time->setObjectName(QStringLiteral("Time"));
  position->addWidget(m_slider);
  position->addWidget(m_time);
  outer->addLayout(position);
  auto* buttons = new QHBoxLayout;
  m_play = new QPushButton(tr("Play"), this);
  m_play->setObjectName(QStringLiteral("CmdPlay"));
  m_pause = new QPushButton(tr("Pause"), this);
  m_pause->setObjectName(QStringLiteral("CmdPause"));
  m_stop = new QPushButton(tr("Stop"), this);
  m_stop->setObjectName(QStringLiteral("CmdStop"));
  for (QPushButton* button : {m_play, m_pause, m_stop}) buttons->addWidget(button);
  outer->addLayout(buttons);

  connect(m_play, &QPushButton::clicked, m_player, &PreviewPlayer::play);
  connect(m_pause, &QPushButton::clicked, m_player, &PreviewPlayer::pause);
  connect(m_stop, &QPushButton::clicked, m_player, &PreviewPlayer::stop);
  // A drag seeks only once, on release, not on every step.
  connect(m_slider, &QSlider::sliderReleased, this, [this] { m_player->seek(m_slider->value()); });
  // Keys, the wheel and a screen reader move the slider without a drag.
  connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
    // This skips seeking while showPosition sets the value, which would otherwise seek to where
    // the player already is, and during a drag, which the release handles.
    if (!m_showing && !m_slider->isSliderDown()) m_player->seek(value);
  });
  connect(m_player, &PreviewPlayer::stateChanged, this, [this](PreviewPlayer::State state) {
    m_play->setEnabled(state != PreviewPlayer::State::Playing);
    m_pause->setEnabled(state == PreviewPlayer::State::Playing);
    m_stop->setEnabled(state != PreviewPlayer::State::Stopped);
    showPosition();
  });
  m_refresh.setInterval(200);
  connect(&m_refresh, &QTimer::timeout, this, &FormTest::showPosition);
  // The timer starts before the file opens, so the length and position show as soon as the player
  // reports them.
  m_refresh.start();
  m_player->open(file);
}

FormTest::~FormTest() = default;

void FormTest::showPosition() {
  // While the user drags, the slider keeps the user's position.
  if (m_slider->isSliderDown()) return;
  // The rollback clears m_showing on every return, so later user moves seek again.
  const QScopedValueRollback showing(m_showing, true);
  const qint64 length = m_player->duration();
  const qint64 at = m_player->position();
  // An unknown length of zero or less keeps the previous maximum, and a negative position leaves
  // the slider where it is.
  if (length > 0) m_slider->setMaximum(int(length));
  if (at >= 0) m_slider->setValue(int(at));
  m_time->setText(clock(at) + QLatin1String(" / ") + clock(length));
}

void FormTest::closeEvent(QCloseEvent* event) {
  // The timer stops first, so no refresh runs on a closing window.
  m_refresh.stop();
  m_player->stop();
  QWidget::closeEvent(event);
}

}  // namespace belvane
