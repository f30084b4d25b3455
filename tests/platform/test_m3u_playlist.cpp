/*
 * Tests readM3uPlaylist, which turns an M3U file into a list of local file paths. It skips
 * comments, blank lines and non-file URIs, and resolves relative entries against the playlist's
 * own folder. It reads UTF-8 (with or without a byte order mark) as well as Latin-1, and turns
 * backslashes into slashes. A missing file, a named pipe or binary content gives an empty list,
 * and reading stops at an entry limit and a byte limit.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/m3u_playlist.h"

using namespace belvane;

namespace {

// Fails on an open error or on a short write.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestM3uPlaylist : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // "@" in an expected entry stands for the playlist's folder, which is not
  // the current folder.
  void readsEntries_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("comments and blank lines skipped")
        << QByteArray("#EXTM3U\n\n#EXTINF:3,Morning bell\nbell.wav\n   \n# end\n")
        << QStringList{"@/bell.wav"};
    QTest::newRow("relative to the playlist's folder")
        << QByteArray("sounds/a.wav\n../b.mp3\n./c.mid\n")
        << QStringList{"@/sounds/a.wav", "@/../b.mp3", "@/c.mid"};
    QTest::newRow("absolute kept")
        << QByteArray("/srv/bells/end.wav\n") << QStringList{"/srv/bells/end.wav"};
    QTest::newRow("file URIs become paths")
        << QByteArray("file:///srv/bells/big%20bell.wav\nFILE:///srv/x.wav\nfile:/srv/y.wav\n")
        << QStringList{"/srv/bells/big bell.wav", "/srv/x.wav", "/srv/y.wav"};
    QTest::newRow("other URIs skipped")
        << QByteArray(
               "http://radio.example/stream\nhttps://example.org/a.mp3\nrtsp://cam/b\nkeep.wav\n")
        << QStringList{"@/keep.wav"};
    QTest::newRow("CR LF and blanks trimmed")
        << QByteArray("  one.wav \r\n\ttwo.wav\r\n") << QStringList{"@/one.wav", "@/two.wav"};
    QTest::newRow("no final line end")
        << QByteArray("a.wav\nb.wav") << QStringList{"@/a.wav", "@/b.wav"};
    QTest::newRow("UTF-8 with byte order mark") << QByteArray(
                                                       "\xEF\xBB\xBFgl\xC3\xB6"
                                                       "ckchen.wav\n")
                                                << QStringList{"@/gl\u00F6ckchen.wav"};
    // A lone 0xF6 byte is not valid UTF-8, so this row needs the Latin-1 fallback to reach the
    // same name as the row above.
    QTest::newRow("Latin-1 from Windows") << QByteArray(
                                                 "gl\xF6"
                                                 "ckchen.wav\n")
                                          << QStringList{"@/gl\u00F6ckchen.wav"};
    QTest::newRow("Windows separators")
        << QByteArray("sounds\\bell.wav\r\n") << QStringList{"@/sounds/bell.wav"};
    QTest::newRow("only comments") << QByteArray("#EXTM3U\n#EXTINF:1,x\n") << QStringList{};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // The explicit length of 11 keeps the NUL byte, which would otherwise end the literal; even
    // the readable first line is not returned.
    QTest::newRow("binary file") << QByteArray("a.wav\n\x00\x01\x02\xFF\n", 11) << QStringList{};
  }
  void readsEntries() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // The playlist sits one level down so that "../b.mp3" points to a folder that differs from the
    // playlist's.
    QVERIFY(QDir(dir.path()).mkpath("lists"));
    const QString folder = dir.filePath("lists");
    const QString path = folder + "/bells.m3u";
    QVERIFY(writeFile(path, content));
    for (QString& entry : expected) {
      // Expected entries are cleaned, for example "@/../b.mp3" becomes "<tmp>/b.mp3" and
      // "@/./c.mid" becomes "<tmp>/lists/c.mid".
      if (entry.startsWith('@')) entry = QDir::cleanPath(folder + entry.mid(1));
    }
    QCOMPARE(readM3uPlaylist(path), expected);
  }

  void missingPlaylistIsEmpty() {
    QTemporaryDir dir;
    QCOMPARE(readM3uPlaylist(dir.filePath("absent.m3u")), QStringList{});
  }

  // Nobody writes into this pipe: reading it would wait for ever.
  void aPipeIsNotRead() {
    QTemporaryDir dir;
    // A FIFO with no writer would block a plain open or read.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.m3u")).constData(), 0600), 0);
    QCOMPARE(readM3uPlaylist(dir.filePath("pipe.m3u")), QStringList{});
  }

  void stopsAtTheEntryLimit() {
    QTemporaryDir dir;
    QByteArray content;
    for (int i = 0; i < kM3uMaxEntries + 5; ++i) content += QByteArray::number(i) + ".wav\n";
    const QString path = dir.filePath("many.m3u");
    QVERIFY(writeFile(path, content));
    const QStringList entries = readM3uPlaylist(path);
    QCOMPARE(entries.size(), kM3uMaxEntries);
    // The last kept entry is numbered kM3uMaxEntries-1, so the first entries are kept in file
    // order and the extra 5 are dropped.
    QCOMPARE(entries.last(), dir.filePath(QString::number(kM3uMaxEntries - 1) + ".wav"));
  }

  void readsOnlyTheFirstMebibyteAndNoCutLine() {
    QTemporaryDir dir;
    const int lineLength = 200;  // name and line end
    // Each line is exactly 200 bytes: 195 characters of 'x' padding plus digits, then ".wav\n".
    // The file is twice the byte limit.
    const int lines = 2 * int(kM3uMaxBytes) / lineLength;
    QByteArray content;
    for (int i = 0; i < lines; ++i) {
      content += QByteArray::number(i).rightJustified(lineLength - 5, 'x') + ".wav\n";
    }
    const QString path = dir.filePath("huge.m3u");
    QVERIFY(writeFile(path, content));
    const QStringList entries = readM3uPlaylist(path);
    // The integer division counts only whole lines within the limit; for example, a limit of
    // 1048576 bytes keeps 5242 lines and drops the 176-byte partial line that follows.
    QCOMPARE(entries.size(), int(kM3uMaxBytes) / lineLength);
    QVERIFY2(entries.last().endsWith(".wav"), qPrintable(entries.last()));
  }
};

QTEST_GUILESS_MAIN(TestM3uPlaylist)
#include "test_m3u_playlist.moc"
