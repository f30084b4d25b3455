/*
 * Reads, writes and formats the web page's settings file. readWebPageSettings gets the file's
 * items through SettingsFile and has parse check them in order: the served flag, the port, the
 * network flag, then an optional certificate and key. When any check fails, it logs why, returns
 * the message and falls back to the defaults. storeWebPageSettings refuses port 0 and a
 * certificate without its key, or a key without its certificate, which are cases parse would
 * reject. webPageAddress turns settings into the address a browser opens.
 */
#include "web/web_page_settings.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <optional>

#include "core/program_table.h"
#include "core/settings_file.h"

Q_LOGGING_CATEGORY(lcWebSettings, "belvane.web.settings")

namespace belvane {
namespace {

// Only the exact texts 0 and 1 count, after trimming; "true", "2" or an empty item give nullopt,
// which parse reports as damage.
std::optional<bool> flag(const QString& item) {
  const QString text = item.trimmed();
  if (text == QLatin1String("0")) return false;
  if (text == QLatin1String("1")) return true;
  return std::nullopt;
}

// toInt fails on text such as "80a" or an empty item, and a value such as 70000 parses but is out
// of range; both give nullopt, so no value is wrapped into quint16.
std::optional<quint16> port(const QString& item) {
  bool ok = false;
  const int value = item.trimmed().toInt(&ok);
  if (!ok || value < 1 || value > 65535) return std::nullopt;
  return quint16(value);
}

/// Why `items` are no usable settings, or nothing when `settings` holds them.
QString parse(const QStringList& items, WebPageSettings& settings) {
  if (items.size() < 3) return QStringLiteral("holds %1 of at least 3 items").arg(items.size());
  const std::optional<bool> enabled = flag(items[0]);
  if (!enabled) return QStringLiteral("\"%1\" is neither 0 nor 1 (served)").arg(items[0]);
  const std::optional<quint16> number = port(items[1]);
  if (!number) return QStringLiteral("\"%1\" is no port from 1 to 65535").arg(items[1]);
  const std::optional<bool> network = flag(items[2]);
  if (!network) return QStringLiteral("\"%1\" is neither 0 nor 1 (other computers)").arg(items[2]);
  // value() gives an empty string past the end, so a file of three items means no certificate and
  // no key; items past the fifth are not read.
  const QString certificate = items.value(3);
  const QString key = items.value(4);
  // One without the other cannot be served; taking Belvane's own instead
  // would hide the mistake behind a certificate the user did not choose.
  if (certificate.isEmpty() != key.isEmpty())
    return QStringLiteral("names a certificate or a key without the other");
  settings = {*enabled, *number, *network, certificate, key};
  return {};
}

}  // namespace

// A missing file is no damage: it gives the defaults with problem left empty. An unreadable or
// unparsable file also gives the defaults, but logs the reason and reports it.
WebPageSettings readWebPageSettings(const QString& programFolder, QString* problem) {
  if (problem) problem->clear();
  const QString path = joinPath(programFolder, QLatin1String(kWebPageFile));
  if (!QFile::exists(path)) return {};
  const std::optional<QStringList> items = SettingsFile::readItems(path);
  // why starts as the read failure and is replaced by parse's answer only when items were read; an
  // empty why means settings was filled.
  QString why = items ? QString() : QStringLiteral("cannot be read");
  WebPageSettings settings;
  if (items) why = parse(*items, settings);
  if (why.isEmpty()) return settings;
  const QString message = QStringLiteral("%1 is damaged: %2; the web page stays off")
                              .arg(QLatin1String(kWebPageFile), why);
  qCWarning(lcWebSettings).noquote() << message;
  if (problem) *problem = message;
  return {};
}

bool storeWebPageSettings(const QString& programFolder, const WebPageSettings& settings,
                          QString* error) {
  auto refuse = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // Port 0 is the only quint16 value that parse would reject.
  if (settings.port == 0) return refuse(QStringLiteral("the web page's port must be 1 to 65535"));
  if (settings.certificateFile.isEmpty() != settings.keyFile.isEmpty())
    return refuse(
        QStringLiteral("the web page needs both a certificate file and a key file, or neither"));
  QList<SettingsItem> items{qint64(settings.enabled ? 1 : 0), qint64(settings.port),
                            qint64(settings.allowNetwork ? 1 : 0)};
  // Certificate and key are written together or not at all, matching the check above, so the file
  // holds three or five items.
  if (!settings.certificateFile.isEmpty()) items << settings.certificateFile << settings.keyFile;
  return SettingsFile::write(joinPath(programFolder, QLatin1String(kWebPageFile)), items, error);
}

QString webPageAddress(const WebPageSettings& settings, const QString& hostName) {
  if (!settings.allowNetwork) return QStringLiteral("http://127.0.0.1:%1/").arg(settings.port);
  return QStringLiteral("https://%1:%2/").arg(hostName).arg(settings.port);
}

}  // namespace belvane
