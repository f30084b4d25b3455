#pragma once

#include <QByteArray>
#include <QString>

namespace belvane {

/// Where the desktop finds the programs it starts at login, after the XDG
/// autostart rules: `$XDG_CONFIG_HOME/autostart/belvane.desktop`. Belvane
/// starts at login exactly when this file exists.
QString autostartFilePath();
bool startsAtLogin();

/// `argument` as the Exec key of a desktop entry holds it: quoted in whole,
/// with the quoting characters escaped, `%` doubled so that it is no field
/// code, and the escapes of a string value applied over that.
QString execArgument(const QString& argument);

/// The desktop entry that starts `program` at login on `programFolder`, in
/// the notification area.
QByteArray autostartEntry(const QString& program, const QString& programFolder);

/// Writes the entry (making the autostart folder when missing), or removes
/// it; removing an entry that is not there succeeds.
bool writeAutostartEntry(const QString& program, const QString& programFolder, QString* error);
bool removeAutostartEntry(QString* error);

}  // namespace belvane
