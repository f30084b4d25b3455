/*
 * Exercises GstPlayer from start to finish against a sound server run by PulseRig. Each test
 * builds its media in a temporary folder, then drives the player through prepare(), setFileName()
 * and the output-device hooks. Spies check its endOfFile, playbackError, noAudioOutput,
 * audioOutputBack and playingOnDefaultOutput signals. Checks on what was heard wrap playback in
 * startHearing() and stopHearing(), which record into a numbered WAV and read it back as a
 * WavClip; its loud span and dominant frequency are compared with the file played. initTestCase
 * plays one file before GstLeakCheck exists, and init and cleanup then require each test to leave
 * no GStreamer objects alive.
 */
#include <gst/gst.h>
#include <sys/stat.h>

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/output_devices.h"
#include "platform/gst_init.h"
#include "platform/gst_output_devices.h"
#include "platform/gst_player.h"
#include "support/gst_leak_check.h"
#include "support/process_resources.h"
#include "support/pulse_rig.h"
#include "support/test_media.h"
#include "support/wav_clip.h"

using namespace belvane;
using namespace belvane::test;

namespace {

// Longest wait in ms for an end of file or an error; reaching it means the player stalled, not
// that a file was long.
constexpr int kEndTimeoutMs = 10000;
// Contents that stand for a special file rather than bytes to write.
const QByteArray kMakePipe = QByteArrayLiteral("<make a pipe>");
// A special content value, matched by value in reportsFilesItCannotPlay, where it makes a symbolic
// link to the endless device instead of writing bytes; real row contents never equal either of
// these two values.
const QByteArray kLinkZero = QByteArrayLiteral("<link to /dev/zero>");
// What is still in the sound server's buffers when the file ends.
constexpr int kTailMs = 300;
// Above the null sink's digital silence, below the quietest sound played.
constexpr double kHeardRms = 0.002;
// Length and pitch of tone.wav, the source every converted format is made from, so those rows
// expect exactly this duration and frequency.
constexpr int kToneMs = 400;
constexpr double kToneHz = 660;

// Leaves autoaudiosink without any output to pick, as on a machine without
// sound, while it lives.
class AudioSinksHidden {
 public:
  // Demotes each ranked element factory whose class names both Sink and Audio to GST_RANK_NONE, so
  // autoaudiosink has nothing to choose; each one is kept with its old rank for the destructor.
  AudioSinksHidden() {
    GList* features = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
    for (GList* item = features; item; item = item->next) {
      auto* factory = GST_ELEMENT_FACTORY(item->data);
      const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
      const guint rank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory));
      // klass can be null for a factory without metadata; skipping factories already at
      // GST_RANK_NONE means only ranks this object changed are saved and later restored.
      if (klass && strstr(klass, "Sink") && strstr(klass, "Audio") && rank != GST_RANK_NONE) {
        // The extra reference keeps the factory alive for the destructor after the list below is
        // freed.
        m_saved.append({GST_PLUGIN_FEATURE(gst_object_ref(factory)), rank});
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
      }
    }
    // Drops the list and the references it held; the ones taken above survive.
    gst_plugin_feature_list_free(features);
  }
  ~AudioSinksHidden() {
    // Restores every saved rank and releases its reference; because this runs on scope exit, a
    // failing QVERIFY still leaves the process-wide registry as it was.
    for (const auto& [feature, rank] : m_saved) {
      gst_plugin_feature_set_rank(feature, rank);
      gst_object_unref(feature);
    }
  }

 private:
  // Each hidden factory with its rank before hiding; holds one reference per factory.
  QList<std::pair<GstPluginFeature*, guint>> m_saved;
};

// Message for a timed-out wait: the first playbackError's file and text, or a note that none came,
// which tells a failure from silence.
QString firstError(const QSignalSpy& failed) {
  return failed.isEmpty()
             ? QStringLiteral("no playbackError")
             : failed.first().at(0).toString() + ": " + failed.first().at(1).toString();
}

}  // namespace

