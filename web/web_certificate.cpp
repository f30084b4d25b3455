#include "web/web_certificate.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/program_table.h"
#include "core/settings_file.h"

Q_LOGGING_CATEGORY(lcWebTls, "belvane.web.tls")

namespace belvane {
namespace {

template <auto release>
struct Release {
  template <typename T>
  void operator()(T* handle) const {
    release(handle);
  }
};
using Bio = std::unique_ptr<BIO, Release<BIO_free>>;
using Certificate = std::unique_ptr<X509, Release<X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Release<EVP_PKEY_free>>;
using BigNumber = std::unique_ptr<BIGNUM, Release<BN_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Release<X509_EXTENSION_free>>;
using Names = std::unique_ptr<GENERAL_NAMES, Release<GENERAL_NAMES_free>>;

constexpr int kValidYears = 10;
// Generous, so that a browser on a computer whose clock is behind does not
// take a certificate made a minute ago for one that is not valid yet.
constexpr qint64 kBackdateSeconds = 24 * 60 * 60;
constexpr qint64 kMaxPemBytes = 1 << 20;

/// The library's own words for what failed last; its queue is emptied so
/// that an old failure is never reported for a later one.
QString openSslError() {
  QStringList reasons;
  while (const unsigned long code = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    reasons << QString::fromLatin1(text);
  }
  return reasons.isEmpty() ? QStringLiteral("unknown OpenSSL error")
                           : reasons.join(QStringLiteral("; "));
}

/// Wipes key material from memory that is about to be freed. The library's
/// own buffers holding a key are of its secure kind, wiped when freed.
void wipe(QByteArray& bytes) {
  if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
  bytes.clear();
}

Bio memoryOf(const QByteArray& bytes) {
  return Bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

QByteArray contentsOf(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? QByteArray(data, size) : QByteArray();
}

bool readPemFile(const QString& path, QByteArray& bytes, QString& error) {
  if (path.isEmpty()) {
    error = QStringLiteral("no file is named");
    return false;
  }
  QFile file(path);
  if (!file.exists()) {
    error = QStringLiteral("%1 does not exist").arg(path);
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
    return false;
  }
  bytes = file.read(kMaxPemBytes + 1);
  if (bytes.size() > kMaxPemBytes) {
    wipe(bytes);
    error = QStringLiteral("%1 is too large to be a PEM file").arg(path);
    return false;
  }
  return true;
}

// A key protected by a passphrase must fail here rather than have OpenSSL
// ask for the passphrase on the terminal the program was started from.
int noPassphrase(char*, int, int, void*) { return -1; }

QSsl::KeyAlgorithm algorithmOf(EVP_PKEY* key) {
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
      return QSsl::Rsa;
    case EVP_PKEY_EC:
      return QSsl::Ec;
    case EVP_PKEY_DSA:
      return QSsl::Dsa;
    default:
      return QSsl::Opaque;
  }
}

/// The identity of the PEM certificate and key files; `expired` tells
/// whether the only fault is that the certificate is out of date.
TlsIdentity loadPair(const QString& certificatePath, const QString& keyPath,
                     bool* expired = nullptr) {
  if (expired) *expired = false;
  TlsIdentity identity;
  auto fail = [&identity](const QString& why) {
    identity = TlsIdentity();
    identity.error = why;
    ERR_clear_error();
    return identity;
  };

  QByteArray certificatePem;
  if (!readPemFile(certificatePath, certificatePem, identity.error)) return identity;
  const Bio certificateBio = memoryOf(certificatePem);
  const Certificate x509(PEM_read_bio_X509(certificateBio.get(), nullptr, noPassphrase, nullptr));
  if (!x509) return fail(QStringLiteral("%1 holds no PEM certificate").arg(certificatePath));

  QByteArray keyPem;
  if (!readPemFile(keyPath, keyPem, identity.error)) return identity;
  const bool encrypted = keyPem.contains("ENCRYPTED");
  const Key key = [&keyPem] {
    const Bio keyBio = memoryOf(keyPem);
    return Key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, noPassphrase, nullptr));
  }();
  wipe(keyPem);
  if (!key) {
    return fail(encrypted ? QStringLiteral("the key in %1 is protected by a passphrase, which "
                                           "Belvane cannot ask for; store it without one")
                                .arg(keyPath)
                          : QStringLiteral("%1 holds no PEM private key").arg(keyPath));
  }
  if (X509_check_private_key(x509.get(), key.get()) != 1) {
    return fail(QStringLiteral("the key in %1 does not belong to the certificate in %2")
                    .arg(keyPath, certificatePath));
  }

