/*
 * Checks how passwords are hashed, checked and kept on disk: text is trimmed, then hashed with a
 * salt into the argon2id encoded form, and older legacy values are still decoded and accepted. A
 * separate group of tests checks the stored file, which is written private, backdated and quoted,
 * with an empty value kept as an existing file. Every hash is made at the minimum cost except
 * where the program's own cost is under test.
 */
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QTest>

#include "core/settings_file.h"
#include "protection/password_store.h"
#include "support/temp_program_folder.h"

using namespace belvane;

namespace {

// The tests hash many passwords; the program's own cost has a test of its own.
const PasswordStore::PasswordCost kCheap = PasswordStore::minimumCost();

}  // namespace

class TestPasswordStore : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Each row gives the typed text, the text that must then match, and texts that must not; the
  // non-latin row shows that an accent is not folded away.
  void hashVerifiesOnlyTheTrimmedPassword_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("plain") << "secret"
                           << "secret" << QStringList{"Secret", "secret ", ""};
    QTest::newRow("blanks around") << "  pass word "
                                   << "pass word" << QStringList{"  pass word ", "password"};
    QTest::newRow("double quote") << "a\"b"
                                  << "a\"b" << QStringList{"a", "ab"};
    QTest::newRow("non-latin") << QString::fromUtf8("密码ü") << QString::fromUtf8("密码ü")
                               << QStringList{QString::fromUtf8("密码u")};
  }
  void hashVerifiesOnlyTheTrimmedPassword() {
    QFETCH(QString, typed);
    QFETCH(QString, accepted);
    QFETCH(QStringList, refused);
    const QString hash = PasswordStore::EncodePassword(typed, kCheap);
    QVERIFY2(hash.startsWith("$argon2id$"), qPrintable(hash));
    // The hash must not hold the password in clear.
    QVERIFY(!hash.contains(accepted));
    // The file stores the hash between double quotes, as the file test shows, so the hash itself
    // must hold none.
    QVERIFY(!hash.contains('"'));
    QVERIFY(PasswordStore::matches(hash, accepted));
    for (const QString& wrong : refused)
      QVERIFY2(!PasswordStore::matches(hash, wrong), qPrintable(wrong));
    // Salted: the same password never gives the same text twice.
    QVERIFY(PasswordStore::EncodePassword(typed, kCheap) != hash);
  }

  // A hash carries the cost it was made with, so one of any cost verifies.
  void hashCarriesItsCost_data() {
    // With cheap false the hash is made with no cost given, that is, at the program's default.
    QTest::addColumn<bool>("cheap");
    QTest::addColumn<QString>("parameters");
    // The fields between dollar signs are the memory, time and parallelism parameters of the
    // argon2 encoded form.
    QTest::newRow("the program's: interactive") << false << "$m=65536,t=2,p=1$";
    QTest::newRow("minimum") << true << "$m=8,t=1,p=1$";
  }
  void hashCarriesItsCost() {
    QFETCH(bool, cheap);
    QFETCH(QString, parameters);
    // Verification reads the cost from the hash, so the same matches call serves both rows.
    const QString hash =
        cheap ? PasswordStore::EncodePassword("pw", kCheap) : PasswordStore::EncodePassword("pw");
    QVERIFY2(hash.startsWith("$argon2id$") && hash.contains(parameters), qPrintable(hash));
    QVERIFY(PasswordStore::matches(hash, "pw"));
    QVERIFY(!PasswordStore::matches(hash, "pW"));
  }

  // Text that is empty after trimming gives an empty value, not a hash.
  void blankPasswordEncodesAsNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("tab and blank") << "\t ";
  }
  void blankPasswordEncodesAsNothing() {
    QFETCH(QString, typed);
    QCOMPARE(PasswordStore::EncodePassword(typed, kCheap), QString());
  }

  // Each row pairs a stored legacy text with the password it decodes to; as the row names say, an
  // odd last character is dropped.
  void legacyValueIsDecoded_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("two characters") << "qaxb"
                                    << "ab";
    QTest::newRow("stray last character dropped") << "qazbk"
                                                  << "ab";
    QTest::newRow("single stray character") << "q"
                                            << "";
    QTest::newRow("blank inside") << "maz mb"
                                  << "a b";
  }
  void legacyValueIsDecoded() {
    QFETCH(QString, stored);
    QFETCH(QString, password);
    QCOMPARE(PasswordStore::DecodePassword(stored), password);
    // A legacy value is accepted by matches as it stands, with no hash prefix.
    QVERIFY(PasswordStore::matches(stored, password));
    QVERIFY(!PasswordStore::matches(stored, password + "x"));
    // The stored text itself is refused unless it is the same as the password, as in the empty
    // row.
    if (stored != password) QVERIFY(!PasswordStore::matches(stored, stored));
  }

  void writtenFileIsPrivateBackdatedAndQuoted() {
    TempProgramFolder dir;
    // The file name is fixed inside the given folder.
    const QString path = PasswordStore::filePath(dir.path());
    QVERIFY(path.endsWith("/mspw.dll"));
    // An older file readable by others is replaced, not reused.
    dir.writeRaw("mspw.dll", "\"old\"\r\n");
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QString hash = PasswordStore::EncodePassword("topsecret", kCheap);
    QString error;
    QVERIFY2(PasswordStore::writeStored(path, hash, &error), qPrintable(error));

    // Before reading, which moves the access time.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);
    // Expected time is now less 398 days, 34,387,200 seconds; both times must fall within 120
    // seconds of it.
    const qint64 expected = QDateTime::currentSecsSinceEpoch() - 398LL * 24 * 3600;
    QVERIFY2(qAbs(qint64(info.st_mtime) - expected) < 120,
             qPrintable(QString::number(info.st_mtime)));
    QVERIFY(qAbs(qint64(info.st_atime) - expected) < 120);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    // Three lines each ending in a newline, so the split yields a fourth, empty piece.
    QCOMPARE(lines.size(), 4);
    // Splitting on the newline leaves each carriage return in place, so the hash line ends in its
    // closing quote and then the carriage return.
    QCOMPARE(lines[0], '"' + hash.toLatin1() + "\"\r");
    QCOMPARE(lines[1].size(), 30 + 3);
    QCOMPARE(lines[2].size(), 37 + 3);
    QVERIFY(lines[3].isEmpty());
    QVERIFY(!bytes.contains("topsecret"));
    QCOMPARE(PasswordStore::readStored(path), hash);

    // The write must leave no ".tmp" file beside the target.
    QVERIFY(!QFile::exists(path + ".tmp"));
  }

  void emptyValueDeletesButKeepsTheFile() {
    TempProgramFolder dir;
    const QString path = PasswordStore::filePath(dir.path());
    // A missing file reads as an empty value.
    QVERIFY(!PasswordStore::exists(path));
    QCOMPARE(PasswordStore::readStored(path), QString());
    // Writing an empty value still creates the file, and an empty stored value matches an empty
    // entry.
    QVERIFY(PasswordStore::writeStored(path, QString()));
    QVERIFY(PasswordStore::exists(path));
    QCOMPARE(PasswordStore::readStored(path), QString());
    QVERIFY(PasswordStore::matches(PasswordStore::readStored(path), ""));
  }

  void unwritableFolderIsReported() {
    QString error;
    // A folder that does not exist makes the write fail with an error text.
    QVERIFY(!PasswordStore::writeStored("/nonexistent-belvane-dir/mspw.dll", "x", &error));
    QVERIFY(!error.isEmpty());
  }
};

// No widgets are used, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestPasswordStore)
#include "test_password_store.moc"
