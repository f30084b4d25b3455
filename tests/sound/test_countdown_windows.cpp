/*
 * Qt Test cases for the two countdown windows, FormOff and FormExitDS, run through one data-driven
 * harness. Countdown builds either window, FormOff over a fake power control and FormExitDS over
 * an exit counter, and actions() sums the two so one check covers both kinds. The default tick of
 * an hour keeps the window's own timer from firing, so most tests advance the count by calling
 * step() themselves; only the timer test uses a 5 ms tick. readBar grabs the progress frame and
 * scans its middle row, and the checks expect a 358-pixel inner width split into 30 steps.
 */
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <memory>

#include "core/text_table.h"
#include "fakes/fake_power_control.h"
#include "sound/countdown_windows.h"
#include "widgets/window_order.h"

using namespace belvane;
using namespace std::chrono_literals;

namespace {

// Picks the window Countdown builds; it is registered as a metatype further down so it can be a
// test data column.
enum class Kind { Off, Exit };

// Long enough that only the test's own step() calls count.
constexpr auto kManualTick = 1h;

/// Either countdown window, with what it did recorded.
struct Countdown {
  // Records each shutdown mode FormOff passes on; only the Off kind touches it.
  FakePowerControl power;
  // Raised by FormExitDS's exit callback; stays zero for FormOff.
  int exits = 0;
  // Declared after power and exits, so it is destroyed first, while the power control and counter
  // it refers to still exist.
  std::unique_ptr<CountdownWindow> window;

  // shutdownMode only reaches FormOff; FormExitDS is built without it.
  Countdown(Kind kind, int shutdownMode = ShutdownMode,
            std::chrono::milliseconds tick = kManualTick) {
    if (kind == Kind::Off) {
      window = std::make_unique<FormOff>(power, shutdownMode, nullptr, tick);
    } else {
      // The callback captures this, so the Countdown must stay at the same address for as long as
      // the window lives.
      window = std::make_unique<FormExitDS>([this] { ++exits; }, nullptr, tick);
    }
  }
  // One count for either kind: acting once reads as actions() == 1 whether the power control was
  // called or the exit callback ran.
  int actions() const { return power.calls.size() + exits; }
  // Null if no button has that name.
  QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(name); }
  // Each step() is one simulated second of the thirty.
  void steps(int n) {
    for (int i = 0; i < n; ++i) window->step();
  }
};

/// The bar's inner row: how many pixels from the left are dark blue, and
/// whether all after them are white.
struct BarPixels {
  // Pixels between the frame's borders, from contentsRect.
  int innerWidth = 0;
  // Run of bar-coloured pixels starting at the inner left edge; it stops at the first other
  // colour.
  int blueFromLeft = 0;
  // False if any pixel after that run is not white, so a gap or a stray blue pixel fails the
  // check.
  bool restWhite = true;
};

// With no Picture1 frame it returns the defaults, whose innerWidth of 0 makes any width check
// fail. Otherwise it scans the row through the vertical centre of the inner rect: after one step
// of 358 / 30 = 11.93 pixels, it expects 12 blue pixels and then white.
BarPixels readBar(QWidget* window) {
  auto* bar = window->findChild<QFrame*>(QStringLiteral("Picture1"));
  if (!bar) return {};
  const QImage image = bar->grab().toImage();
  const QRect inner = bar->contentsRect();
  BarPixels pixels;
  pixels.innerWidth = inner.width();
  const int y = inner.center().y();
  int x = inner.left();
  for (; x <= inner.right() && image.pixelColor(x, y) == CountdownWindow::kBarColor; ++x) {
    ++pixels.blueFromLeft;
  }
  for (; x <= inner.right(); ++x) {
    if (image.pixelColor(x, y) != QColor(Qt::white)) pixels.restWhite = false;
  }
  return pixels;
}

// Shared rows for tests that only vary the window kind.
void addBothKinds() {
  QTest::newRow("FormOff") << Kind::Off;
  QTest::newRow("FormExitDS") << Kind::Exit;
}

}  // namespace

Q_DECLARE_METATYPE(Kind)

