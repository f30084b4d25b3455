#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/duration_probe.h"
#include "platform/gst_duration_probe.h"
#include "platform/gst_init.h"
#include "support/test_media.h"
#include "support/wav_clip.h"

using namespace belvane;
using namespace belvane::test;

class TestGstDurationProbe : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(ensureGstInitialised());
    QVERIFY(m_dir.isValid());
    QVERIFY(writeSineWav(media("ten.wav"), 440, 10600));
    QVERIFY(writeSineWav(media("twenty.wav"), 660, 20700));
    QVERIFY(writeSineWav(media("short.wav"), 880, 1500));
    QVERIFY(writeSineWav(media("bell #1 été 100%.wav"), 880, 2000));
    QString error;
    QVERIFY2(convertWav(media("short.wav"), media("short.mp3"), &error), qPrintable(error));
    QVERIFY(writeBytes(media("corrupt.wav"), QByteArray("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24) +
                                                 QByteArray(4000, '\x5a')));
    QVERIFY(writeBytes(media("notes.txt"), "not a sound at all\n"));
    QVERIFY(QDir(m_dir.path()).mkdir("folder.wav"));
  }

  void measuresEachFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("seconds");
    QTest::newRow("wav") << "ten.wav" << 10.6;
    QTest::newRow("mp3") << "short.mp3" << 1.5;
    QTest::newRow("name to escape") << "bell #1 été 100%.wav" << 2.0;
    QTest::newRow("corrupt") << "corrupt.wav" << 0.0;
    QTest::newRow("text") << "notes.txt" << 0.0;
    QTest::newRow("missing") << "missing.wav" << 0.0;
    QTest::newRow("folder") << "folder.wav" << 0.0;
  }
  void measuresEachFile() {
    QFETCH(QString, name);
    QFETCH(double, seconds);
    GstDurationProbe probe;
    QSignalSpy measured(&probe, &DurationProbe::measured);
    const quint64 ticket = probe.measure(media(name));
    QVERIFY2(measured.isEmpty(), "never reported from inside measure()");
    QVERIFY(measured.wait(10000));
    QCOMPARE(measured.size(), 1);
    QCOMPARE(measured.first().at(0).toULongLong(), ticket);
    // MP3 encoders pad the start; a tenth of a second covers it.
    QVERIFY2(qAbs(measured.first().at(1).toDouble() - seconds) < 0.1,
             qPrintable(QString::number(measured.first().at(1).toDouble())));
  }

  // The loop keeps turning while the files are opened; the total drops the
  // fraction and a damaged file adds 0.
  void totalsRealFilesWithoutStallingTheLoop() {
    GstDurationProbe probe;
    DurationTotal total(probe);
    QSignalSpy finished(&total, &DurationTotal::finished);
    int ticks = 0;
    QTimer tick;
    tick.setInterval(0);  // fires on every turn of the loop
    connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
    tick.start();
    total.start({media("ten.wav"), media("corrupt.wav"), QString(), media("twenty.wav")});
    QVERIFY(finished.wait(20000));
    QCOMPARE(wholeSeconds(finished.first().at(0).toDouble()), QString("31"));
    // A probe that opened files inside the loop would turn it about once per
    // file; the discoverer's threads leave it many turns per file.
    QVERIFY2(ticks >= 12, qPrintable(QString::number(ticks)));
  }

  void cancelDropsOnlyThatFile() {
    GstDurationProbe probe;
    QSignalSpy measured(&probe, &DurationProbe::measured);
    const quint64 first = probe.measure(media("ten.wav"));
    const quint64 queued = probe.measure(media("twenty.wav"));
    const quint64 last = probe.measure(media("short.wav"));
    probe.cancel(first);
    probe.cancel(queued);
    QVERIFY(measured.wait(10000));
    QTest::qWait(200);
    QCOMPARE(measured.size(), 1);
    QCOMPARE(measured.first().at(0).toULongLong(), last);
    QVERIFY(qAbs(measured.first().at(1).toDouble() - 1.5) < 0.05);
    // A ticket whose answer is already on its way is still dropped.
    const quint64 missing = probe.measure(media("missing.wav"));
    probe.cancel(missing);
    QTest::qWait(50);
    QCOMPARE(measured.size(), 1);
  }

  // A probe that goes away in the middle of a file must not be called back
  // (a crash here, or under AddressSanitizer); the next probe works as usual.
  void destroyedWhileBusy() {
    auto busy = std::make_unique<GstDurationProbe>();
    busy->measure(media("twenty.wav"));
    busy->measure(media("ten.wav"));
    busy.reset();
    GstDurationProbe probe;
    QSignalSpy measured(&probe, &DurationProbe::measured);
    probe.measure(media("short.wav"));
    QVERIFY(measured.wait(10000));
    QVERIFY(qAbs(measured.first().at(1).toDouble() - 1.5) < 0.05);
    QTest::qWait(300);  // the abandoned discoverer finishes meanwhile
  }

 private:
  QString media(const QString& name) const { return m_dir.filePath(name); }
  QTemporaryDir m_dir;
};

QTEST_MAIN(TestGstDurationProbe)
#include "test_gst_duration_probe.moc"