  unsigned char* der = nullptr;
  const int derSize = i2d_X509(x509.get(), &der);
  if (derSize <= 0) return fail(openSslError());
  identity.certificate =
      QSslCertificate(QByteArray(reinterpret_cast<const char*>(der), derSize), QSsl::Der);
  OPENSSL_free(der);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (identity.certificate.expiryDate() < now) {
    if (expired) *expired = true;
    return fail(QStringLiteral("the certificate in %1 expired on %2")
                    .arg(certificatePath, identity.certificate.expiryDate().toString(Qt::ISODate)));
  }
  if (identity.certificate.effectiveDate() > now) {
    return fail(
        QStringLiteral("the certificate in %1 is not valid before %2")
            .arg(certificatePath, identity.certificate.effectiveDate().toString(Qt::ISODate)));
  }

  // Handed to Qt unencrypted and in one form whatever the user's file held.
  const QSsl::KeyAlgorithm algorithm = algorithmOf(key.get());
  if (algorithm == QSsl::Opaque) {
    return fail(QStringLiteral("the key in %1 is of a kind (%2) that cannot be served")
                    .arg(keyPath, QString::fromLatin1(EVP_PKEY_get0_type_name(key.get()))));
  }
  const Bio out(BIO_new(BIO_s_secmem()));
  if (!out ||
      PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return fail(openSslError());
  QByteArray plainPem = contentsOf(out.get());
  identity.key = QSslKey(plainPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
  wipe(plainPem);
  if (identity.key.isNull())
    return fail(QStringLiteral("Qt cannot use the key in %1").arg(keyPath));
  return identity;
}

Extension extension(X509V3_CTX& context, int nid, const char* value) {
  return Extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
}

bool addName(GENERAL_NAMES* names, int type, const QByteArray& value) {
  GENERAL_NAME* name = a2i_GENERAL_NAME(nullptr, nullptr, nullptr, type, value.constData(), 0);
  if (!name) return false;
  if (sk_GENERAL_NAME_push(names, name) <= 0) {
    GENERAL_NAME_free(name);
    return false;
  }
  return true;
}

/// A new self-signed certificate for `key`, for `hostName` and this computer.
Certificate makeCertificate(EVP_PKEY* key, const QByteArray& hostName) {
  Certificate x509(X509_new());
  if (!x509 || X509_set_version(x509.get(), X509_VERSION_3) != 1) return nullptr;

  // Random, so that a browser never meets two certificates of one issuer
  // with the same serial when the pair is made anew.
  const BigNumber serial(BN_new());
  if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x509.get())))
    return nullptr;

  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (!ASN1_TIME_set(X509_getm_notBefore(x509.get()),
                     time_t(now.toSecsSinceEpoch() - kBackdateSeconds)) ||
      !ASN1_TIME_set(X509_getm_notAfter(x509.get()),
                     time_t(now.addYears(kValidYears).toSecsSinceEpoch())) ||
      X509_set_pubkey(x509.get(), key) != 1)
    return nullptr;

  X509_NAME* subject = X509_get_subject_name(x509.get());
  const auto* commonName = reinterpret_cast<const unsigned char*>(hostName.constData());
  const auto* organisation = reinterpret_cast<const unsigned char*>("Belvane");
  if (X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, organisation, -1, -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, commonName,
                                 int(std::min<qsizetype>(hostName.size(), ub_common_name)), -1,
                                 0) != 1 ||
      X509_set_issuer_name(x509.get(), subject) != 1)
    return nullptr;

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, x509.get(), x509.get(), nullptr, nullptr, 0);
  // No key usage: one without certificate signing would keep the certificate
  // from counting as self-signed where it is trusted as its own issuer, and
  // one with it would claim to be an authority.
  for (const auto& [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:FALSE"},
                                   std::pair{NID_ext_key_usage, "serverAuth"},
                                   std::pair{NID_subject_key_identifier, "hash"}}) {
    const Extension made = extension(context, nid, value);
    if (!made || X509_add_ext(x509.get(), made.get(), -1) != 1) return nullptr;
  }
  // Built name by name rather than from a "DNS:…,IP:…" text, which a host
  // name holding a comma would break apart.
  const Names names(sk_GENERAL_NAME_new_null());
  if (!names || !addName(names.get(), GEN_DNS, hostName)) return nullptr;
  if (hostName != "localhost" && !addName(names.get(), GEN_DNS, "localhost")) return nullptr;
  if (!addName(names.get(), GEN_IPADD, "127.0.0.1") ||
      X509_add1_ext_i2d(x509.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) != 1)
    return nullptr;

  if (X509_sign(x509.get(), key, EVP_sha256()) <= 0) return nullptr;
  return x509;
}