class TestCountdownWindows : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void windowHasItsTextsAndStaysOnTop_data();
  void windowHasItsTextsAndStaysOnTop();
  void setProBarClampsAndFillsFromTheLeft_data();
  void setProBarClampsAndFillsFromTheLeft();
  void countdownActsOnceAtTheThirtiethTick_data();
  void countdownActsOnceAtTheThirtiethTick();
  void cmdOffActsAtOnce_data();
  void cmdOffActsAtOnce();
  void cancellingEndsTheCountdown_data();
  void cancellingEndsTheCountdown();
  void timerDrivesTheCountdownToItsEnd_data();
  void timerDrivesTheCountdownToItsEnd();
  void showingAnOpenWindowKeepsItsCount();
  void shutdownModeIsPowerOffOnThisPlatform();
  void setTopmostTogglesInPlace();
};

// FormOff is a tool window and FormExitDS a normal one; both use the same button texts.
void TestCountdownWindows::windowHasItsTextsAndStaysOnTop_data() {
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<QString>("objectName");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("message");
  QTest::addColumn<Qt::WindowType>("type");
  QTest::newRow("FormOff") << Kind::Off << "FormOff"
                           << "Shut down"
                           << "The computer will be shut down after 30 seconds." << Qt::Tool;
  QTest::newRow("FormExitDS") << Kind::Exit << "FormExitDS"
                              << "Exit Belvane"
                              << "It's holidays today.Belvane will be closed after 30 seconds."
                              << Qt::Window;
}

void TestCountdownWindows::windowHasItsTextsAndStaysOnTop() {
  QFETCH(Kind, kind);
  QFETCH(QString, objectName);
  QFETCH(QString, caption);
  QFETCH(QString, message);
  QFETCH(Qt::WindowType, type);
  Countdown countdown(kind);
  CountdownWindow* window = countdown.window.get();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));

  QCOMPARE(window->objectName(), objectName);
  QCOMPARE(window->windowTitle(), caption);
  const auto* label = window->findChild<QLabel*>(QStringLiteral("Label1"));
  QVERIFY(label);
  QCOMPARE(label->text(), message);
  QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::red));
  QVERIFY(countdown.button("CmdOff"));
  QCOMPARE(countdown.button("CmdOff")->text(), QStringLiteral("Shut down now"));
  QVERIFY(countdown.button("CmdNotOff"));
  QCOMPARE(countdown.button("CmdNotOff")->text(), QStringLiteral("Don't shut down"));
  // CmdOff must sit to the left of CmdNotOff.
  QVERIFY(countdown.button("CmdOff")->x() < countdown.button("CmdNotOff")->x());

  const Qt::WindowFlags flags = window->windowFlags();
  QCOMPARE(window->windowType(), type);
  QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
  // The hint must reach the native window as well, not only the widget's flags.
  QVERIFY(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

  // White until the first tick.
  const BarPixels bar = readBar(window);
  // Shown but not yet stepped, so no blue. The step width is 358 / 30 as a float, about 11.93.
  QCOMPARE(bar.innerWidth, 358);
  QCOMPARE(bar.blueFromLeft, 0);
  QVERIFY(bar.restWhite);
  QCOMPARE(window->stepWidth(), 358.0f / 30);
}

// drawn is what lastDrawn() keeps after SetProBar clamps to 0..30, so -3 draws 0 and 35 draws 30.
// blue is that value times 358 / 30, rounded: 15 gives 179.
void TestCountdownWindows::setProBarClampsAndFillsFromTheLeft_data() {
  QTest::addColumn<float>("value");
  QTest::addColumn<float>("drawn");
  QTest::addColumn<int>("blue");
  QTest::newRow("-3: all white") << -3.0f << 0.0f << 0;
  QTest::newRow("0: all white") << 0.0f << 0.0f << 0;
  QTest::newRow("1: one step") << 1.0f << 1.0f << 12;  // 358 / 30 = 11.93
  QTest::newRow("15: half") << 15.0f << 15.0f << 179;
  QTest::newRow("30: all blue") << 30.0f << 30.0f << 358;
  QTest::newRow("35: all blue") << 35.0f << 30.0f << 358;
}

