#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstring>
#include <functional>
#include <memory>

#include "web/web_certificate.h"

using namespace belvane;

namespace {

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeCertificate {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;

QByteArray pemOf(const std::function<int(BIO*)>& write) {
  const std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
  if (write(bio.get()) != 1) return {};
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, int(size));
}

/// A self-signed PEM certificate for `key`, valid from `from` to `to`
/// seconds after now.
QByteArray certificateFor(EVP_PKEY* key, qint64 from, qint64 to) {
  const std::unique_ptr<X509, FreeCertificate> x509(X509_new());
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  X509_set_version(x509.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 1);
  ASN1_TIME_set(X509_getm_notBefore(x509.get()), time_t(now + from));
  ASN1_TIME_set(X509_getm_notAfter(x509.get()), time_t(now + to));
  X509_set_pubkey(x509.get(), key);
  X509_NAME* name = X509_get_subject_name(x509.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("bells.example"), -1, -1, 0);
  X509_set_issuer_name(x509.get(), name);
  if (X509_sign(x509.get(), key, EVP_sha256()) <= 0) return {};
  return pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, x509.get()); });
}

QByteArray keyPem(EVP_PKEY* key, const char* passphrase = nullptr) {
  return pemOf([&](BIO* bio) {
    if (!passphrase)
      return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    return PEM_write_bio_PrivateKey(bio, key, EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                    const_cast<char*>(passphrase));
  });
}

