#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace belvane {

/// Belvane's own certificate and key for the page over HTTPS, in the
/// program folder.
inline constexpr const char* kWebCertificateFile = "webpage-cert.pem";
inline constexpr const char* kWebKeyFile = "webpage-key.pem";

/// What the page is served with over HTTPS.
struct TlsIdentity {
  QSslCertificate certificate;
  QSslKey key;
  /// Why there is nothing to serve with; empty when the pair is usable.
  QString error;
};

/// Belvane's own certificate: webpage-cert.pem and webpage-key.pem in
/// `programFolder`, made at first use (self-signed, ECDSA P-256 with
/// SHA-256, valid ten years, named after this computer's host name, plus
/// localhost and 127.0.0.1). The key file is never readable by others, not
/// even for a moment, and both files are replaced atomically. An existing
/// pair is reused; a pair that has expired, or of which one file is missing,
/// is made anew; a pair that is there but unusable is an error, and stays as
/// it is.
TlsIdentity ownTlsIdentity(const QString& programFolder);

/// A certificate and key the user names, both PEM. The certificate file may
/// hold a chain: its first certificate is the one the key belongs to.
/// Errors: a file missing or unreadable, not PEM, a key protected by a
/// passphrase, a key that does not belong to the certificate, a certificate
/// expired or not valid yet.
TlsIdentity namedTlsIdentity(const QString& certificateFile, const QString& keyFile);

/// The SHA-256 fingerprint as AA:BB:..., for the user to compare with what a
/// browser shows in its warning.
QString fingerprint(const QSslCertificate& certificate);

}  // namespace belvane
