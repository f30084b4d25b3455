#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

namespace belvane::test {

/// `program` started with `environment` and no input, stopped by the kernel
/// should the test program die. Its output is appended to `logPath`; with
/// `outputPath`, its standard output goes there and only its errors to the
/// log. nullptr when it does not start, and the log says why.
std::unique_ptr<QProcess> startLoggedProcess(const QProcessEnvironment& environment,
                                             const QString& program, const QStringList& arguments,
                                             const QString& logPath,
                                             const QString& outputPath = {});

/// A port of this computer that nothing listens on now.
quint16 freeLoopbackPort();

}  // namespace belvane::test