void TestCountdownWindows::setProBarClampsAndFillsFromTheLeft() {
  QFETCH(float, value);
  QFETCH(float, drawn);
  QFETCH(int, blue);
  Countdown countdown(Kind::Off);
  // From a full bar, so that a smaller value must take blue away.
  countdown.window->SetProBar(30);
  countdown.window->SetProBar(value);
  // The clamped value is stored, not the one passed in.
  QCOMPARE(countdown.window->lastDrawn(), drawn);
  const BarPixels bar = readBar(countdown.window.get());
  QCOMPARE(bar.blueFromLeft, blue);
  QVERIFY(bar.restWhite);
}

// FormOff must hand the power control the exact mode it was built with; the FormExitDS row's 0 is
// not used by that window.
void TestCountdownWindows::countdownActsOnceAtTheThirtiethTick_data() {
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<int>("shutdownMode");
  QTest::newRow("FormOff, power off") << Kind::Off << kPowerOffFlag;
  QTest::newRow("FormOff, shut down") << Kind::Off << kShutdownFlag;
  QTest::newRow("FormExitDS") << Kind::Exit << 0;
}

void TestCountdownWindows::countdownActsOnceAtTheThirtiethTick() {
  QFETCH(Kind, kind);
  QFETCH(int, shutdownMode);
  Countdown countdown(kind, shutdownMode);
  CountdownWindow* window = countdown.window.get();
  window->show();

  // After 29 steps the bar shows 29 × 358 / 30 = 345.97, so 346 pixels, and nothing has acted yet.
  countdown.steps(29);
  QCOMPARE(countdown.actions(), 0);
  QVERIFY(window->isCounting());
  QCOMPARE(window->elapsed(), 29.0f);
  QCOMPARE(readBar(window).blueFromLeft, qRound(29 * 358 / 30.0));

  // The thirtieth step fills all 358 pixels, acts exactly once and stops counting.
  countdown.steps(1);
  QCOMPARE(countdown.actions(), 1);
  if (kind == Kind::Off) QCOMPARE(countdown.power.calls, QList<int>{shutdownMode});
  QVERIFY(!window->isCounting());
  QCOMPARE(readBar(window).blueFromLeft, 358);

  // No second attempt, and the window stays as last drawn until closed.
  countdown.steps(5);
  QCOMPARE(countdown.actions(), 1);
  // Extra steps after the end leave the count at 30.
  QCOMPARE(window->elapsed(), 30.0f);
  QVERIFY(window->isVisible());
}

// Clicking at the start and partway through must both act at once.
void TestCountdownWindows::cmdOffActsAtOnce_data() {
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<int>("ticksBefore");
  QTest::newRow("FormOff, at once") << Kind::Off << 0;
  QTest::newRow("FormOff, after 12 s") << Kind::Off << 12;
  QTest::newRow("FormExitDS, at once") << Kind::Exit << 0;
  QTest::newRow("FormExitDS, after 12 s") << Kind::Exit << 12;
}

void TestCountdownWindows::cmdOffActsAtOnce() {
  QFETCH(Kind, kind);
  QFETCH(int, ticksBefore);
  Countdown countdown(kind);
  CountdownWindow* window = countdown.window.get();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  countdown.steps(ticksBefore);

  // FormOff acts with the default ShutdownMode, since the harness built it without a mode.
  QTest::mouseClick(countdown.button("CmdOff"), Qt::LeftButton);
  QCOMPARE(countdown.actions(), 1);
  if (kind == Kind::Off) QCOMPARE(countdown.power.calls, QList<int>{ShutdownMode});
  QVERIFY(!window->isCounting());

  // The count has stopped: the end of the thirty seconds does nothing more.
  countdown.steps(30);
  QCOMPARE(countdown.actions(), 1);
  // The count freezes where the click found it.
  QCOMPARE(window->elapsed(), float(ticksBefore));
  QVERIFY(window->isVisible());
}

void TestCountdownWindows::cancellingEndsTheCountdown_data() {
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<bool>("byTitleBar");
  QTest::newRow("FormOff, CmdNotOff") << Kind::Off << false;
  QTest::newRow("FormOff, title bar") << Kind::Off << true;
  QTest::newRow("FormExitDS, CmdNotOff") << Kind::Exit << false;
  QTest::newRow("FormExitDS, title bar") << Kind::Exit << true;
}

