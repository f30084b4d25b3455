#pragma once

#include <glib.h>

#include <QString>
#include <QStringList>

namespace belvane::test {

/// The program and arguments that a desktop reading the desktop entry at
/// `path` starts, read the way GLib's launcher reads them: the key file's
/// string escapes undone, then the shell-like quoting, then `%%` as `%`.
/// `error` is filled when the file or its Exec line cannot be read.
inline QStringList execArguments(const QString& path, QString* error) {
  GKeyFile* file = g_key_file_new();
  GError* failure = nullptr;
  QStringList arguments;
  gchar* exec = nullptr;
  gchar** argv = nullptr;
  const QByteArray name = path.toLocal8Bit();
  if (g_key_file_load_from_file(file, name.constData(), G_KEY_FILE_NONE, &failure) &&
      (exec = g_key_file_get_string(file, "Desktop Entry", "Exec", &failure)) &&
      g_shell_parse_argv(exec, nullptr, &argv, &failure)) {
    for (gchar** argument = argv; *argument; ++argument) {
      arguments.append(
          QString::fromUtf8(*argument).replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
  } else {
    *error = QString::fromUtf8(failure ? failure->message : "unknown");
  }
  if (failure) g_error_free(failure);
  g_strfreev(argv);
  g_free(exec);
  g_key_file_free(file);
  return arguments;
}

}  // namespace belvane::test
