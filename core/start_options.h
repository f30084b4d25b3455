#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace belvane {

/// What Belvane's command line asks for.
struct StartOptions {
  /// The program folder named by --folder, as written; null when not given.
  QString folder;
  /// Start in the notification area without showing the main window.
  bool inTray = false;
  /// Broadcast without any window, as a service of the system's.
  bool headless = false;
  /// Offer the control interface on the system bus, not the session's.
  bool systemBus = false;
  /// Print the plan of the days from this date on instead of broadcasting.
  QDate planFrom;
  int planDays = 1;
};

inline constexpr int kMaxPlanDays = 400;

/// The exit code of a start refused for what its command line says.
inline constexpr int kRefusedStartExitCode = 2;

/// Sets Belvane's options up on `parser` and reads `arguments` (the program's
/// name first). False, with `error` filled, for an unknown option or a
/// missing value. Help and version are left to the caller, through `parser`.
bool parseStartOptions(QCommandLineParser& parser, const QStringList& arguments,
                       StartOptions* options, QString* error);

/// The program folder of a Belvane started neither on a folder nor in one:
/// `belvane` under the user's data folder (`$XDG_DATA_HOME`, by default
/// `~/.local/share`). It may not exist yet.
QString perUserProgramFolder();

/// Whether `folder` already is a program folder: it holds the default table,
/// which every start lays out.
bool isProgramFolder(const QString& folder);

struct FolderChoice {
  enum class Source { Given, Current, PerUser };
  /// Absolute and clean; the per-user folder may still have to be made.
  QString folder;
  Source source = Source::Current;
  /// Why Belvane must not start; empty when it may.
  QString refusal;
};

/// Which program folder Belvane starts on: the one --folder names, which
/// must be a folder Belvane may write in; else the current folder when it is
/// a program folder; else the per-user folder. Looks, never makes or writes.
FolderChoice chooseProgramFolder(const StartOptions& options, const QString& currentFolder,
                                 const QString& perUserFolder);

}  // namespace belvane
