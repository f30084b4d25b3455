/*
 * Checks the FormTest preview window and PreviewPlayer against a real GStreamer pipeline that
 * plays into a fakesink. initTestCase writes a three-second sine WAV into a temporary folder, and
 * all tests share that folder. Each test then builds its own window or player on a file there.
 * Positions and durations are in milliseconds and change on the pipeline's own clock, so most
 * checks poll with QTRY_* or wait for a signal rather than reading once.
 */
#include <sys/stat.h>

#include <QAccessible>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "editing/form_test.h"
#include "editing/preview_player.h"
#include "platform/gst_init.h"
#include "support/test_media.h"
#include "support/wav_clip.h"

using namespace belvane;
using namespace belvane::test;

namespace {
// Plays in real time without a sound server.
const QString kSink = QStringLiteral("fakesink sync=true");
}  // namespace

class TestFormTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Runs once before any test. If GStreamer cannot start or the temporary folder is unusable, the
  // whole case stops here.
  void initTestCase() {
    QVERIFY(ensureGstInitialised());
    QVERIFY(m_dir.isValid());
    QVERIFY(writeSineWav(m_dir.filePath("tone.wav"), 440, 3000));
  }

  // Play, pause, seek, stop and play to the end through the window's own
  // controls, checking the real pipeline's position each time.
  void transportWorksThePlayer() {
    // Building the window starts playback at once, as the Playing check right after shows, so no
    // Play click is needed.
    FormTest window(m_dir.filePath("tone.wav"), nullptr, kSink);
    window.show();
    QCOMPARE(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
    PreviewPlayer& player = window.player();
    QCOMPARE(player.state(), PreviewPlayer::State::Playing);
    // Reaching 300 ms shows the pipeline really advances, not just that its state says Playing.
    // Duration and slider range are only known once the stream is read, hence the polling.
    QTRY_VERIFY(player.position() >= 300);
    QTRY_COMPARE(player.duration(), 3000);
    QTRY_COMPARE(window.slider()->maximum(), 3000);
    QTRY_VERIFY(window.slider()->value() > 0);

    window.findChild<QPushButton*>("CmdPause")->click();
    QCOMPARE(player.state(), PreviewPlayer::State::Paused);
    // The first 100 ms lets the pause settle before sampling. The 50 ms tolerance then allows for
    // jitter in the reported position.
    QTest::qWait(100);
    const qint64 held = player.position();
    QTest::qWait(300);
    QVERIFY2(qAbs(player.position() - held) < 50, "a paused preview must not move on");
    // Home sets the slider to its minimum, so the player must follow any slider value change, not
    // only drags, to land under 100 ms.
    QTest::keyClick(window.slider(), Qt::Key_Home);  // the slider moved without the mouse
    QTRY_VERIFY(player.position() < 100);

    player.seek(2000);
    QTRY_VERIFY(player.position() >= 1900);
    // Stop must reset the position to 0 and disable Pause at once, with no waiting.
    window.findChild<QPushButton*>("CmdStop")->click();
    QCOMPARE(player.state(), PreviewPlayer::State::Stopped);
    QCOMPARE(player.position(), 0);
    QVERIFY(!window.findChild<QPushButton*>("CmdPause")->isEnabled());

    // The spy is attached before Play so an ended signal from this run cannot be missed.
    QSignalSpy ended(&player, &PreviewPlayer::ended);
    window.findChild<QPushButton*>("CmdPlay")->click();
    QTRY_VERIFY(player.position() >= 100);
    QVERIFY(player.position() < 2000);  // from the top again
    // Seeking to 2700 leaves about 300 ms of a 3000 ms tone, well inside the 5 s wait. Reaching
    // the end must also return the state to Stopped.
    player.seek(2700);
    QVERIFY(ended.wait(5000));
    QCOMPARE(player.state(), PreviewPlayer::State::Stopped);
  }

  void closingEndsThePlaying() {
    FormTest window(m_dir.filePath("tone.wav"), nullptr, kSink);
    window.show();
    QTRY_VERIFY(window.player().position() >= 100);
    // The state is read straight after close with no event loop turn, so closing must stop the
    // pipeline synchronously.
    window.close();
    QCOMPARE(window.player().state(), PreviewPlayer::State::Stopped);
  }

  // AIFF goes through its own way of reading; it must still play to the end.
  void aiffPlaysToItsEnd() {
    const QString aiff = m_dir.filePath("tone.aif");
    QString error;
    // A one-second WAV is converted to AIFF. If conversion fails, its error text becomes the
    // failure message.
    QVERIFY2(writeSineWav(m_dir.filePath("short.wav"), 440, 1000), "short.wav");
    QVERIFY2(convertWav(m_dir.filePath("short.wav"), aiff, &error), qPrintable(error));
    PreviewPlayer player(kSink);
    QSignalSpy ended(&player, &PreviewPlayer::ended);
    QSignalSpy failed(&player, &PreviewPlayer::failed);
    player.open(aiff);
    QCOMPARE(player.state(), PreviewPlayer::State::Playing);
    QTRY_VERIFY(player.position() >= 100);
    QTRY_COMPARE(player.duration(), 1000);
    QVERIFY(ended.wait(5000));
    // Ended alone is not enough: failed must stay empty, and if it fired, its first argument is
    // shown.
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
  }

  // Anything but a regular file is refused at once, before GStreamer opens
  // it: a pipe would block the window for good.
  void unplayableFileFails_data() {
    QTest::addColumn<QString>("kind");  // how bad.wav is made
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    // Refused rows must fail inside open() with a fixed message. The text file is a regular file,
    // so it passes that check and fails later from the pipeline.
    QTest::newRow("missing") << "none" << QByteArray() << true;
    QTest::newRow("not sound") << "file" << QByteArray("plain text, not a sound\n") << false;
    QTest::newRow("folder") << "folder" << QByteArray() << true;
    QTest::newRow("pipe") << "pipe" << QByteArray() << true;
  }
  void unplayableFileFails() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    const QString path = m_dir.filePath("bad.wav");
    // All rows use one name, so whatever an earlier row left there (file, pipe or folder) is
    // cleared first.
    QFile::remove(path);
    QDir(path).removeRecursively();
    if (kind == "file") {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    } else if (kind == "folder") {
      QVERIFY(QDir().mkpath(path));
    } else if (kind == "pipe") {
      // mkfifo returns 0 on success. 0600 gives the owner read and write.
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    PreviewPlayer player(kSink);
    QSignalSpy failed(&player, &PreviewPlayer::failed);
    player.open(path);
    // The size is checked with no event loop turn in between, which proves the refusal is
    // synchronous.
    if (refused) {
      QCOMPARE(failed.size(), 1);
      QCOMPARE(failed.first().first().toString(), QString("\"%1\" cannot be opened").arg(path));
    }
    // Every row ends with exactly one failure. For the text file it arrives only after the
    // pipeline tries to read it.
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(player.state(), PreviewPlayer::State::Stopped);
  }

 private:
  // Created once for the test object and removed with it, so the tone files are shared by all
  // tests.
  QTemporaryDir m_dir;
};

QTEST_MAIN(TestFormTest)
#include "test_form_test.moc"
