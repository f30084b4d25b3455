// belvanectl: asks the Belvane broadcasting on this computer what it plays,
// and tells it to stop, ring, re-plan or end. Exit codes are for scripts:
// 0 done, 1 refused by the broadcaster, 2 wrong usage, 3 no broadcaster.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "control/broadcast_client.h"
#include "core/broadcast_history.h"

using namespace belvane;

namespace {

// Each failure path in main returns one of these codes through fail().
enum ExitCode { kDone = 0, kRefused = 1, kUsage = 2, kNoBroadcaster = 3 };

// say writes a line to standard output. fail writes to standard error and hands back its code, so
// main can return it directly.
void say(const QString& text) { std::printf("%s\n", qPrintable(text)); }

int fail(int code, const QString& text) {
  std::fprintf(stderr, "belvanectl: %s\n", qPrintable(text));
  return code;
}

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// Only when both the title and the time are missing does it say nothing more today. A title with
// an unreadable time prints the title, then " at " followed by an empty time. For example, the
// title "Bell" with a time whose clock reads 10:15:00 prints "Bell at 10:15:00".
QString nextText(const QVariantMap& status) {
  const QString title = status.value(QStringLiteral("NextItem")).toString();
  const QDateTime at =
      QDateTime::fromString(status.value(QStringLiteral("NextItemTime")).toString(), Qt::ISODate);
  if (title.isEmpty() && !at.isValid()) return QStringLiteral("nothing more today");
  return QStringLiteral("%1 at %2").arg(title, at.toString(QStringLiteral("HH:mm:ss")));
}

// The Playing line chooses in a fixed order: a sounding alarm first, then the playing item (with
// its file when known), then a ringing sound, otherwise nothing.
void printStatus(const QVariantMap& status) {
  const QString playing = status.value(QStringLiteral("PlayingItem")).toString();
  const QString file = status.value(QStringLiteral("PlayingFile")).toString();
  const QString ringing = status.value(QStringLiteral("Ringing")).toString();
  say(QStringLiteral("Folder: ") +
      QDir::toNativeSeparators(status.value(QStringLiteral("ProgramFolder")).toString()));
  say(QStringLiteral("Table: ") + status.value(QStringLiteral("TableInUse")).toString());
  const QString alarm = status.value(QStringLiteral("Alarm")).toString();
  if (!alarm.isEmpty()) {
    say(QStringLiteral("Playing: ALARM ") + alarm);
  } else if (!playing.isEmpty()) {
    say(QStringLiteral("Playing: ") + playing + (file.isEmpty() ? QString() : " (" + file + ")"));
  } else if (!ringing.isEmpty()) {
    say(QStringLiteral("Playing: ringing ") + ringing);
  } else {
    say(QStringLiteral("Playing: nothing"));
  }
  say(QStringLiteral("Next: ") + nextText(status));
  say(QStringLiteral("No broadcast today: ") +
      yesNo(status.value(QStringLiteral("NoBroadcastToday")).toBool()));
  say(QStringLiteral("Output: ") + status.value(QStringLiteral("OutputState")).toString());
  say(QStringLiteral("Muted: ") + yesNo(status.value(QStringLiteral("Muted")).toBool()));
}

}  // namespace

