/*
 * Serves the program's web page according to the web page settings in the program folder, and lets
 * the page reach the running broadcast through the broadcast bus. BusWebBroadcast turns each
 * WebBroadcast call into a call on the bus. WebPageHost watches the program folder and, through
 * apply, rereads the settings after each change in it. When the settings differ from those last
 * applied, it drops the running server and starts a new one, over HTTPS when the network is
 * allowed. Nothing is served until start is called.
 */
#include "web/web_page_host.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QLoggingCategory>

#include "control/broadcast_bus.h"
#include "web/password_check.h"
#include "web/web_certificate.h"
#include "web/web_server.h"

Q_DECLARE_LOGGING_CATEGORY(lcWeb)

namespace belvane {

// When no item plays but a ring does, playing names the ring's file without its folder; nextStart
// stays invalid when the bus's time text is not ISO date-time.
WebBroadcast::Status BusWebBroadcast::status() {
  Status status;
  status.table = m_bus.tableInUse();
  status.playing = m_bus.playingItem();
  if (status.playing.isEmpty() && !m_bus.ringing().isEmpty())
    status.playing = QFileInfo(m_bus.ringing()).fileName();
  status.nextTitle = m_bus.nextItem();
  status.nextStart = QDateTime::fromString(m_bus.nextItemTime(), Qt::ISODate);
  status.outputState = m_bus.outputState();
  status.muted = m_bus.muted();
  status.noBroadcastToday = m_bus.noBroadcastToday();
  status.alarm = m_bus.alarm();
  return status;
}

QString BusWebBroadcast::ring(const QString& path) { return m_bus.ring(path); }

bool BusWebBroadcast::stop() { return m_bus.StopNow(); }

void BusWebBroadcast::startAlarm() { m_bus.StartAlarm(); }

bool BusWebBroadcast::stopAlarm() { return m_bus.StopAlarm(); }

// With no callback given, a change of the days off made from the page goes no further.
void BusWebBroadcast::daysOffChanged() {
  if (m_daysOffChanged) m_daysOffChanged();
}

WebPageHost::WebPageHost(Parts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)) {
  // The settings file is replaced, not written in place, so the folder is
  // what is watched; other files of the folder changing cost one small read.
  connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &WebPageHost::apply);
}

WebPageHost::~WebPageHost() = default;

// The constructor only connects the watcher; this call begins the watching and makes the first
// apply.
void WebPageHost::start() {
  m_watcher.addPath(m_parts.programFolder);
  apply();
}

void WebPageHost::apply() {
  QString problem;
  const WebPageSettings settings = readWebPageSettings(m_parts.programFolder, &problem);
  // The first run always applies. Later, equal settings keep the running server, so other files
  // changing in the folder never restart it; a problem is reported only along with a change.
  if (m_appliedOnce && settings == m_applied) return;
  m_appliedOnce = true;
  m_applied = settings;
  // The old server goes before a new one is made, which frees its port for it.
  m_server.reset();
  m_address.clear();
  if (!problem.isEmpty()) m_parts.report(problem);
  if (!settings.enabled) return;

  WebServer::Setup setup;
  setup.programFolder = m_parts.programFolder;
  setup.passwordFile = m_parts.passwordFile;
  setup.clock = m_parts.clock;
  setup.broadcast = m_parts.broadcast;
  setup.port = settings.port;
  setup.network = settings.allowNetwork;
  const QString checker = passwordCheckerBesideProgram();
  if (checker.isEmpty()) {
    qCWarning(lcWeb) << "belvane-password-check is missing: passwords are checked in this "
                        "process, which may hold a bell up by some milliseconds";
  } else {
    setup.passwordMatches = passwordCheckApart(checker);
  }
  // The user's pair is used when a certificate file is named, else Belvane's own; a failure leaves
  // the page off.
  if (settings.allowNetwork) {
    const TlsIdentity identity = settings.certificateFile.isEmpty()
                                     ? ownTlsIdentity(m_parts.programFolder)
                                     : namedTlsIdentity(settings.certificateFile, settings.keyFile);
    if (!identity.error.isEmpty()) {
      m_parts.report(QStringLiteral("the web page is off: %1").arg(identity.error));
      return;
    }
    setup.certificate = identity.certificate;
    setup.key = identity.key;
    // Browsers warn about a certificate of Belvane's own making: this is what
    // the user compares their warning with.
    qCInfo(lcWeb).noquote() << "the web page's certificate has the SHA-256 fingerprint"
                            << fingerprint(identity.certificate);
  }
  auto server = std::make_unique<WebServer>(setup);
  QString error;
  // On failure m_server and m_address stay empty.
  if (!server->start(&error)) {
    m_parts.report(error);
    return;
  }
  m_server = std::move(server);
  m_address =
      settings.allowNetwork
          ? QStringLiteral("https://%1:%2/").arg(QHostInfo::localHostName()).arg(settings.port)
          : QStringLiteral("http://127.0.0.1:%1/").arg(settings.port);
  qCInfo(lcWeb).noquote() << "the web page answers at" << m_address;
}

}  // namespace belvane
