/*
 * Checks lookAtFile, which names what lies at a path and returns the first bytes of a regular
 * file, plus the patience wrappers that run such work per key. A real temporary folder gets a
 * normal file, a short file, an empty file, a link, a folder, a named pipe and a bound socket, and
 * each data row looks at one of them. A file replaced under the same name must get a new identity.
 * When work on a key outlives its patience, that key is refused at once, and lookAtFile reports
 * Stalled for it, until the work returns.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/file_look.h"

using namespace belvane;
using Kind = FileLook::Kind;
// Registers Kind so that it can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(FileLook::Kind)

namespace {

// Work that holds its thread until the test lets it go, as a call into a
// hung network mount would, only that the test can end it.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  // Guarded by mutex and read in the wait predicate. A release that comes before wait() is
  // therefore not lost, and a spurious wake-up simply waits again.
  bool open = false;

  void wait() {
    std::unique_lock lock(mutex);
    opened.wait(lock, [this] { return open; });
  }
  void release() {
    {
      // The flag is set under the lock, and the notify comes after the lock is dropped, so a woken
      // thread can take the mutex at once.
      const std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

}  // namespace

class TestFileLook : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void namesWhatIsThereWithoutOpeningWhatCouldBlock_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("head");
    // tone.aif is written below with sixteen bytes; only the first twelve come back as head.
    QTest::newRow("a file: its first twelve bytes") << "tone.aif" << Kind::Regular
                                                    << QByteArray(
                                                           "FORM\0\0\0\x10"
                                                           "AIFF",
                                                           12);
    QTest::newRow("a file shorter than twelve bytes")
        << "short.wav" << Kind::Regular << QByteArray("RIFF");
    QTest::newRow("an empty file") << "empty.wav" << Kind::Regular << QByteArray();
    QTest::newRow("a link to a file") << "link.aif" << Kind::Regular
                                      << QByteArray(
                                             "FORM\0\0\0\x10"
                                             "AIFF",
                                             12);
    QTest::newRow("a folder") << "folder" << Kind::Folder << QByteArray();
    // No writer ever opens this pipe, so opening it for reading would block. The empty expected
    // head shows that it is not read.
    QTest::newRow("a pipe nobody writes into") << "pipe.wav" << Kind::Other << QByteArray();
    QTest::newRow("a socket") << "socket.wav" << Kind::Other << QByteArray();
    QTest::newRow("a device") << "/dev/zero" << Kind::Other << QByteArray();
    QTest::newRow("nothing") << "missing.wav" << Kind::Missing << QByteArray();
    QTest::newRow("no name") << "" << Kind::Missing << QByteArray();
  }
  void namesWhatIsThereWithoutOpeningWhatCouldBlock() {
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(QByteArray, head);
    QTemporaryDir dir;
    auto write = [&dir](const char* file, const QByteArray& bytes) {
      QFile out(dir.filePath(QLatin1String(file)));
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(bytes);
    };
    write("tone.aif", QByteArray("FORM\0\0\0\x10"
                                 "AIFFCOMM",
                                 16));
    write("short.wav", "RIFF");
    write("empty.wav", {});
    QVERIFY(QFile::link(dir.filePath("tone.aif"), dir.filePath("link.aif")));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.wav")).constData(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(dir.filePath("socket.wav"));
    // qstrcpy also copies the terminating zero, so the encoded path must be strictly shorter than
    // sun_path.
    QVERIFY(size_t(socketName.size()) < sizeof address.sun_path);
    qstrcpy(address.sun_path, socketName.constData());
    // Binding creates the socket entry on disk. The listener stays open until after the look.
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Empty and absolute names, such as /dev/zero, are used as given; every other name is placed
    // inside the temporary folder.
    const QString path = name.isEmpty() || name.startsWith('/') ? name : dir.filePath(name);
    const FileLook look = lookAtFile(path);
    ::close(listener);
    QCOMPARE(look.kind, kind);
    QCOMPARE(look.head, head);
    // lookAtFileNow must agree with lookAtFile on the kind in every row.
    QCOMPARE(lookAtFileNow(path).kind, kind);
  }

  void aFileReplacedUnderItsNameHasAnotherIdentity() {
    QTemporaryDir dir;
    const QString path = dir.filePath("bell.wav");
    QFile first(path);
    QVERIFY(first.open(QIODevice::WriteOnly));
    first.write("take one");
    first.close();
    const FileIdentity before = lookAtFile(path).identity;
    // Two looks at the unchanged file give equal identities, so the difference checked below comes
    // only from removing and rewriting the file.
    QCOMPARE(lookAtFile(path).identity, before);
    QVERIFY(QFile::remove(path));
    QFile second(path);
    QVERIFY(second.open(QIODevice::WriteOnly));
    second.write("take two, longer");
    second.close();
    QVERIFY(lookAtFile(path).identity != before);
  }

  // A look that does not come back is given up, and the path it hangs on is
  // refused at once, without another thread, until that look comes back.
  void workThatHangsIsAbandonedAndItsKeyRefusedUntilItComesBack() {
    Gate gate;
    std::atomic<int> started{0};
    const QString key = QStringLiteral("/mnt/hung/bell.wav");
    auto hangs = [&] {
      ++started;
      gate.wait();
    };
    // The first call gives up after 20 ms and returns false, while hangs stays blocked on the
    // gate.
    QVERIFY(!runWithPatience(key, hangs, std::chrono::milliseconds(20)));
    // An hour of patience makes no difference: the key is refused at once. started staying at 1
    // shows that hangs was not run a second time.
    QVERIFY(!runWithPatience(key, hangs, std::chrono::hours(1)));
    QCOMPARE(lookAtFile(key).kind, Kind::Stalled);
    QCOMPARE(started.load(), 1);

    // Another path is not held up by the one that hangs.
    QCOMPARE(withPatience<int>(
                 QStringLiteral("/elsewhere"), [] { return 7; }, std::chrono::seconds(10)),
             std::optional<int>(7));

    // The abandoned work is let go. QTRY_VERIFY then retries until the key is accepted again, so
    // the test does not end while that work still waits on gate.
    gate.release();
    QTRY_VERIFY(runWithPatience(
        key, [] {}, std::chrono::seconds(10)));
    // The empty lambda ran in place of hangs, so started is still 1.
    QCOMPARE(started.load(), 1);
  }
};

QTEST_GUILESS_MAIN(TestFileLook)
#include "test_file_look.moc"