/// Like writeFileAtomically, but the file is made with mode 0600 before a
/// byte is written, so that the key is never readable by anyone else.
bool writePrivateFileAtomically(const QString& path, const QByteArray& bytes, QString& error) {
  QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
  // mkostemp creates the file 0600 (less any umask bits); close-on-exec keeps
  // it from processes the program starts.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  auto fail = [&](int code, bool made) {
    error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(strerror(code)));
    if (made) unlink(temporary.constData());
    return false;
  };
  if (fd < 0) return fail(errno, false);
  // Exactly 0600 whatever the umask: readable by the owner, who reads it back.
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    const int code = errno;
    close(fd);
    return fail(code, true);
  }
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.constData() + written, size_t(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      close(fd);
      return fail(code, true);
    }
    written += n;
  }
  if (fsync(fd) != 0) {
    const int code = errno;
    close(fd);
    return fail(code, true);
  }
  if (close(fd) != 0) return fail(errno, true);
  if (rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
    return fail(errno, true);
  return true;
}

/// Makes a new key and certificate and writes them, the key first: a
/// certificate is never left beside a key it does not belong to.
bool makeOwnPair(const QString& certificatePath, const QString& keyPath, QString& error) {
  const Key key(EVP_EC_gen("P-256"));
  if (!key) {
    error = openSslError();
    return false;
  }
  QByteArray hostName = QUrl::toAce(QSysInfo::machineHostName());
  if (hostName.isEmpty()) hostName = "localhost";
  const Certificate x509 = makeCertificate(key.get(), hostName);
  if (!x509) {
    error = openSslError();
    return false;
  }
  const Bio keyOut(BIO_new(BIO_s_secmem()));
  const Bio certificateOut(BIO_new(BIO_s_mem()));
  if (!keyOut || !certificateOut ||
      PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
          1 ||
      PEM_write_bio_X509(certificateOut.get(), x509.get()) != 1) {
    error = openSslError();
    return false;
  }
  QByteArray keyPem = contentsOf(keyOut.get());
  const bool keyWritten = writePrivateFileAtomically(keyPath, keyPem, error);
  wipe(keyPem);
  return keyWritten &&
         writeFileAtomically(certificatePath, contentsOf(certificateOut.get()), &error);
}

}  // namespace

TlsIdentity ownTlsIdentity(const QString& programFolder) {
  const QString certificatePath = joinPath(programFolder, QLatin1String(kWebCertificateFile));
  const QString keyPath = joinPath(programFolder, QLatin1String(kWebKeyFile));
  if (QFile::exists(certificatePath) && QFile::exists(keyPath)) {
    bool expired = false;
    TlsIdentity identity = loadPair(certificatePath, keyPath, &expired);
    if (identity.error.isEmpty()) return identity;
    // Replacing a pair that is merely damaged would hide the damage, and
    // change the fingerprint that browsers were told to trust.
    if (!expired) {
      identity.error += QStringLiteral("; delete %1 and %2 to have Belvane make a new pair")
                            .arg(QLatin1String(kWebCertificateFile), QLatin1String(kWebKeyFile));
      qCWarning(lcWebTls).noquote() << identity.error;
      return identity;
    }
    qCInfo(lcWebTls).noquote() << identity.error << "; making a new certificate";
  }
  QString error;
  if (!makeOwnPair(certificatePath, keyPath, error)) {
    TlsIdentity failed;
    failed.error = QStringLiteral("Belvane's own certificate cannot be made: %1").arg(error);
    qCWarning(lcWebTls).noquote() << failed.error;
    return failed;
  }
  // Read back, so that what is served is what lies in the folder.
  TlsIdentity identity = loadPair(certificatePath, keyPath);
  if (identity.error.isEmpty()) {
    qCInfo(lcWebTls).noquote() << "made a new certificate for the web page, SHA-256 fingerprint"
                               << fingerprint(identity.certificate);
  }
  return identity;
}

TlsIdentity namedTlsIdentity(const QString& certificateFile, const QString& keyFile) {
  return loadPair(certificateFile, keyFile);
}

QString fingerprint(const QSslCertificate& certificate) {
  if (certificate.isNull()) return {};
  return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

}  // namespace belvane
