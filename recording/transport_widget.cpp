/*
 * A panel that drives a TransportControl: four tool buttons call its record, play, pause and stop
 * slots directly, and its modeChanged signal sets which buttons are enabled and starts or stops a
 * 100 ms poll that reads position, length and level into a label and a meter. Failure messages
 * from the control appear in a word-wrapped label under the meter and are cleared when a recording
 * starts. The widget holds the control by reference, so the control must outlive it.
 */
#include "recording/transport_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace belvane {

namespace {

constexpr int kPollMs = 100;

// No theme names a record icon that every desktop has: a red dot.
QIcon recordIcon() {
  // A 20 px dot centred in a 32 px transparent square, with a 6 px margin on each side.
  QPixmap dot(32, 32);
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xcc, 0x22, 0x22));
  painter.drawEllipse(QRectF(6, 6, 20, 20));
  return QIcon(dot);
}

// The level in dB over the last 60 dB, as people read a meter.
int meterValue(double level) {
  // Zero or negative levels have no logarithm; they show an empty meter.
  if (level <= 0) return 0;
  // Maps -60 dB to 0 and 0 dB to 100: level 0.1 is -20 dB, giving 100 - 33.3, rounded to 67;
  // anything quieter than -60 dB clamps to 0.
  return std::clamp(static_cast<int>(std::lround(100 + 100 * 20 * std::log10(level) / 60)), 0, 100);
}

}  // namespace

TransportWidget::TransportWidget(TransportControl& control, QWidget* parent)
    : QWidget(parent), m_control(control) {
  setObjectName(QStringLiteral("MMC"));
  const QStyle* look = style();
  m_record = makeButton("RecordButton", tr("Record"), recordIcon());
  m_play = makeButton("PlayButton", tr("Play"), look->standardIcon(QStyle::SP_MediaPlay));
  m_pause = makeButton("PauseButton", tr("Pause"), look->standardIcon(QStyle::SP_MediaPause));
  m_stop = makeButton("StopButton", tr("Stop"), look->standardIcon(QStyle::SP_MediaStop));
  // Checkable so that its checked state can show Paused; modeChanged keeps it in step with the
  // control.
  m_pause->setCheckable(true);

  m_position = new QLabel(this);
  m_position->setObjectName(QStringLiteral("Position"));
  m_position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Sized for a wide sample text so the label keeps its width as the digits change.
  m_position->setMinimumWidth(
      m_position->fontMetrics().horizontalAdvance(QStringLiteral("00:00.0 / 00:00.0 ")));
  m_level = new QProgressBar(this);
  m_level->setObjectName(QStringLiteral("Level"));
  // The 0..100 range matches what meterValue returns.
  m_level->setRange(0, 100);
  m_level->setTextVisible(false);
  m_level->setAccessibleName(tr("Level"));
  m_level->setMaximumHeight(10);
  m_message = new QLabel(this);
  m_message->setObjectName(QStringLiteral("Message"));
  m_message->setWordWrap(true);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  for (QToolButton* button : {m_record, m_play, m_pause, m_stop}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(m_position);
  layout->addLayout(buttons, 0, 0);
  layout->addWidget(m_level, 1, 0);
  layout->addWidget(m_message, 2, 0);

  connect(m_record, &QToolButton::clicked, &m_control, &TransportControl::record);
  connect(m_play, &QToolButton::clicked, &m_control, &TransportControl::play);
  connect(m_pause, &QToolButton::clicked, &m_control, &TransportControl::pause);
  connect(m_stop, &QToolButton::clicked, &m_control, &TransportControl::stop);
  connect(&m_control, &TransportControl::modeChanged, this, &TransportWidget::modeChanged);
  connect(&m_control, &TransportControl::failed, m_message, &QLabel::setText);
  m_poll.setInterval(kPollMs);
  connect(&m_poll, &QTimer::timeout, this, &TransportWidget::refresh);
  // Sets the buttons and the display for the mode the control is already in, since no modeChanged
  // signal will report that one.
  modeChanged(m_control.mode());
}

QToolButton* TransportWidget::makeButton(const char* name, const QString& tip, const QIcon& icon) {
  auto* button = new QToolButton(this);
  button->setObjectName(QLatin1String(name));
  button->setIcon(icon);
  button->setIconSize(QSize(24, 24));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  return button;
}

void TransportWidget::modeChanged(TransportControl::Mode mode) {
  using Mode = TransportControl::Mode;
  const bool open = mode != Mode::Closed;
  const bool running = mode == Mode::Recording || mode == Mode::Playing;
  // Record and play are enabled when stopped or paused, so from Paused either one goes on; pause
  // and stop are enabled only while something runs or is paused.
  m_record->setEnabled(open && mode != Mode::Recording && mode != Mode::Playing);
  m_play->setEnabled(open && mode != Mode::Playing && mode != Mode::Recording);
  m_pause->setEnabled(running || mode == Mode::Paused);
  m_pause->setChecked(mode == Mode::Paused);
  m_stop->setEnabled(running || mode == Mode::Paused);
  if (mode == Mode::Recording) m_message->clear();
  // Position and level change only while recording or playing, so the timer runs only then; the
  // refresh below still shows the final values after a stop or pause.
  if (running) {
    m_poll.start();
  } else {
    m_poll.stop();
  }
  refresh();
}

void TransportWidget::refresh() {
  m_position->setText(QStringLiteral("%1 / %2").arg(formatMs(m_control.positionMs()),
                                                    formatMs(m_control.lengthMs())));
  m_level->setValue(meterValue(m_control.level()));
}

QString TransportWidget::formatMs(qint64 ms) {
  // Negative times show as zero. Example: 83456 ms is 834 tenths, giving minutes 834 / 600 = 1,
  // seconds 83 % 60 = 23 and tenths 4, so "01:23.4"; minutes are not wrapped, so 100 minutes or
  // more take three digits.
  const qint64 tenths = std::max<qint64>(ms, 0) / 100;
  return QStringLiteral("%1:%2.%3")
      .arg(tenths / 600, 2, 10, QLatin1Char('0'))
      .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
      .arg(tenths % 10);
}

}  // namespace belvane