/// The same key in OpenSSL's older, algorithm-specific form ("BEGIN RSA
/// PRIVATE KEY"), as many existing key files are.
QByteArray traditionalKeyPem(EVP_PKEY* key) {
  return pemOf([&](BIO* bio) {
    return PEM_write_bio_PrivateKey_traditional(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  });
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr qint64 kDay = 24 * 60 * 60;

}  // namespace

class TestWebCertificate : public QObject {
  Q_OBJECT
  QTemporaryDir m_fixtures;
  Key m_ec{EVP_EC_gen("P-256")};
  Key m_rsa{EVP_RSA_gen(2048)};
  QString m_ecCertificate, m_ecKey;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_fixtures.isValid() && m_ec && m_rsa);
    m_ecCertificate = write(m_fixtures, "ec.pem", certificateFor(m_ec.get(), -kDay, 30 * kDay));
    m_ecKey = write(m_fixtures, "ec.key", keyPem(m_ec.get()));
    QVERIFY(!m_ecCertificate.isEmpty() && !m_ecKey.isEmpty());
  }

  // Made at first use with the names a browser checks, kept private, and
  // the same pair every time after.
  void ownIdentityIsMadeOnceAndKept() {
    QTemporaryDir folder;
    const mode_t umaskBefore = umask(0);  // the key's mode must not rely on the umask
    const TlsIdentity first = ownTlsIdentity(folder.path());
    umask(umaskBefore);
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
             (QStringList{"webpage-cert.pem", "webpage-key.pem"}));  // no temporary left
    struct stat key {};
    QCOMPARE(stat(QFile::encodeName(folder.filePath(kWebKeyFile)).constData(), &key), 0);
    QCOMPARE(key.st_mode & 0777, mode_t(0600));

    const QSslCertificate& certificate = first.certificate;
    QVERIFY(certificate.isSelfSigned());
    const QString host = QString::fromLatin1(QUrl::toAce(QSysInfo::machineHostName()));
    QCOMPARE(certificate.subjectInfo(QSslCertificate::CommonName), QStringList{host});
    const auto names = certificate.subjectAlternativeNames();
    QVERIFY(names.values(QSsl::DnsEntry).contains(host));
    QVERIFY(names.values(QSsl::DnsEntry).contains("localhost"));
    QCOMPARE(names.values(QSsl::IpAddressEntry), QStringList{"127.0.0.1"});
    QVERIFY(certificate.toText().contains("ecdsa-with-SHA256"));
    const QDateTime inTenYears = QDateTime::currentDateTimeUtc().addYears(10);
    QVERIFY(qAbs(certificate.expiryDate().secsTo(inTenYears)) < 60);
    QCOMPARE(first.key.algorithm(), QSsl::Ec);
    QCOMPARE(first.key.length(), 256);

    const QByteArray keyBytes = bytesOf(folder.filePath(kWebKeyFile));
    const TlsIdentity second = ownTlsIdentity(folder.path());
    QVERIFY(second.error.isEmpty());
    QCOMPARE(second.certificate, first.certificate);
    QCOMPARE(second.key, first.key);
    QCOMPARE(bytesOf(folder.filePath(kWebKeyFile)), keyBytes);
    QCOMPARE(fingerprint(second.certificate), fingerprint(first.certificate));
  }

  // A pair with a file gone, or out of date, is made anew; one that is
  // there but damaged is reported and left for the user to look at.
  void ownIdentityIsRemadeOnlyWhenIncompleteOrExpired() {
    QTemporaryDir folder;
    const QString certificatePath = folder.filePath(kWebCertificateFile);
    const QString keyPath = folder.filePath(kWebKeyFile);
    const TlsIdentity first = ownTlsIdentity(folder.path());
    QVERIFY(first.error.isEmpty());

    QVERIFY(QFile::remove(certificatePath));
    const TlsIdentity afterLoss = ownTlsIdentity(folder.path());
    QVERIFY2(afterLoss.error.isEmpty(), qPrintable(afterLoss.error));
    QVERIFY(afterLoss.certificate != first.certificate);

    QFile::remove(certificatePath);
    QFile::remove(keyPath);
    QVERIFY(!write(folder, kWebCertificateFile, certificateFor(m_ec.get(), -20 * kDay, -kDay))
                 .isEmpty());
    QVERIFY(!write(folder, kWebKeyFile, keyPem(m_ec.get())).isEmpty());
    const TlsIdentity afterExpiry = ownTlsIdentity(folder.path());
    QVERIFY2(afterExpiry.error.isEmpty(), qPrintable(afterExpiry.error));
    QVERIFY(afterExpiry.certificate.expiryDate() > QDateTime::currentDateTimeUtc().addYears(9));

    QVERIFY(!write(folder, kWebCertificateFile, "not a certificate").isEmpty());
    const QByteArray key = bytesOf(keyPath);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("holds no PEM certificate"));
    const TlsIdentity damaged = ownTlsIdentity(folder.path());
    QVERIFY(damaged.certificate.isNull() && damaged.key.isNull());
    QVERIFY2(damaged.error.contains("delete webpage-cert.pem and webpage-key.pem"),
             qPrintable(damaged.error));
    QCOMPARE(bytesOf(certificatePath), QByteArray("not a certificate"));
    QCOMPARE(bytesOf(keyPath), key);
  }

  // The own pair serves a real TLS handshake to a client that trusts only
  // that certificate and checks the name it connected to.
  void ownIdentityServesATlsHandshake_data() {
    QTest::addColumn<QString>("hostName");
    QTest::newRow("localhost") << "localhost";
    QTest::newRow("127.0.0.1") << "127.0.0.1";
  }
  void ownIdentityServesATlsHandshake() {
    QFETCH(QString, hostName);
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
    QTemporaryDir folder;
    const TlsIdentity identity = ownTlsIdentity(folder.path());
    QVERIFY2(identity.error.isEmpty(), qPrintable(identity.error));

    QSslServer server;
    QSslConfiguration serverConfiguration = QSslConfiguration::defaultConfiguration();
    serverConfiguration.setLocalCertificate(identity.certificate);
    serverConfiguration.setPrivateKey(identity.key);
    server.setSslConfiguration(serverConfiguration);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&server, &received] {
      QTcpSocket* accepted = server.nextPendingConnection();
      connect(accepted, &QTcpSocket::readyRead, accepted,
              [accepted, &received] { received += accepted->readAll(); });
      received += accepted->readAll();  // what came with the end of the handshake
    });

    QSslSocket client;
    QSslConfiguration clientConfiguration = QSslConfiguration::defaultConfiguration();
    clientConfiguration.setCaCertificates({identity.certificate});
    client.setSslConfiguration(clientConfiguration);
    QSignalSpy encrypted(&client, &QSslSocket::encrypted);
    client.connectToHostEncrypted(hostName, server.serverPort());
    QVERIFY2(encrypted.wait(10000), qPrintable(client.errorString()));
    QVERIFY(client.sslHandshakeErrors().isEmpty());
    QCOMPARE(fingerprint(client.peerCertificate()), fingerprint(identity.certificate));
    client.write("ring");
    QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("ring"), 10000);
  }

  void namedPairIsUsedAsGiven_data() {
    QTest::addColumn<QByteArray>("certificate");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("algorithm");
    const QByteArray rsaCertificate = certificateFor(m_rsa.get(), -kDay, 365 * kDay);
    QTest::newRow("EC, PKCS#8 key")
        << bytesOf(m_ecCertificate) << bytesOf(m_ecKey) << int(QSsl::Ec);
    QTest::newRow("RSA, PKCS#8 key") << rsaCertificate << keyPem(m_rsa.get()) << int(QSsl::Rsa);
    QTest::newRow("RSA, traditional key")
        << rsaCertificate << traditionalKeyPem(m_rsa.get()) << int(QSsl::Rsa);
    QTest::newRow("certificate followed by a chain")
        << bytesOf(m_ecCertificate) + certificateFor(m_rsa.get(), -kDay, kDay) << bytesOf(m_ecKey)
        << int(QSsl::Ec);
  }
  void namedPairIsUsedAsGiven() {
    QFETCH(QByteArray, certificate);
    QFETCH(QByteArray, key);
    QFETCH(int, algorithm);
    QTemporaryDir dir;
    const TlsIdentity identity =
        namedTlsIdentity(write(dir, "cert.pem", certificate), write(dir, "key.pem", key));
    QVERIFY2(identity.error.isEmpty(), qPrintable(identity.error));
    QCOMPARE(identity.certificate, QSslCertificate::fromData(certificate).first());
    QCOMPARE(int(identity.key.algorithm()), algorithm);
    QCOMPARE(identity.key.type(), QSsl::PrivateKey);
    QCOMPARE(identity.key.toPem(), QSslKey(key, QSsl::KeyAlgorithm(algorithm)).toPem());
  }

  void namedPairErrors_data() {
    QTest::addColumn<QString>("certificateFile");  // "ec": the good EC certificate
    QTest::addColumn<QByteArray>("certificate");   // written to cert.pem when given
    QTest::addColumn<QString>("keyFile");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("why");
    const QByteArray none;
    QTest::newRow("no certificate named") << "" << none << "ec" << none << "no file is named";
    QTest::newRow("certificate missing")
        << "missing.pem" << none << "ec" << none << "does not exist";
    QTest::newRow("key missing") << "ec" << none << "missing.key" << none << "does not exist";
    QTest::newRow("certificate unreadable") << "." << none << "ec" << none << "cannot be read";
    QTest::newRow("certificate is garbage")
        << "cert.pem" << QByteArray("hello\n") << "ec" << none << "holds no PEM certificate";
    QTest::newRow("certificate is a key")
        << "cert.pem" << keyPem(m_ec.get()) << "ec" << none << "holds no PEM certificate";
    QTest::newRow("key is garbage")
        << "ec" << none << "key.pem" << QByteArray("-----BEGIN PRIVATE KEY-----\nAAAA\n")
        << "holds no PEM private key";
    QTest::newRow("key is the certificate")
        << "ec" << none << "key.pem" << bytesOf(m_ecCertificate) << "holds no PEM private key";
    QTest::newRow("key behind a passphrase")
        << "ec" << none << "key.pem" << keyPem(m_ec.get(), "secret") << "passphrase";
    QTest::newRow("key of another certificate")
        << "ec" << none << "key.pem" << keyPem(m_rsa.get()) << "does not belong to";
    QTest::newRow("another EC key")
        << "ec" << none << "key.pem" << keyPem(Key(EVP_EC_gen("P-256")).get())
        << "does not belong to";
    QTest::newRow("certificate expired")
        << "cert.pem" << certificateFor(m_ec.get(), -30 * kDay, -kDay) << "ec" << none
        << "expired on";
    QTest::newRow("certificate not valid yet")
        << "cert.pem" << certificateFor(m_ec.get(), kDay, 30 * kDay) << "ec" << none
        << "not valid before";
  }
  void namedPairErrors() {
    QFETCH(QString, certificateFile);
    QFETCH(QByteArray, certificate);
    QFETCH(QString, keyFile);
    QFETCH(QByteArray, key);
    QFETCH(QString, why);
    QTemporaryDir dir;
    auto place = [&dir, this](const QString& name, const QByteArray& bytes, const QString& good) {
      if (name == "ec") return good;
      if (name.isEmpty()) return QString();
      if (!bytes.isNull()) return write(dir, name, bytes);
      return name == "." ? dir.path() : dir.filePath(name);
    };
    const TlsIdentity identity = namedTlsIdentity(
        place(certificateFile, certificate, m_ecCertificate), place(keyFile, key, m_ecKey));
    QVERIFY2(identity.error.contains(why), qPrintable(identity.error));
    QVERIFY(identity.certificate.isNull());
    QVERIFY(identity.key.isNull());
    // The key's text is never part of what is reported.
    QVERIFY(!identity.error.contains("BEGIN"));
  }

  // Checked against OpenSSL's own digest of the certificate.
  void fingerprintIsTheColonSeparatedSha256() {
    const QByteArray pem = bytesOf(m_ecCertificate);
    const std::unique_ptr<BIO, FreeBio> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    const std::unique_ptr<X509, FreeCertificate> x509(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    QVERIFY(x509 && X509_digest(x509.get(), EVP_sha256(), digest, &size) == 1);
    QCOMPARE(size, 32u);
    const QString expected = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex(':').toUpper());
    QCOMPARE(fingerprint(QSslCertificate::fromData(pem).first()), expected);
    QCOMPARE(expected.size(), 32 * 3 - 1);
    QVERIFY(fingerprint(QSslCertificate()).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestWebCertificate)
#include "test_web_certificate.moc"