// QTest runs these slots in declaration order; several tests reuse files written by initTestCase
// or by earlier rows, and all share one rig and one recording counter.
class TestGstPlayer : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(ensureGstInitialised());
    QVERIFY(m_dir.isValid());
    // One rig for the whole run, released in cleanupTestCase, so every test records from the same
    // server.
    m_rig = std::make_unique<PulseRig>();
    BELVANE_START_PULSE_RIG_OR_SKIP(*m_rig);
    QVERIFY(writeSineWav(media("tone.wav"), kToneHz, kToneMs));
    QVERIFY(writeSineWav(media("short.wav"), 1000, 150));
    QVERIFY(writeSineWav(media("a440.wav"), 440, 300));
    QVERIFY(writeSineWav(media("a880.wav"), 880, 300));
    // Three seconds, long enough that stopping or switching partway shows as sound well under its
    // full length in the 2000 ms limits below.
    QVERIFY(writeSineWav(media("long440.wav"), 440, 3000));
    // GStreamer makes its system clock, its thread pool and its device
    // providers once, on first use.
    GstOutputDevices().list();
    {
      // A warm-up play to its end; whatever the player makes only once is created here, before
      // leaks are counted.
      GstPlayer player;
      QSignalSpy ended(&player, &Player::endOfFile);
      player.prepare(media("short.wav"));
      player.setFileName(media("short.wav"));
      QVERIFY(ended.wait(kEndTimeoutMs));
    }
    // Created after the warm-up, so its count starts with the one-time objects already in place.
    m_leaks = std::make_unique<GstLeakCheck>();
  }
  void cleanupTestCase() { m_rig.reset(); }

  // Whatever a player made is gone once it is.
  void init() { m_leaks->reset(); }
  // Runs after each test function and data row; anything alive() still sees since init's reset
  // fails the row that left it.
  void cleanup() {
    const QStringList alive = m_leaks->alive();
    QVERIFY2(alive.isEmpty(), qPrintable(QStringLiteral("GStreamer objects outlive the test:\n") +
                                         alive.join(QLatin1Char('\n'))));
  }

  // Each row converts or writes one file, plays it and checks how long and at what pitch it
  // sounded.
  void playsEachFormatAudibly_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("relative");
    // MIDI rows use 0, which skips the frequency check because synthesised notes are not a single
    // sine.
    QTest::addColumn<double>("toneHz");  // 0: not a pure tone
    QTest::addColumn<int>("soundMs");
    // Slack above soundMs: 150 for plain PCM formats, 250 for mp3 and wma, 1500 for MIDI
    // rendering.
    QTest::addColumn<int>("allowedExtraMs");
    QTest::addColumn<bool>("prepared");  // decoded ahead, as the scheduler does
    QTest::newRow("wav") << "bell.wav" << false << kToneHz << kToneMs << 150 << false;
    // Played by bare name with the working folder set to m_dir, so the player must resolve the
    // name against the current folder.
    QTest::newRow("wav by a relative name")
        << "relative.wav" << true << kToneHz << kToneMs << 150 << false;
    QTest::newRow("au") << "bell.au" << false << kToneHz << kToneMs << 150 << false;
    QTest::newRow("snd") << "bell.snd" << false << kToneHz << kToneMs << 150 << false;
    QTest::newRow("aif") << "bell.aif" << false << kToneHz << kToneMs << 150 << false;
    QTest::newRow("aiff") << "bell.aiff" << false << kToneHz << kToneMs << 150 << false;
    QTest::newRow("mp3") << "bell.mp3" << false << kToneHz << kToneMs << 250 << false;
    QTest::newRow("wma") << "bell.wma" << false << kToneHz << kToneMs << 250 << false;
    // soundMs 500 matches the two 250 ms entries passed to midiFile below.
    QTest::newRow("mid") << "tune.mid" << false << 0.0 << 500 << 1500 << false;
    QTest::newRow("midi") << "tune.midi" << false << 0.0 << 500 << 1500 << false;
    QTest::newRow("rmi") << "tune.rmi" << false << 0.0 << 500 << 1500 << false;
    // Rows with prepared true call prepare() first and wait before setFileName(), taking the
    // scheduler's path.
    QTest::newRow("wav, decoded ahead")
        << "ahead.wav" << false << kToneHz << kToneMs << 150 << true;
    QTest::newRow("aiff, decoded ahead")
        << "ahead.aiff" << false << kToneHz << kToneMs << 150 << true;
    QTest::newRow("mp3, decoded ahead")
        << "ahead.mp3" << false << kToneHz << kToneMs << 250 << true;
    QTest::newRow("wma, decoded ahead")
        << "ahead.wma" << false << kToneHz << kToneMs << 250 << true;
    QTest::newRow("mid, decoded ahead") << "ahead-tune.mid" << false << 0.0 << 500 << 1500 << true;
    QTest::newRow("rmi, decoded ahead") << "ahead-tune.rmi" << false << 0.0 << 500 << 1500 << true;
  }
  void playsEachFormatAudibly() {
    QFETCH(QString, fileName);
    QFETCH(bool, relative);
    QFETCH(double, toneHz);
    QFETCH(int, soundMs);
    QFETCH(int, allowedExtraMs);
    QFETCH(bool, prepared);
    const QString path = media(fileName);
    QString error;
    // One tune serves both the plain MIDI rows and the RMI rows, which wrap it with rmidFile.
    const QByteArray tune = midiFile({69, 76}, 250);
    // .rmi is tested first; ".mid" then matches both tune.mid and tune.midi, since "tune.midi"
    // contains ".mid".
    if (fileName.endsWith(".rmi")) {
      QVERIFY(writeBytes(path, rmidFile(tune)));
    } else if (fileName.contains(".mid")) {
      QVERIFY(writeBytes(path, tune));
    } else {
      // Every other format is transcoded from tone.wav, so it carries kToneHz for kToneMs.
      QVERIFY2(convertWav(media("tone.wav"), path, &error), qPrintable(error));
    }

    GstPlayer player;
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    QSignalSpy silent(&player, &Player::noAudioOutput);
    if (prepared) {
      player.prepare(path);
      QTest::qWait(500);  // the item's start second is still to come
    }
    QVERIFY2(startHearing(&error), qPrintable(error));
    const QString previousFolder = QDir::currentPath();
    // Restores the working folder even when a QVERIFY returns early, so later tests resolve paths
    // as before.
    const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });
    if (relative) QVERIFY(QDir::setCurrent(m_dir.path()));
    player.setFileName(relative ? fileName : path);
    // On a timeout the message carries the player's own error text.
    QVERIFY2(ended.wait(kEndTimeoutMs), qPrintable(firstError(failed)));
    const std::optional<WavClip> heard = stopHearing(&error);
    QVERIFY2(heard, qPrintable(error));

    QCOMPARE(ended.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(silent.count(), 0);
    // The span from the first to the last moment louder than kHeardRms is taken as how long the
    // file sounded.
    const auto start = heard->firstTimeAboveMs(kHeardRms);
    const auto end = heard->lastTimeAboveMs(kHeardRms);
    QVERIFY2(start && end, "nothing was heard");
    const double heardMs = *end - *start;
    // At least 80% of the sound and at most allowedExtraMs more: the mp3 row accepts 320 to 650 ms
    // for its 400 ms tone.
    QVERIFY2(heardMs >= 0.8 * soundMs && heardMs <= soundMs + allowedExtraMs,
             qPrintable(QString("heard for %1 ms").arg(heardMs)));
    if (toneHz > 0) {
      // Leaves 50 ms off each edge so onset and fade do not skew the estimate; 3% of 660 Hz is
      // about ±20 Hz.
      const double hz = heard->dominantFrequencyHz(*start + 50, *end - 50);
      QVERIFY2(qAbs(hz - toneHz) < 0.03 * toneHz, qPrintable(QString("heard %1 Hz").arg(hz)));
    }
  }

  void playsPlaylistEntriesInTurnAsOneFile_data() {
    QTest::addColumn<bool>("prepared");  // its first entry decoded ahead
    QTest::newRow("started at once") << false;
    QTest::newRow("decoded ahead") << true;
  }
  void playsPlaylistEntriesInTurnAsOneFile() {
    QFETCH(bool, prepared);
    const QString playlist = media("Bells.M3U");
    // Holds an #EXTINF line, a relative entry, a blank line, a missing file and a file URL; only
    // a440 and a880 can sound, and the missing entry must neither fail nor end the playlist.
    const QByteArray content = "#EXTM3U\n#EXTINF:1,low\na440.wav\n\nnot-there.wav\n" +
                               QUrl::fromLocalFile(media("a880.wav")).toEncoded() + "\n";
    QVERIFY(writeBytes(playlist, content));
    GstPlayer player;
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    if (prepared) {
      player.prepare(playlist);
      QTest::qWait(500);
    }
    QString error;
    QVERIFY2(startHearing(&error), qPrintable(error));
    player.setFileName(playlist);
    QVERIFY2(ended.wait(kEndTimeoutMs), qPrintable(firstError(failed)));
    // Time for a second end of file, had each entry reported its own.
    QTest::qWait(500);
    const std::optional<WavClip> heard = stopHearing(&error);
    QVERIFY2(heard, qPrintable(error));

    // One end for the whole playlist, and fileName() still names the playlist, not an entry.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(player.fileName(), playlist);
    const auto start = heard->firstTimeAboveMs(kHeardRms);
    const auto end = heard->lastTimeAboveMs(kHeardRms);
    QVERIFY2(start && end, "nothing was heard");
    // Two 300 ms entries at 80% each: at least 480 ms of sound.
    QVERIFY2(*end - *start >= 2 * 0.8 * 300, qPrintable(QString("heard %1 ms").arg(*end - *start)));
    // Windows 50 ms in from each edge tell the entries apart: 440 Hz first, 880 Hz last.
    const double firstHz = heard->dominantFrequencyHz(*start + 50, *start + 250);
    const double lastHz = heard->dominantFrequencyHz(*end - 250, *end - 50);
    QVERIFY2(qAbs(firstHz - 440) < 15, qPrintable(QString("first entry at %1 Hz").arg(firstHz)));
    QVERIFY2(qAbs(lastHz - 880) < 25, qPrintable(QString("last entry at %1 Hz").arg(lastHz)));
  }

  // Rows with exists false leave no file; the others write content exactly as given, apart from
  // the two special values, which make a pipe or a device link.
  void reportsFilesItCannotPlay_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("prepared");
    // A WAV header naming an unknown encoding with no channels.
    const QByteArray badFormat = QByteArray::fromHex(
                                     "52494646640000005741564566"
                                     "6d74201000000034120000000000000000000000000000"
                                     "6461746140000000") +
                                 QByteArray(64, '\x55');
    QTest::newRow("corrupt WAV") << "corrupt.wav" << badFormat << true << false;
    QTest::newRow("text named .mp3")
        << "text.mp3" << QByteArray("This is not sound.\n").repeated(30) << true << false;
    QTest::newRow("empty file") << "empty.wav" << QByteArray() << true << false;
    QTest::newRow("missing file") << "missing.wav" << QByteArray() << false << false;
    QTest::newRow("playlist without entries")
        << "none.m3u" << QByteArray("#EXTM3U\n# none\n") << true << false;
    QTest::newRow("playlist of unplayable entries")
        << "unplayable.m3u" << QByteArray("missing.wav\nempty.wav\nnested.m3u\n") << true << false;
    QTest::newRow("missing playlist") << "missing.m3u" << QByteArray() << false << false;
    QTest::newRow("corrupt WAV, decoded ahead") << "corrupt.wav" << badFormat << true << true;
    QTest::newRow("text named .mp3, decoded ahead")
        << "text.mp3" << QByteArray("This is not sound.\n").repeated(30) << true << true;
    QTest::newRow("empty file, decoded ahead") << "empty.wav" << QByteArray() << true << true;
    // Opening either would block for good: nobody writes into the pipe, and
    // the device never ends.
    QTest::newRow("pipe") << "pipe.wav" << kMakePipe << true << false;
    // With prepared true, opening the pipe or device ahead must not block the player either.
    QTest::newRow("pipe, decoded ahead") << "pipe.wav" << kMakePipe << true << true;
    QTest::newRow("device") << "zero.wav" << kLinkZero << true << false;
    QTest::newRow("device, decoded ahead") << "zero.wav" << kLinkZero << true << true;
    // Both entries can never be read to an end, so the playlist as a whole must fail.
    QTest::newRow("playlist naming a pipe and a device")
        << "special.m3u" << QByteArray("pipe.wav\nzero.wav\n") << true << true;
  }
  void reportsFilesItCannotPlay() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(bool, prepared);
    const QString path = media(fileName);
    // Clears what an earlier row left under this name; mkfifo and link both fail when the name
    // exists.
    QFile::remove(path);
    if (content == kMakePipe) {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (content == kLinkZero) {
      QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (exists) {
      QVERIFY(writeBytes(path, content));
    }
    // The helper files the playlist rows name are rewritten for every row; pipe.wav and zero.wav
    // are made only once, for the same reason as above.
    QVERIFY(writeBytes(media("empty.wav"), {}));
    QVERIFY(writeBytes(media("nested.m3u"), "a440.wav\n"));
    if (!QFileInfo::exists(media("pipe.wav")))
      QCOMPARE(::mkfifo(QFile::encodeName(media("pipe.wav")).constData(), 0600), 0);
    if (!QFileInfo::exists(media("zero.wav")))
      QVERIFY(QFile::link(QStringLiteral("/dev/zero"), media("zero.wav")));

    GstPlayer player;
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    if (prepared) {
      player.prepare(path);
      QTest::qWait(300);
    }
    player.setFileName(path);
    QCOMPARE(failed.count(), 0);  // never from inside setFileName()
    // The error names the file as given and carries a message; 200 ms more then catches any second
    // report.
    QVERIFY(failed.wait(kEndTimeoutMs));
    QCOMPARE(failed.first().at(0).toString(), path);
    QVERIFY(!failed.first().at(1).toString().isEmpty());
    QTest::qWait(200);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ended.count(), 0);

    // Nothing is stuck: the next file plays to its end.
    player.setFileName(media("short.wav"));
    // The new file ends without adding a second error.
    QVERIFY2(ended.wait(kEndTimeoutMs), qPrintable(firstError(failed)));
    QCOMPARE(failed.count(), 1);
  }

  void givesUpOnAFileThatNeverStarts() {
    // The valve swallows everything, so the output never gets to play.
    GstPlayer player("valve drop=true ! fakesink");
    // 300 ms without the output starting counts as never starting.
    player.setStartTimeout(std::chrono::milliseconds(300));
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    // ignoreMessage also requires each warning to appear, so the player must retry once and only
    // then give up.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("starting it once more"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot play"));
    player.setFileName(media("tone.wav"));
    QVERIFY(failed.wait(kEndTimeoutMs));
    QCOMPARE(failed.first().at(0).toString(), media("tone.wav"));
    QCOMPARE(ended.count(), 0);
  }

  void deliversNoStaleEndOfFile_data() {
    QTest::addColumn<bool>("switchToAnother");
    QTest::newRow("stopped") << false;
    QTest::newRow("replaced") << true;
  }
  void deliversNoStaleEndOfFile() {
    QFETCH(bool, switchToAnother);
    GstPlayer player;
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    player.setFileName(media("short.wav"));
    // A busy event loop: the short file ends while nobody reads the player's
    // messages, so its end is waiting when the file is stopped or replaced.
    QThread::msleep(1200);
    // An empty name stops playback; the other row switches to a 3 s file that cannot end within
    // the 700 ms wait, so any end counted would be the stale one.
    player.setFileName(switchToAnother ? media("long440.wav") : QString());
    QTest::qWait(700);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(player.fileName(), switchToAnother ? media("long440.wav") : QString());
  }

  void stopSilencesPlayback_data() {
    QTest::addColumn<bool>("prepared");
    QTest::newRow("started the usual way") << false;
    QTest::newRow("decoded ahead") << true;
  }
  void stopSilencesPlayback() {
    QFETCH(bool, prepared);
    GstPlayer player;
    QSignalSpy ended(&player, &Player::endOfFile);
    if (prepared) {
      player.prepare(media("long440.wav"));
      QTest::qWait(300);
    }
    QString error;
    QVERIFY2(startHearing(&error), qPrintable(error));
    player.setFileName(media("long440.wav"));
    // 700 ms into the file, then stopped; the limit below leaves room for the tail still buffered.
    QTest::qWait(700);
    player.setFileName(QString());
    QTest::qWait(700);
    const std::optional<WavClip> heard = stopHearing(&error);
    QVERIFY2(heard, qPrintable(error));

    QCOMPARE(ended.count(), 0);
    QCOMPARE(player.fileName(), QString());
    const auto start = heard->firstTimeAboveMs(kHeardRms);
    const auto end = heard->lastTimeAboveMs(kHeardRms);
    QVERIFY2(start && end, qPrintable(QString("nothing was heard before the stop: %1 ms, peak %2")
                                          .arg(heard->durationMs())
                                          .arg(heard->peakRms())));
    // The whole file lasts 3 s.
    qInfo("heard for %.0f ms", *end - *start);
    // Well under the full length, so the stop cut the sound short.
    QVERIFY2(*end - *start < 2000, qPrintable(QString("heard for %1 ms").arg(*end - *start)));
  }

  // An announcement recorded again under the same name after its item was
  // planned: the new take plays, not the one decoded ahead.
  void aFileReplacedAfterBeingDecodedAheadPlaysAsItIsNow() {
    const QString announcement = media("announcement.wav");
    QVERIFY(writeSineWav(announcement, 440, 600));
    GstPlayer player;
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    player.prepare(announcement);
    QTest::qWait(300);
    const QString newTake = media("new-take.wav");
    QVERIFY(writeSineWav(newTake, 880, 600));
    // rename puts the new take under the prepared name, so playback must open the file as it is
    // now and sound at 880 Hz.
    QVERIFY(std::rename(QFile::encodeName(newTake).constData(),
                        QFile::encodeName(announcement).constData()) == 0);
    QString error;
    QVERIFY2(startHearing(&error), qPrintable(error));
    player.setFileName(announcement);
    QVERIFY2(ended.wait(kEndTimeoutMs), qPrintable(firstError(failed)));
    const std::optional<WavClip> heard = stopHearing(&error);
    QVERIFY2(heard, qPrintable(error));
    const auto start = heard->firstTimeAboveMs(kHeardRms);
    const auto end = heard->lastTimeAboveMs(kHeardRms);
    QVERIFY2(start && end, "nothing was heard");
    const double hz = heard->dominantFrequencyHz(*start + 50, *end - 50);
    QVERIFY2(qAbs(hz - 880) < 25, qPrintable(QString("heard %1 Hz").arg(hz)));
  }

  // Whatever an item takes (pipelines, sound-server streams, threads,
  // memory) is given back when it ends, whichever way it was played: decoded
  // ahead, or straight from the file, or as a playlist. After many items the
  // player holds what it held after the first few.
  void givesBackWhatEachItemTook() {
    QString error;
    QVERIFY2(convertWav(media("a440.wav"), media("leak.mp3"), &error), qPrintable(error));
    QVERIFY2(convertWav(media("a440.wav"), media("leak.aif"), &error), qPrintable(error));
    QVERIFY(writeBytes(media("leak.m3u"), "short.wav\na440.wav\n"));
    const QStringList kinds{media("short.wav"), media("leak.mp3"), media("leak.aif"),
                            media("leak.m3u")};
    GstPlayer player;
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    // Returns whether the item ended; an end already counted passes without waiting.
    auto playItem = [&](int index) {
      const QString file = kinds.at(index % kinds.size());
      // Every other round unprepared, as an item edited at the last moment is.
      if ((index / kinds.size()) % 2 == 0) {
        player.prepare(file);
        QTest::qWait(100);
      }
      const qsizetype before = ended.count();
      player.setFileName(file);
      return ended.count() > before || ended.wait(kEndTimeoutMs);
    };
    // Two warm-up rounds, so both ways of playing have made what they keep before the baseline is
    // taken.
    for (int i = 0; i < 2 * kinds.size(); ++i)
      QVERIFY2(playItem(i), qPrintable(firstError(failed)));
    QTest::qWait(300);
    const ProcessResources warm = ProcessResources::now();
    // Six more rounds, 24 items, with prepared and unprepared rounds taking turns.
    for (int i = 0; i < 6 * kinds.size(); ++i)
      QVERIFY2(playItem(i), qPrintable(firstError(failed)));
    player.setFileName({});
    QTest::qWait(300);
    const ProcessResources after = ProcessResources::now();
    const QByteArray held =
        QStringLiteral("descriptors %1 -> %2, threads %3 -> %4, resident %5 -> %6 KiB")
            .arg(warm.descriptors)
            .arg(after.descriptors)
            .arg(warm.threads)
            .arg(after.threads)
            .arg(warm.residentKiB)
            .arg(after.residentKiB)
            .toUtf8();
    qInfo("%s", held.constData());
    // One spare descriptor and one thread allow for work still settling, never one per item.
    QVERIFY2(after.descriptors <= warm.descriptors + 1, held.constData());
    QVERIFY2(after.threads <= warm.threads + 1, held.constData());
#ifndef __SANITIZE_ADDRESS__
    // A pipeline left alive costs about 1 MiB; the allocator's own slack is
    // far less. (AddressSanitizer holds freed memory back on purpose, and
    // judges leaked memory itself.)
    QVERIFY2(after.residentKiB < warm.residentKiB + 8 * 1024, held.constData());
#endif
  }

  void switchingPlaysOnlyTheNewFile() {
    GstPlayer player;
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    QString error;
    QVERIFY2(startHearing(&error), qPrintable(error));
    player.setFileName(media("long440.wav"));
    // Switched 600 ms into the 3 s file; under 2 s of sound that ends at 880 Hz shows the first
    // file stopped and the second played.
    QTest::qWait(600);
    player.setFileName(media("a880.wav"));
    QVERIFY2(ended.wait(kEndTimeoutMs), qPrintable(firstError(failed)));
    const std::optional<WavClip> heard = stopHearing(&error);
    QVERIFY2(heard, qPrintable(error));

    // One end only: the interrupted file reports none.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(failed.count(), 0);
    const auto start = heard->firstTimeAboveMs(kHeardRms);
    const auto end = heard->lastTimeAboveMs(kHeardRms);
    QVERIFY2(start && end, "nothing was heard");
    QVERIFY2(*end - *start < 2000, qPrintable(QString("heard for %1 ms").arg(*end - *start)));
    const double lastHz = heard->dominantFrequencyHz(*end - 250, *end - 50);
    QVERIFY2(qAbs(lastHz - 880) < 25, qPrintable(QString("ended at %1 Hz").arg(lastHz)));
  }

  void reportsMissingAudioOutput_data() {
    QTest::addColumn<QString>("audioSink");
    QTest::addColumn<bool>("noSinkAvailable");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("expectedEnds");
    QTest::addColumn<int>("expectedErrors");
    // With every audio sink hidden the player falls back to silence, still ends the file, and
    // reports the missing output.
    QTest::newRow("default output falls back to silence")
        << QString() << true << "tone.wav" << 1 << 0;
    // A two-entry playlist still reports the missing output only once.
    QTest::newRow("once for a whole playlist") << QString() << true << "pair.m3u" << 1 << 0;
    // pulsesink points at a socket path in the temporary folder where nothing listens: one
    // noAudioOutput, one error, no end.
    QTest::newRow("output cannot be opened")
        << "pulsesink server=unix:" + media("no-server") << false << "tone.wav" << 0 << 1;
  }
  void reportsMissingAudioOutput() {
    QFETCH(QString, audioSink);
    QFETCH(bool, noSinkAvailable);
    QFETCH(QString, fileName);
    QFETCH(int, expectedEnds);
    QFETCH(int, expectedErrors);
    QVERIFY(writeBytes(media("pair.m3u"), "a440.wav\na880.wav\n"));
    // Only the rows that want the sinks hidden construct it; the ranks come back when the test
    // returns.
    std::optional<AudioSinksHidden> hidden;
    if (noSinkAvailable) hidden.emplace();

    GstPlayer player(audioSink);
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    QSignalSpy silent(&player, &Player::noAudioOutput);
    player.setFileName(media(fileName));
    // Waits for whichever outcome the row expects, then 200 ms for any extra signal.
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() + failed.count() > 0, kEndTimeoutMs);
    QTest::qWait(200);

    // Exactly one report per file, playlist included, and it carries a reason.
    QCOMPARE(silent.count(), 1);
    QVERIFY(!silent.first().at(0).toString().isEmpty());
    QCOMPARE(ended.count(), expectedEnds);
    QCOMPARE(failed.count(), expectedErrors);
  }

  // Each file looks for the output afresh: every file played while there is
  // none is reported and keeps its time; the first one after the output came
  // back (a sound server started after the program) is heard and says so,
  // once.
  void usesTheOutputAgainOnceItIsBack_data() {
    QTest::addColumn<bool>("prepared");
    QTest::newRow("started at once") << false;
    QTest::newRow("decoded ahead") << true;
  }
  void usesTheOutputAgainOnceItIsBack() {
    QFETCH(bool, prepared);
    GstPlayer player;
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    QSignalSpy silent(&player, &Player::noAudioOutput);
    QSignalSpy back(&player, &Player::audioOutputBack);
    const auto play = [&](const char* name) {
      if (prepared) {
        player.prepare(media(name));
        QTest::qWait(300);
      }
      const qsizetype endsBefore = ended.count();
      player.setFileName(media(name));
      // Done on an end or on any error; the checks later require failed to stay empty.
      return QTest::qWaitFor([&] { return ended.count() > endsBefore || !failed.isEmpty(); },
                             kEndTimeoutMs);
    };
    QVERIFY(play("a440.wav"));
    QCOMPARE(back.count(), 0);  // nothing was missing
    {
      // No sound server, and no other output to fall back on.
      const AudioSinksHidden hidden;
      const QByteArray server = qgetenv("PULSE_SERVER");
      const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", server); });
      // A server socket nobody serves, plus no sink factories, leaves no output at all; the guard
      // puts the old value back.
      qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(media("no-server")));
      QVERIFY(play("a440.wav"));
      QVERIFY(play("a880.wav"));
    }
    // One report per file played without output: two.
    QCOMPARE(silent.count(), 2);
    QCOMPARE(back.count(), 0);

    QString error;
    QVERIFY2(startHearing(&error), qPrintable(error));
    // The first file with the output back raises audioOutputBack and is heard at kToneHz.
    QVERIFY(play("tone.wav"));
    const std::optional<WavClip> heard = stopHearing(&error);
    QVERIFY2(heard, qPrintable(error));
    QCOMPARE(back.count(), 1);
    const auto start = heard->firstTimeAboveMs(kHeardRms);
    const auto end = heard->lastTimeAboveMs(kHeardRms);
    QVERIFY2(start && end, "nothing was heard once the output was back");
    const double hz = heard->dominantFrequencyHz(*start + 50, *end - 50);
    QVERIFY2(qAbs(hz - kToneHz) < 0.03 * kToneHz, qPrintable(QString("heard %1 Hz").arg(hz)));

    // A further file with the output present changes neither count.
    QVERIFY(play("a440.wav"));
    QTest::qWait(100);
    QCOMPARE(back.count(), 1);
    QCOMPARE(silent.count(), 2);
    QVERIFY2(failed.isEmpty(), qPrintable(firstError(failed)));
    // Five ends: one before, two without output, tone.wav, and this one.
    QCOMPARE(ended.count(), 5);
  }

  // The output device chosen in the program folder is looked for as each
  // file starts: while it is there it alone hears the file, also after the
  // sound server restarted, and the default output hears it while it is
  // missing, which the player tells.
  void playsOnTheChosenDeviceWhileItIsThere_data() {
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("decoded ahead") << true << "tone.wav";
    QTest::newRow("started at once") << false << "tone.wav";
    QTest::newRow("playlist") << false << "pair.m3u";
  }
  void playsOnTheChosenDeviceWhileItIsThere() {
    QFETCH(bool, prepared);
    QFETCH(QString, fileName);
    QVERIFY(writeBytes(media("pair.m3u"), "a440.wav\na880.wav\n"));
    const QString chosen = QStringLiteral("belvane_chosen");
    const QString chosenMonitor = PulseRig::monitorOf(chosen);
    QTemporaryDir folder;
    QString error;
    // Stores the chosen sink in a fresh folder that the player then follows.
    QVERIFY2(storeOutputDevice(folder.path(), {chosen, QStringLiteral("Chosen speakers")}, &error),
             qPrintable(error));
    GstPlayer player;
    player.followOutputDeviceChoice(folder.path());
    QSignalSpy ended(&player, &Player::endOfFile);
    QSignalSpy failed(&player, &Player::playbackError);
    QSignalSpy onDefault(&player, &Player::playingOnDefaultOutput);
    int module = -1;
    // Unloads the chosen sink if the test leaves early while it is loaded.
    const auto unplug = qScopeGuard([&] {
      if (module >= 0) m_rig->unloadModule(module, &error);
    });
    // Whether the default output and the chosen device heard the file.
    const auto play = [&](bool chosenThere) -> std::optional<std::pair<bool, bool>> {
      if (prepared) {
        player.prepare(media(fileName));
        QTest::qWait(300);
      }
      // The chosen sink's monitor is recorded into its own file, numbered by the value
      // startHearing just advanced.
      if (!startHearing(&error)) return std::nullopt;
      const QString onChosen = media(QStringLiteral("chosen-%1.wav").arg(m_recordings));
      if (chosenThere && !m_rig->startRecording(onChosen, &error, chosenMonitor))
        return std::nullopt;
      const qsizetype endsBefore = ended.count();
      player.setFileName(media(fileName));
      // Any nullopt leaves error filled in, for the QVERIFY2 message.
      if (!QTest::qWaitFor([&] { return ended.count() > endsBefore || !failed.isEmpty(); },
                           kEndTimeoutMs))
        return std::nullopt;
      const std::optional<WavClip> heardByDefault = stopHearing(&error);
      if (!heardByDefault) return std::nullopt;
      bool heardByChosen = false;
      if (chosenThere) {
        if (!m_rig->stopRecording(&error, chosenMonitor)) return std::nullopt;
        const std::optional<WavClip> clip = WavClip::read(onChosen, &error);
        if (!clip) return std::nullopt;
        // Heard means any moment louder than kHeardRms.
        heardByChosen = clip->firstTimeAboveMs(kHeardRms).has_value();
      }
      return std::pair{heardByDefault->firstTimeAboveMs(kHeardRms).has_value(), heardByChosen};
    };

    // The missing chosen sink must be warned about; only the default output hears, and
    // playingOnDefaultOutput names the chosen sink.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("belvane_chosen is missing"));
    QCOMPARE(play(false), (std::pair{true, false}));
    QCOMPARE(onDefault.count(), 1);
    QCOMPARE(onDefault.first().at(0).toString(), chosen);

    module = m_rig->loadNullSink(chosen, QStringLiteral("Chosen speakers"), &error);
    QVERIFY2(module >= 0, qPrintable(error));
    const auto heardWhenThere = play(true);
    QVERIFY2(heardWhenThere, qPrintable(error + firstError(failed)));
    // With the sink loaded only it hears, and there is no new default-output report.
    QCOMPARE(*heardWhenThere, (std::pair{false, true}));
    QCOMPARE(onDefault.count(), 1);

    // The same output again after the server restarted, as a fresh stream.
    QVERIFY2(m_rig->restartServer(&error), qPrintable(error));
    module = m_rig->loadNullSink(chosen, QStringLiteral("Chosen speakers"), &error);
    QVERIFY2(module >= 0, qPrintable(error));
    // The sink is loaded anew on the restarted server and must be found by the next file.
    const auto heardAfterRestart = play(true);
    QVERIFY2(heardAfterRestart, qPrintable(error + firstError(failed)));
    QCOMPARE(*heardAfterRestart, (std::pair{false, true}));

    QVERIFY2(m_rig->unloadModule(module, &error), qPrintable(error));
    // Cleared so the guard does not unload it a second time.
    module = -1;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("belvane_chosen is missing"));
    QCOMPARE(play(false), (std::pair{true, false}));
    // Missing again, so a second default-output report.
    QCOMPARE(onDefault.count(), 2);
    QVERIFY2(failed.isEmpty(), qPrintable(firstError(failed)));
  }

  // What is heard stops when the player goes away in the middle of a file.
  void destroyingWhilePlayingSilencesTheOutput() {
    // Twenty seconds, far longer than the waits below.
    QVERIFY(writeSineWav(media("longer440.wav"), 440, 20000));
    QString error;
    QVERIFY2(startHearing(&error), qPrintable(error));
    auto player = std::make_unique<GstPlayer>();
    player->setFileName(media("longer440.wav"));
    // 1.5 s in, the player is destroyed; 1.5 s more of recording shows whether sound went on.
    QTest::qWait(1500);
    player.reset();
    QTest::qWait(1500);
    const std::optional<WavClip> heard = stopHearing(&error);
    QVERIFY2(heard, qPrintable(error));
    const auto start = heard->firstTimeAboveMs(kHeardRms);
    const auto end = heard->lastTimeAboveMs(kHeardRms);
    QVERIFY2(start && end, "nothing was heard");
    // Under 2500 ms means the sound stopped within about a second of destruction.
    QVERIFY2(*end - *start < 2500, qPrintable(QString("heard for %1 ms").arg(*end - *start)));
  }

 private:
  QString media(const QString& name) const { return m_dir.filePath(name); }

  // Every recording gets a new numbered file, so no clip from an earlier test is read again;
  // m_recording keeps the name for stopHearing.
  bool startHearing(QString* error) {
    m_recording = media(QString("heard-%1.wav").arg(++m_recordings));
    return m_rig->startRecording(m_recording, error);
  }
  std::optional<WavClip> stopHearing(QString* error) {
    // Waits kTailMs so what the server still buffers is captured before recording stops.
    QTest::qWait(kTailMs);
    if (!m_rig->stopRecording(error)) return std::nullopt;
    return WavClip::read(m_recording, error);
  }

  QTemporaryDir m_dir;
  // Created in initTestCase and used by every recording helper.
  std::unique_ptr<PulseRig> m_rig;
  std::unique_ptr<GstLeakCheck> m_leaks;
  QString m_recording;
  // Shared by startHearing and the chosen-device recordings, so their file names never collide.
  int m_recordings = 0;
};

// A QCoreApplication is enough; the signals arrive through its event loop.
QTEST_GUILESS_MAIN(TestGstPlayer)
#include "test_gst_player.moc"
