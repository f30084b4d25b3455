#include "platform/m3u_playlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace belvane {

namespace {

QString decode(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  // Playlists written on Windows are often in its ANSI code page, not UTF-8.
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

// Leaves out lines that name anything but a local file; returns the path as
// written, or empty.
QString localPathOf(const QString& line) {
  static const QRegularExpression kOtherUri(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
  if (line.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    return QUrl(line).toLocalFile();
  }
  if (kOtherUri.match(line).hasMatch()) return {};
  // Playlists carried over from Windows separate folders with '\'.
  return QString(line).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

}  // namespace

QStringList readM3uPlaylist(const QString& path) {
  // A pipe or a device would block the read for good.
  if (!QFileInfo(path).isFile()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.read(kM3uMaxBytes);
  if (bytes.contains('\0')) return {};
  // A cut-off last line would name a file that was never meant.
  if (!file.atEnd()) bytes.truncate(bytes.lastIndexOf('\n') + 1);

  const QDir folder = QFileInfo(path).absoluteDir();
  QStringList entries;
  const QStringList lines = decode(bytes).split(QLatin1Char('\n'));
  for (const QString& rawLine : lines) {
    if (entries.size() >= kM3uMaxEntries) break;
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QString local = localPathOf(line);
    if (local.isEmpty()) continue;
    entries.append(QDir::cleanPath(folder.absoluteFilePath(local)));
  }
  return entries;
}

}  // namespace belvane
