#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace belvane::test {

/// What a process holds: open descriptors, threads and resident memory.
struct ProcessResources {
  int descriptors = 0;
  int threads = 0;
  qint64 residentKiB = 0;

  /// Of the process `pid`, or of this one when it is 0.
  static ProcessResources now(qint64 pid = 0) {
    const QString root =
        pid == 0 ? QStringLiteral("/proc/self") : QStringLiteral("/proc/%1").arg(pid);
    ProcessResources resources;
    resources.descriptors =
        int(QDir(root + QStringLiteral("/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                         QDir::System)
                .size());
    QFile status(root + QStringLiteral("/status"));
    if (status.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : status.readAll().split('\n')) {
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        if (line.startsWith("Threads:")) resources.threads = value.toInt();
        if (line.startsWith("VmRSS:")) resources.residentKiB = value.split(' ').first().toLongLong();
      }
    }
    return resources;
  }
};

}  // namespace belvane::test