// Both ways of cancelling, after 10 steps, must hide the window, stop the count and never act,
// even when 30 more steps follow.
void TestCountdownWindows::cancellingEndsTheCountdown() {
  QFETCH(Kind, kind);
  QFETCH(bool, byTitleBar);
  Countdown countdown(kind);
  CountdownWindow* window = countdown.window.get();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  countdown.steps(10);

  if (byTitleBar) {
    // Closing through the QWindow goes the way the title-bar close button does, not through
    // QWidget::close.
    window->windowHandle()->close();
  } else {
    QTest::mouseClick(countdown.button("CmdNotOff"), Qt::LeftButton);
  }
  QVERIFY(!window->isVisible());
  QVERIFY(!window->isCounting());
  countdown.steps(30);
  QCOMPARE(countdown.actions(), 0);
}

void TestCountdownWindows::timerDrivesTheCountdownToItsEnd_data() {
  QTest::addColumn<Kind>("kind");
  addBothKinds();
}

// With a real 5 ms tick, thirty ticks take about 150 ms; QTRY polls for up to 10 s. The 50 ms wait
// afterwards gives the timer room for about ten more ticks, to show it made no second attempt.
void TestCountdownWindows::timerDrivesTheCountdownToItsEnd() {
  QFETCH(Kind, kind);
  Countdown countdown(kind, ShutdownMode, 5ms);
  countdown.window->show();
  QTRY_COMPARE_WITH_TIMEOUT(countdown.actions(), 1, 10000);
  QCOMPARE(countdown.window->elapsed(), 30.0f);
  QTest::qWait(50);
  QCOMPARE(countdown.actions(), 1);
}

// SingleWindow::show() hands back the open window, so a second show keeps its count. Closing
// deletes the window later, because it has WA_DeleteOnClose, but window() drops it at once, so the
// next show() builds a fresh one.
void TestCountdownWindows::showingAnOpenWindowKeepsItsCount() {
  FakePowerControl power;
  SingleWindow<FormOff> formOff(
      [&] { return new FormOff(power, ShutdownMode, nullptr, kManualTick); });

  FormOff* first = formOff.show();
  QVERIFY(QTest::qWaitForWindowExposed(first));
  QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
  for (int i = 0; i < 5; ++i) first->step();
  QCOMPARE(formOff.show(), first);
  QCOMPARE(first->elapsed(), 5.0f);

  QSignalSpy destroyed(first, &QObject::destroyed);
  QTest::mouseClick(first->findChild<QPushButton*>(QStringLiteral("CmdNotOff")), Qt::LeftButton);
  // Cleared before the deferred delete has run.
  QCOMPARE(formOff.window(), nullptr);

  // A fresh countdown, even before the closed window is gone.
  FormOff* second = formOff.show();
  QVERIFY(second != first);
  QCOMPARE(second->elapsed(), 0.0f);
  second->step();
  QCOMPARE(readBar(second).blueFromLeft, qRound(358 / 30.0));
  // Runs the first window's deferred delete. Its destruction must not clear the pointer that now
  // holds the second window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCOMPARE(destroyed.count(), 1);
  QCOMPARE(formOff.window(), second);
  second->close();
  // Cancelling and closing never reach the power control.
  QVERIFY(power.calls.isEmpty());
}

// Pins the mode values: the default equals shutdownModeFor(true).
void TestCountdownWindows::shutdownModeIsPowerOffOnThisPlatform() {
  QCOMPARE(ShutdownMode, 8);
  QCOMPARE(shutdownModeFor(true), 8);
  QCOMPARE(shutdownModeFor(false), 1);
}

// SetTopmost must switch the stays-on-top flag on both the widget and its native window while the
// window stays shown, keeps the same QWindow and keeps its geometry. A plain
// QWidget::setWindowFlags hides a shown widget.
void TestCountdownWindows::setTopmostTogglesInPlace() {
  QWidget window;
  window.resize(200, 100);
  SetTopmost(&window, true);
  QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QVERIFY(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  const QRect geometry = window.geometry();
  const QWindow* handle = window.windowHandle();

  // Off and then back on, checking after each change.
  for (const bool on : {false, true}) {
    SetTopmost(&window, on);
    QCOMPARE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
    QCOMPARE(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), on);
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowHandle(), handle);
    QCOMPARE(window.geometry(), geometry);
  }
}

// A full QApplication, because the tests show widgets.
QTEST_MAIN(TestCountdownWindows)
#include "test_countdown_windows.moc"
