#pragma once

#include <QString>
#include <functional>

namespace belvane {

/// Whether `typed` is the password whose hash is `stored`.
using PasswordCheck = std::function<bool(const QString& stored, const QString& typed)>;

/// The check run by the program `checker` (belvane-password-check) in a
/// process of its own, the password handed over on its standard input: the
/// hash's working memory then never stalls the broadcaster's threads. A
/// checker that cannot be run says no, and the log says why.
PasswordCheck passwordCheckApart(const QString& checker);

/// belvane-password-check beside the running program, or empty.
QString passwordCheckerBesideProgram();

}  // namespace belvane
