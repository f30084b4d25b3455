/*
 * Tests the file helpers behind recording: replacing copies, laying out the working recording from
 * the template, the remembered record folder and reading WAV headers. Each test works in its own
 * TempProgramFolder. The wav helper builds RIFF WAVE bytes with chosen fmt fields, optional chunks
 * before the data and a declared data length independent of the bytes that follow. This lets
 * readWavFormat be checked on stereo, 8-bit, float, compressed and inconsistent headers.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "core/program_folder.h"
#include "recording/recording_files.h"
#include "recording/wav_format.h"
#include "support/temp_program_folder.h"

using namespace belvane;

namespace {

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Little-endian: 44100 is 0xAC44, so le32(44100) gives the bytes 0x44 0xAC 0x00 0x00.
QByteArray le16(quint16 value) { return QByteArray(1, char(value & 0xff)) + char(value >> 8); }
QByteArray le32(quint32 value) { return le16(value & 0xffff) + le16(value >> 16); }

// A WAV file with the fmt fields given and `extra` chunks before the data.
QByteArray wav(quint16 tag, quint16 channels, quint32 rate, quint16 bits, quint32 dataField,
               int dataBytes, const QByteArray& extra = {}) {
  // Bytes per frame, with each sample rounded up to whole bytes: 2 channels of 16 bits give 4, one
  // of 4 bits gives 1.
  const quint16 frame = channels * ((bits + 7) / 8);
  QByteArray fmt =
      le16(tag) + le16(channels) + le32(rate) + le32(rate * frame) + le16(frame) + le16(bits);
  // The data field is written as given rather than from dataBytes, so a header can claim a length
  // the file does not hold; the RIFF size counts everything after it.
  QByteArray body = "WAVEfmt " + le32(fmt.size()) + fmt + extra + "data" + le32(dataField) +
                    QByteArray(dataBytes, '\x01');
  return "RIFF" + le32(body.size()) + body;
}

}  // namespace

class TestRecordingFiles : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void copyReplacesTheTargetWhole() {
    TempProgramFolder folder;
    folder.writeRaw("from.wav", "new bytes");
    folder.writeRaw("to.wav", "old bytes that are longer");
    QString error;
    QVERIFY2(copyFileReplacing(folder.file("from.wav"), folder.file("to.wav"), &error),
             qPrintable(error));
    QCOMPARE(bytesOf(folder.file("to.wav")), QByteArray("new bytes"));
    // Besides the target being shortened to the new bytes, no temporary file is left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), (QStringList{"from.wav", "to.wav"}));
  }

  void failedCopyLeavesNothingBehind_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("no source") << "missing.wav"
                               << "to.wav";
    QTest::newRow("no target folder") << "from.wav"
                                      << "nowhere/to.wav";
    QTest::newRow("target is a folder") << "from.wav"
                                        << "folder";
  }
  void failedCopyLeavesNothingBehind() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    TempProgramFolder folder;
    folder.writeRaw("from.wav", "bytes");
    folder.touch("folder/inside");
    QString error;
    QVERIFY(!copyFileReplacing(folder.file(from), folder.file(to), &error));
    // The error names the target path.
    QVERIFY(error.contains(folder.file(to)));
    // Only the fixture remains: a failed copy leaves no partial or temporary file.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"folder", "from.wav"}));
  }

  void freshWorkingRecordingCopiesOrRestoresTheTemplate() {
    TempProgramFolder folder;
    // The folder's own template, stereo 22050 Hz 16-bit, must be copied byte for byte.
    const QByteArray own = wav(1, 2, 22050, 16, 8, 8);
    folder.writeRaw("mod.wav", own);
    folder.writeRaw("mod1.wav", "last session's recording");
    QVERIFY(freshWorkingRecording(folder.path()));
    QCOMPARE(bytesOf(folder.file("mod1.wav")), own);

    // Without a template the installed silence is written as both template and working copy.
    QVERIFY(QFile::remove(folder.file("mod.wav")));
    QVERIFY(freshWorkingRecording(folder.path()));
    QCOMPARE(bytesOf(folder.file("mod.wav")), silentWav());
    QCOMPARE(bytesOf(folder.file("mod1.wav")), silentWav());
  }

  void rememberedFolderRoundTrips() {
    TempProgramFolder folder;
    // Without a remembered folder the default Record is given and created.
    QCOMPARE(rememberedRecordFolder(folder.path()), folder.file("Record"));
    QVERIFY(QFileInfo(folder.file("Record")).isDir());
    // A comma and a non-ASCII letter check that the path survives the round trip.
    const QString away = folder.file("elsewhere, with \u00e9");
    QVERIFY(QDir().mkpath(away));
    QVERIFY(rememberRecordFolder(folder.path(), away));
    QCOMPARE(rememberedRecordFolder(folder.path()), away);
    // A remembered folder that no longer exists gives the default again.
    QVERIFY(QDir(away).removeRecursively());
    QCOMPARE(rememberedRecordFolder(folder.path()), folder.file("Record"));
  }

  void wavHeaders_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("caps");  // empty: not read
    QTest::addColumn<qint64>("lengthMs");
    QTest::newRow("the installed template")
        << silentWav() << "audio/x-raw,format=S16LE,rate=44100,channels=1,layout=interleaved"
        << qint64(100);
    // A LIST chunk sits between fmt and data; 8000 Hz stereo 8-bit is 16000 bytes a second, so
    // 16000 bytes are 1000 ms.
    QTest::newRow("stereo 8-bit after a LIST chunk")
        << wav(1, 2, 8000, 8, 16000, 16000, "LIST" + le32(4) + "INFO")
        << "audio/x-raw,format=U8,rate=8000,channels=2,layout=interleaved" << qint64(1000);
    // Tag 3 with 32 bits is float: 48000 × 4 = 192000 bytes a second, so 19200 bytes are 100 ms.
    QTest::newRow("float") << wav(3, 1, 48000, 32, 19200, 19200)
                           << "audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved"
                           << qint64(100);
    // The data field says 0 but 44100 bytes follow; at 88200 bytes a second the expected 500 ms
    // come from the bytes present.
    QTest::newRow("length never filled in")
        << wav(1, 1, 44100, 16, 0, 44100)
        << "audio/x-raw,format=S16LE,rate=44100,channels=1,layout=interleaved" << qint64(500);
    // Tag 2 with 4-bit samples must be rejected.
    QTest::newRow("compressed") << wav(2, 1, 44100, 4, 100, 100) << QString() << qint64(0);
    QTest::newRow("not a wave") << QByteArray("ID3 an mp3 file, really") << QString() << qint64(0);
    QTest::newRow("cut short") << silentWav().left(30) << QString() << qint64(0);
  }
  void wavHeaders() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, caps);
    QFETCH(qint64, lengthMs);
    TempProgramFolder folder;
    folder.writeRaw("x.wav", bytes);
    QString error;
    const auto format = readWavFormat(folder.file("x.wav"), &error);
    if (caps.isEmpty()) {
      QVERIFY(!format);
      QVERIFY(error.contains(folder.file("x.wav")));
      return;
    }
    QVERIFY2(format, qPrintable(error));
    QCOMPARE(format->rawCaps(), caps);
    QCOMPARE(format->lengthMs(), lengthMs);
  }
};

QTEST_GUILESS_MAIN(TestRecordingFiles)
#include "test_recording_files.moc"
