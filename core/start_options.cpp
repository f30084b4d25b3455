/*
 * Reads Belvane's command line and picks the program folder it starts on. parseStartOptions
 * registers the options on a caller's parser and fills StartOptions, with messages taken from the
 * text table by number. chooseProgramFolder then applies the order given folder, current folder
 * holding the default table, per-user folder, using whyNotUsable to check that a folder exists, is
 * a directory and can take new files. None of these functions creates or changes anything on disk.
 */
#include "core/start_options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/program_table.h"
#include "core/text_table.h"

namespace belvane {
namespace {

// Option names as typed after two dashes; folder and plan are the two that take a value.
const QString kFolderOption = QStringLiteral("folder");
const QString kTrayOption = QStringLiteral("tray");
const QString kHeadlessOption = QStringLiteral("headless");
const QString kSystemBusOption = QStringLiteral("system-bus");
const QString kPlanOption = QStringLiteral("plan");

// A folder that cannot take a new file (a lock, a table) is refused before
// anything is tried in it.
QString whyNotUsable(const QString& folder) {
  const QFileInfo info(folder);
  const QString shown = QDir::toNativeSeparators(folder);
  if (!info.exists()) return LoadText(21002).arg(shown);
  if (!info.isDir()) return LoadText(21003).arg(shown);
  // Making a file in a directory needs both write and search (execute) permission on it.
  if (!info.isWritable() || !info.isExecutable()) return LoadText(21004).arg(shown);
  return {};
}

}  // namespace

bool parseStartOptions(QCommandLineParser& parser, const QStringList& arguments,
                       StartOptions* options, QString* error) {
  // The help text names the per-user folder, showing where a start with no folder lands.
  parser.setApplicationDescription(
      LoadText(21009).arg(QDir::toNativeSeparators(perUserProgramFolder())));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption(QCommandLineOption(kFolderOption, LoadText(21007), QStringLiteral("folder")));
  parser.addOption(QCommandLineOption(kTrayOption, LoadText(21008)));
  parser.addOption(QCommandLineOption(kHeadlessOption, LoadText(21011)));
  parser.addOption(QCommandLineOption(kSystemBusOption, LoadText(21014)));
  parser.addOption(QCommandLineOption(kPlanOption, LoadText(21037), QStringLiteral("date")));
  parser.addPositionalArgument(QStringLiteral("[days]"), QString());
  // Unknown options and missing values fail here, and Qt's own message is passed on unchanged.
  if (!parser.parse(arguments)) {
    *error = parser.errorText();
    return false;
  }
  QStringList positional = parser.positionalArguments();
  if (parser.isSet(kPlanOption)) {
    options->planFrom = QDate::fromString(parser.value(kPlanOption), Qt::ISODate);
    if (!options->planFrom.isValid()) {
      *error = LoadText(21038).arg(parser.value(kPlanOption));
      return false;
    }
    // A positional day count is read only together with --plan; without it any positional argument
    // is refused below.
    if (!positional.isEmpty()) {
      bool ok = false;
      options->planDays = positional.takeFirst().toInt(&ok);
      // Accepted counts run from 1 to kMaxPlanDays; the message quotes the parser's first
      // positional argument, since takeFirst already removed it from the copy.
      if (!ok || options->planDays < 1 || options->planDays > kMaxPlanDays) {
        *error = LoadText(21039).arg(parser.positionalArguments().first());
        return false;
      }
    }
  }
  // Whatever is left, any positional argument without --plan or any after the count, is refused as
  // a whole.
  if (!positional.isEmpty()) {
    *error = LoadText(21010).arg(positional.join(QLatin1Char(' ')));
    return false;
  }
  // A null folder means --folder was not given, which chooseProgramFolder reads as no folder asked
  // for.
  options->folder = parser.isSet(kFolderOption) ? parser.value(kFolderOption) : QString();
  // An empty --folder "" is still a folder asked for, and refused as such.
  if (parser.isSet(kFolderOption) && options->folder.isNull()) options->folder = QLatin1String("");
  options->inTray = parser.isSet(kTrayOption);
  options->headless = parser.isSet(kHeadlessOption);
  options->systemBus = parser.isSet(kSystemBusOption);
  return true;
}

QString perUserProgramFolder() {
  return joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                  QStringLiteral("belvane"));
}

bool isProgramFolder(const QString& folder) {
  return QFileInfo(joinPath(folder, QLatin1String(kDefaultTableName))).isFile();
}

FolderChoice chooseProgramFolder(const StartOptions& options, const QString& currentFolder,
                                 const QString& perUserFolder) {
  FolderChoice choice;
  // Null, not empty, marks a folder as not given; an empty or blank given folder is refused rather
  // than falling through to the other choices.
  if (!options.folder.isNull()) {
    choice.source = FolderChoice::Source::Given;
    if (options.folder.trimmed().isEmpty()) {
      choice.refusal = LoadText(21006);
      return choice;
    }
    // A relative folder is resolved against `currentFolder`; for example `../bells` from `/srv/a`
    // becomes `/srv/bells`.
    choice.folder = QDir::cleanPath(QDir(currentFolder).absoluteFilePath(options.folder));
    choice.refusal = whyNotUsable(choice.folder);
    return choice;
  }
  // Only a folder already holding the default table counts, so an arbitrary working directory is
  // never adopted.
  if (isProgramFolder(currentFolder)) {
    choice.source = FolderChoice::Source::Current;
    choice.folder = QDir::cleanPath(currentFolder);
    return choice;
  }
  choice.source = FolderChoice::Source::PerUser;
  choice.folder = QDir::cleanPath(perUserFolder);
  // Made at start when missing; one that is there must take files.
  if (QFileInfo::exists(choice.folder)) choice.refusal = whyNotUsable(choice.folder);
  return choice;
}

}  // namespace belvane