// Every command is checked against its words before the bus is touched, so wrong usage exits with
// 2 even when no broadcaster runs. Only after that is the broadcaster looked up. The command then
// goes one of three ways: history reads the history store, status and next read properties, and
// every other command calls a bus method.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("belvanectl"));
  QCoreApplication::setApplicationVersion(QStringLiteral("4.1"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Shows and controls the Belvane that broadcasts on this computer.\n\n"
      "Commands:\n"
      "  status      the folder, table in use, playing and next item, day off, output, mute\n"
      "  next        the next item and its time\n"
      "  stop        ends the playing item now, as its end would\n"
      "  ring FILE   plays a sound file now, outside the table\n"
      "  alarm start sounds the alarm until it is stopped, at once\n"
      "  alarm stop  stops the alarm\n"
      "  history [DATE]  what happened on DATE (yyyy-MM-dd; today without it)\n"
      "  restart     plans the day afresh from now\n"
      "  quit        ends the broadcasting Belvane\n\n"
      "Exit codes: 0 done, 1 refused by Belvane, 2 wrong usage, 3 no Belvane broadcasting."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption folderOption(
      QStringLiteral("folder"), QStringLiteral("Only the Belvane broadcasting from <folder>."),
      QStringLiteral("folder"));
  const QCommandLineOption systemOption(QStringLiteral("system"),
                                        QStringLiteral("The Belvane service on the system bus."));
  parser.addOption(folderOption);
  parser.addOption(systemOption);
  parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."));
  // parse() is used rather than process(), so a bad option goes through fail() and exits with the
  // usage code 2.
  if (!parser.parse(QCoreApplication::arguments())) return fail(kUsage, parser.errorText());
  // showHelp(kDone) and showVersion() both end the program here.
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(kDone);
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();

  const QStringList words = parser.positionalArguments();
  const QString command = words.value(0);
  // ring and alarm take exactly one further word; every other command except history takes none.
  const bool twoWords = command == QLatin1String("ring") || command == QLatin1String("alarm");
  const QStringList known{"status", "next", "stop", "ring", "alarm", "history", "restart", "quit"};
  // The date is worked out for every command but is checked only for history. A second word that
  // is not an ISO date gives an invalid QDate.
  const QDate historyDay =
      words.size() > 1 ? QDate::fromString(words.value(1), Qt::ISODate) : QDate::currentDate();
  // history accepts one word, or two words with a valid date. For example, "history yesterday"
  // fails here and exits with the usage code.
  const bool historyWordsKnown =
      command != QLatin1String("history") || (words.size() <= 2 && historyDay.isValid());
  const bool alarmWordKnown =
      command != QLatin1String("alarm") || QStringList{"start", "stop"}.contains(words.value(1));
  // history is exempt from this count because historyWordsKnown already limits its words.
  const bool wordCountRight =
      command == QLatin1String("history") || words.size() == (twoWords ? 2 : 1);
  // An empty command line fails here too, since an empty command is not in known.
  if (!known.contains(command) || !wordCountRight || !alarmWordKnown || !historyWordsKnown) {
    return fail(kUsage,
                QStringLiteral("usage: belvanectl [--folder DIR] [--system] status | next | stop "
                               "| ring FILE | alarm start|stop | history [DATE] | restart | quit"));
  }

  BroadcastClient client(parser.isSet(systemOption) ? QDBusConnection::systemBus()
                                                    : QDBusConnection::sessionBus());
  QString error;
  QString folder;
  // The folder is made absolute from the caller's own working directory. It stays empty when
  // --folder is not given.
  if (parser.isSet(folderOption)) folder = QFileInfo(parser.value(folderOption)).absoluteFilePath();
  if (!client.find(folder, 0, &error)) return fail(kNoBroadcaster, error);

  // The bus is used only to learn the program folder. The history itself is then opened read-only
  // from that folder.
  if (command == QLatin1String("history")) {
    const QVariantMap status = client.status(&error);
    // An empty status map is taken to mean the broadcaster could not be reached.
    if (status.isEmpty()) return fail(kNoBroadcaster, error);
    const BroadcastHistory history = BroadcastHistory::readOnly(
        status.value(QStringLiteral("ProgramFolder")).toString(), &error);
    if (!history.isOpen()) return fail(kRefused, error);
    const QList<HistoryEvent> events = history.events(historyDay, historyDay, &error);
    // error is checked on its own because an empty list of events is a valid answer for a quiet
    // day.
    if (!error.isEmpty()) return fail(kRefused, error);
    for (const HistoryEvent& event : events) {
      QStringList parts{event.at.time().toString(QStringLiteral("HH:mm:ss")),
                        historyKindName(event.kind)};
      // Empty fields are skipped, so the columns that follow the kind vary from event to event.
      for (const QString& part : {event.title, event.file, event.detail}) {
        if (!part.isEmpty()) parts << part;
      }
      // A bell that was not heard stands out.
      say((event.isMiss() ? QStringLiteral("!! ") : QStringLiteral("   ")) +
          parts.join(QStringLiteral("  ")));
    }
    if (events.isEmpty()) say(QStringLiteral("nothing on ") + historyDay.toString(Qt::ISODate));
    return kDone;
  }

  if (command == QLatin1String("status") || command == QLatin1String("next")) {
    const QVariantMap status = client.status(&error);
    if (status.isEmpty()) return fail(kNoBroadcaster, error);
    if (command == QLatin1String("next")) {
      say(nextText(status));
    } else {
      printStatus(status);
    }
    return kDone;
  }

  // Each remaining command maps to one bus method. Because of the earlier check against known, the
  // final else can only be quit.
  QDBusMessage reply;
  if (command == QLatin1String("stop")) {
    reply = client.call(QStringLiteral("StopNow"));
  } else if (command == QLatin1String("ring")) {
    // Named from where the caller stands; the broadcaster may stand elsewhere.
    reply = client.call(QStringLiteral("RingFile"), {QFileInfo(words[1]).absoluteFilePath()});
  } else if (command == QLatin1String("alarm")) {
    reply = client.call(words[1] == QLatin1String("start") ? QStringLiteral("StartAlarm")
                                                           : QStringLiteral("StopAlarm"));
  } else if (command == QLatin1String("restart")) {
    reply = client.call(QStringLiteral("RestartSchedule"));
  } else {
    reply = client.call(QStringLiteral("Quit"));
  }
  // ServiceUnknown means the broadcaster vanished between find and the call, which gives exit code
  // 3. Any other error counts as a refusal, code 1, and passes on the broadcaster's message.
  if (reply.type() != QDBusMessage::ReplyMessage) {
    const bool gone =
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown");
    return fail(gone ? kNoBroadcaster : kRefused, reply.errorMessage());
  }
  // StopNow and StopAlarm answer with a bool, whereas StartAlarm answers with nothing, so alarm
  // start returns without printing. For stop there is no second word, so it goes on to the check.
  // A missing or false answer prints nothing was playing.
  if (command == QLatin1String("stop") || command == QLatin1String("alarm")) {
    if (words.value(1) == QLatin1String("start")) return kDone;
    const bool stopped = !reply.arguments().isEmpty() && reply.arguments().first().toBool();
    say(stopped ? QStringLiteral("stopped") : QStringLiteral("nothing was playing"));
  }
  return kDone;
}
