#pragma once

#include <QString>
#include <QtGlobal>

namespace belvane {

/// Whether and how the broadcaster serves its web page: one item a line,
/// served (`1`) or not (`0`), the port, other computers allowed (`1`) or
/// not (`0`), then the certificate and key files the user named, quoted.
inline constexpr const char* kWebPageFile = "webpage.txt";

struct WebPageSettings {
  bool enabled = false;  // off by default
  quint16 port = 8080;
  /// false: this computer only, over plain HTTP; true: every address, over
  /// HTTPS only.
  bool allowNetwork = false;
  /// Empty: Belvane's own certificate, made at first use.
  QString certificateFile;
  QString keyFile;

  bool operator==(const WebPageSettings&) const = default;
};

/// A missing file gives the defaults; a damaged one gives the defaults (page
/// off) and `problem` says why. `problem` is cleared otherwise.
WebPageSettings readWebPageSettings(const QString& programFolder, QString* problem = nullptr);

/// Replaces the file atomically. A certificate without its key (or the
/// other way round), port 0, or a file name the format cannot hold is
/// refused, so that what is stored always reads back as it was given.
bool storeWebPageSettings(const QString& programFolder, const WebPageSettings& settings,
                          QString* error);

/// Where a browser finds the page: http://127.0.0.1:PORT/ while only this
/// computer may come, https://HOSTNAME:PORT/ when other computers may.
QString webPageAddress(const WebPageSettings& settings, const QString& hostName);

}  // namespace belvane
