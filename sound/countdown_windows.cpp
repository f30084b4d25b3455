/*
 * Lays out the countdown windows and runs their count: the base widget builds a red message, a
 * sunken bar and two buttons, then a QTimer advances the bar one step per tick. When the count
 * reaches kSeconds or CmdOff is pressed, actNow stops the timer and calls the subclass's act().
 * CmdNotOff and the title bar's close button go through closeEvent, which stops the timer instead.
 * The state moves from Counting to Acted or Closed, and step does nothing outside Counting.
 * FormOff's act hands its shutdown mode to PowerControl::ExitWin, and FormExitDS's runs the
 * callback it was given.
 */
#include "sound/countdown_windows.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "core/power_control.h"
#include "core/text_table.h"
#include "widgets/window_order.h"

namespace belvane {

const QColor CountdownWindow::kBarColor = QColor(0, 0, 128);

/// `Picture1`: dark blue up to the seconds counted, white after.
class CountdownWindow::BarArea final : public QFrame {
 public:
  static constexpr QSize kPictureSize{358, 20};

  explicit BarArea(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Adding the frame width on each side makes contentsRect exactly kPictureSize, so the bar's
    // drawable width is always 358 pixels.
    setFixedSize(kPictureSize + QSize(2 * frameWidth(), 2 * frameWidth()));
  }

  void setBlueWidth(int pixels) {
    m_blueWidth = pixels;
    update();
  }

 protected:
  // Fills the whole inner area blue, then paints white over it from m_blueWidth onwards; at full
  // width the white rectangle starts just past the right edge and is empty.
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect inner = contentsRect();
    painter.fillRect(inner, kBarColor);
    QRect rest = inner;
    rest.setLeft(inner.left() + m_blueWidth);
    painter.fillRect(rest, Qt::white);
  }

 private:
  int m_blueWidth = 0;
};

CountdownWindow::CountdownWindow(int captionText, int messageText, Qt::WindowType type,
                                 std::chrono::milliseconds tick, QWidget* parent)
    : QWidget(parent,
              type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(LoadText(captionText));

  m_label = new QLabel(LoadText(messageText), this);
  m_label->setObjectName(QStringLiteral("Label1"));
  m_label->setWordWrap(true);
  QFont large = m_label->font();
  large.setPointSizeF(large.pointSizeF() * 1.4);
  m_label->setFont(large);
  QPalette red = m_label->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  m_label->setPalette(red);

  m_bar = new BarArea(this);
  m_bar->setObjectName(QStringLiteral("Picture1"));

  auto* line = new QFrame(this);
  line->setFrameStyle(QFrame::HLine | QFrame::Sunken);

  m_cmdOff = new QPushButton(LoadText(18003), this);
  m_cmdOff->setObjectName(QStringLiteral("CmdOff"));
  m_cmdNotOff = new QPushButton(LoadText(18004), this);
  m_cmdNotOff->setObjectName(QStringLiteral("CmdNotOff"));
  connect(m_cmdOff, &QPushButton::clicked, this, &CountdownWindow::actNow);
  connect(m_cmdNotOff, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_cmdOff);
  buttons->addStretch();
  buttons->addWidget(m_cmdNotOff);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_label);
  layout->addWidget(m_bar, 0, Qt::AlignHCenter);
  layout->addWidget(line);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  SetTopmost(this, true);
  m_elapsed = 0;
  // The bar already has its fixed size from its own constructor, so InitData can measure it before
  // any layout pass; it must run before SetProBar, which multiplies by the width it sets.
  InitData();
  SetProBar(0);
  m_timer.setInterval(tick);
  connect(&m_timer, &QTimer::timeout, this, &CountdownWindow::step);
  m_timer.start();

  adjustSize();
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

// The 358 pixels are shared out over kSeconds; with 30 seconds each step is about 11.93 pixels.
void CountdownWindow::InitData() { m_stepWidth = float(m_bar->contentsRect().width()) / kSeconds; }

void CountdownWindow::SetProBar(float value) {
  // Clamping keeps the blue width within 0..358. After 15 of 30 seconds, 15 × 11.93 rounds to 179
  // pixels, which is half the bar.
  m_lastDrawn = std::clamp(value, 0.0f, float(kSeconds));
  m_bar->setBlueWidth(qRound(m_lastDrawn * m_stepWidth));
}

void CountdownWindow::step() {
  // Ticks or direct calls that come after acting or closing change nothing.
  if (m_state != State::Counting) return;
  m_elapsed += 1;
  SetProBar(m_elapsed);
  if (m_elapsed >= kSeconds) actNow();
}

void CountdownWindow::actNow() {
  m_timer.stop();
  m_state = State::Acted;
  // Last: acting may end the program and delete this window.
  act();
}

void CountdownWindow::closeEvent(QCloseEvent* event) {
  // Cancel and the title bar both end here; a window that has already acted also becomes Closed.
  m_timer.stop();
  m_state = State::Closed;
  event->accept();
}

FormOff::FormOff(PowerControl& power, int shutdownMode, QWidget* parent,
                 std::chrono::milliseconds tick)
    // A tool window: no task bar entry.
    : CountdownWindow(18001, 18002, Qt::Tool, tick, parent),
      m_power(power),
      m_shutdownMode(shutdownMode) {
  setObjectName(QStringLiteral("FormOff"));
}

void FormOff::act() {
  qCInfo(lcPower) << "shutdown countdown ended";
  m_power.ExitWin(m_shutdownMode);
}

FormExitDS::FormExitDS(std::function<void()> endProgram, QWidget* parent,
                       std::chrono::milliseconds tick)
    : CountdownWindow(19001, 19002, Qt::Window, tick, parent), m_endProgram(std::move(endProgram)) {
  setObjectName(QStringLiteral("FormExitDS"));
}

void FormExitDS::act() {
  qCInfo(lcPower) << "exit countdown ended: Belvane closes";
  m_endProgram();
}

}  // namespace belvane
