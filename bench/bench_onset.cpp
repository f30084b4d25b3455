// Measures on recorded sound how long after its due moment (its start second
// plus one) an item is heard, for each kind of content, on a private sound
// server. A bare paplay of the same sound, decoded beforehand, started by the
// same ticker two seconds later, is measured in the same recording: the
// difference of the two cancels the recording's own delay, and the file's own
// silent lead-in (an encoder's priming) is in both. The reference asks the
// server for the same latency as the player's output, because the monitor
// loses more of a new stream's first moments the deeper its buffer.
//
//   bench_onset [starts-per-kind] [--busy]
//
// --busy keeps the event loop as busy as a user in the windows would: a
// 10,000-row table saved in time order and a folder of 500 sound files
// measured, over and over, while the items play.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>

#include "bench/bench_figures.h"
#include "core/duration_probe.h"
#include "core/scheduler.h"
#include "core/table_storage.h"
#include "editing/sorted_rewrite.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_mixer.h"
#include "platform/gst_duration_probe.h"
#include "platform/gst_player.h"
#include "platform/second_ticker.h"
#include "platform/system_clock.h"
#include "support/pulse_rig.h"
#include "support/test_media.h"
#include "support/wav_clip.h"

using namespace belvane;
using namespace belvane::test;

namespace {

constexpr int kToneMs = 300;
constexpr double kLoud = 0.02;
constexpr int kWindowMs = 2;
// What the decoded-ahead output asks of the sound server.
constexpr int kPlayerOutputLatencyMs = 500;

// How the player's decoder reads a file, for paplay to play the same sound.
QStringList decoderFor(const QString& file) {
  if (!file.endsWith(QLatin1String(".mid"))) return {QStringLiteral("decodebin")};
  return {QStringLiteral("midiparse"), QStringLiteral("!"), QStringLiteral("fluiddec"),
          QStringLiteral("soundfont=") + QLatin1String(GstPlayer::kGeneralMidiSoundFont),
          QStringLiteral("synth-gain=%1").arg(GstPlayer::kMidiGain)};
}

struct Kind {
  QString name;
  QString file;    // empty for a folder item
  QString folder;  // the folder of a folder item
  QString heard;   // the file heard first, when it is not `file`
};

ProgramItem item(const QDateTime& due, const Kind& kind) {
  ProgramItem row;
  row.time = due.time().toString(QStringLiteral("HH:mm:ss"));
  row.title = kind.name;
  row.long_ = QStringLiteral("1");
  row.off = row.WaitToEnd = QStringLiteral("0");
  row.BFSX = QStringLiteral("1");
  row.FileOrDir = kind.folder.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
  row.file1 = kind.file;
  row.dir = kind.folder;
  return row;
}

QString summary(const std::vector<double>& values) {
  return bench::medianAndMax(values, QStringLiteral("starts"));
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("belvane.*.info=false"));
  QTextStream out(stdout);
  const QStringList arguments = app.arguments();
  const bool busy = arguments.contains(QStringLiteral("--busy"));
  int starts = 20;
  for (const QString& argument : arguments.mid(1)) {
    if (argument.toInt() > 0) starts = argument.toInt();
  }

  PulseRig rig;
  QString error;
  if (!rig.start(&error)) {
    out << "no sound server: " << error << "\n";
    return 1;
  }
  QTemporaryDir dir;
  const auto path = [&dir](const QString& name) { return dir.filePath(name); };
  writeSineWav(path(QStringLiteral("tone.wav")), 440, kToneMs);
  convertWav(path(QStringLiteral("tone.wav")), path(QStringLiteral("tone.mp3")), &error);
  convertWav(path(QStringLiteral("tone.wav")), path(QStringLiteral("tone.wma")), &error);
  convertWav(path(QStringLiteral("tone.wav")), path(QStringLiteral("tone.aif")), &error);
  writeBytes(path(QStringLiteral("tune.mid")), midiFile({69}, kToneMs));
  writeBytes(path(QStringLiteral("tones.m3u")), "tone.wav\ntone.mp3\n");
  QDir(dir.path()).mkdir(QStringLiteral("folder"));
  for (const char* name : {"a.wav", "b.wav", "c.wav"})
    writeSineWav(path(QStringLiteral("folder/") + name), 440, kToneMs);

  const QList<Kind> kinds = {
      {QStringLiteral("wav"), path(QStringLiteral("tone.wav"))},
      {QStringLiteral("mp3"), path(QStringLiteral("tone.mp3"))},
      {QStringLiteral("wma"), path(QStringLiteral("tone.wma"))},
      {QStringLiteral("aif"), path(QStringLiteral("tone.aif"))},
      {QStringLiteral("mid"), path(QStringLiteral("tune.mid"))},
      {QStringLiteral("m3u"),
       path(QStringLiteral("tones.m3u")),
       {},
       path(QStringLiteral("tone.wav"))},
      {QStringLiteral("folder"),
       {},
       path(QStringLiteral("folder")),
       path(QStringLiteral("folder/a.wav"))},
  };

  QMap<QString, QString> referenceOf;
  for (const Kind& kind : kinds) {
    if (!kind.file.isEmpty() && !QFile::exists(kind.file)) {
      out << "cannot make the " << kind.name << " file: " << error << "\n";
      return 1;
    }
    referenceOf[kind.name] = path(kind.name + QStringLiteral("-reference.wav"));
    const QString heard = kind.heard.isEmpty() ? kind.file : kind.heard;
    if (!decodeToWav(heard, decoderFor(heard), referenceOf[kind.name], &error)) {
      out << "cannot decode the " << kind.name << " file for paplay: " << error << "\n";
      return 1;
    }
  }

  // Item i is due at second base + 4i and heard from base + 4i + 1 to its end
  // a second later (a file shorter than its item plays again); the reference
  // plays at base + 4i + 3.
  const QDateTime now = QDateTime::currentDateTime();
  const QDateTime base = now.addMSecs(-now.time().msec()).addSecs(4);
  if (base.date() != base.addSecs(4 * starts * kinds.size() + 10).date()) {
    out << "too close to midnight\n";
    return 1;
  }
  QList<ProgramItem> rows;
  std::vector<QString> kindAt;
  for (int round = 0; round < starts; ++round) {
    for (const Kind& kind : kinds) {
      rows.append(item(base.addSecs(4 * qsizetype(kindAt.size())), kind));
      kindAt.push_back(kind.name);
    }
  }
  const QString table = path(QStringLiteral("list.mdb"));
  TableCursor::createProgramTable(table);
  TableCursor::appendRows(table, rows);

  // What a busy user makes the event loop do.
  const QString bigTable = path(QStringLiteral("big.mdb"));
  GstDurationProbe probe;
  DurationTotal total(probe);
  QStringList manyFiles;
  QTimer busyTimer;
  int saved = 0;  // outlives the block below: the timer counts with it
  if (busy) {
    TableCursor::createProgramTable(bigTable);
    QList<ProgramItem> big;
    for (int i = 0; i < 10000; ++i) big.append(item(base.addSecs(i * 8 - 40000), kinds[0]));
    TableCursor::appendRows(bigTable, big);
    QDir(dir.path()).mkdir(QStringLiteral("many"));
    for (int i = 0; i < 500; ++i) {
      const QString file = path(QStringLiteral("many/%1.wav").arg(i));
      QFile::copy(path(QStringLiteral("tone.wav")), file);
      manyFiles.append(file);
    }
    QObject::connect(&total, &DurationTotal::finished, &total,
                     [&] { QTimer::singleShot(100, &total, [&] { total.start(manyFiles); }); });
    total.start(manyFiles);
    busyTimer.setInterval(1700);
    QObject::connect(&busyTimer, &QTimer::timeout, &busyTimer, [&] {
      SaveItemSorted(bigTable, path(QStringLiteral("scratch.mdb")),
                     item(base.addSecs(++saved * 2 + 1), kinds[0]), {});
    });
    busyTimer.start();
  }

  SystemClock clock;
  GstPlayer player;
  FakeMixer mixer;
  FakeBroadcastView view;
  Scheduler scheduler(clock, player, mixer, view, dir.path());
  scheduler.SelectDayTable();
  scheduler.planFromNow();

  if (!rig.startRecording(path(QStringLiteral("heard.wav")), &error)) {
    out << "cannot record: " << error << "\n";
    return 1;
  }
  const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();
  const qint64 baseMs = base.toMSecsSinceEpoch();
  SecondTicker ticker;
  QObject::connect(&ticker, &SecondTicker::tick, &scheduler, [&] {
    scheduler.tick();
    const qint64 second = (QDateTime::currentMSecsSinceEpoch() - baseMs) / 1000;
    if (second >= 0 && second % 4 == 3 && second / 4 < qint64(kindAt.size())) {
      auto* paplay = new QProcess(&app);
      paplay->setProcessChannelMode(QProcess::MergedChannels);
      QObject::connect(paplay, &QProcess::finished, paplay, &QObject::deleteLater);
      paplay->start(QStringLiteral("paplay"),
                    {QStringLiteral("--device=") + PulseRig::kOutputSink,
                     QStringLiteral("--latency-msec=%1").arg(kPlayerOutputLatencyMs),
                     referenceOf.value(kindAt[size_t(second / 4)])});
    }
  });
  ticker.start();
  const int runMs =
      int(QDateTime::currentDateTime().msecsTo(base)) + 4000 * int(kindAt.size()) + 2000;
  QTimer::singleShot(runMs, &app, &QCoreApplication::quit);
  app.exec();
  ticker.stop();
  busyTimer.stop();
  total.cancel();
  if (!rig.stopRecording(&error)) {
    out << "recording failed: " << error << "\n";
    return 1;
  }

  const std::optional<WavClip> clip = WavClip::read(path(QStringLiteral("heard.wav")), &error);
  if (!clip) {
    out << "cannot read the recording: " << error << "\n";
    return 1;
  }
  // The recording's own delay drifts over a long run, so each start is
  // compared with the reference played two seconds after it.
  std::map<qint64, double> onsetAt;  // slot -> delay after the slot's second
  int unexpected = 0;
  // A sound belongs to the second nearest to it once the recording's delay
  // last seen on a reference is taken off.
  double recordingDelayMs = 0;
  for (const WavClip::Span& span : clip->soundingSpans(kLoud, 200, kWindowMs)) {
    const double heardMs = double(recordingStartMs - baseMs) + span.fromMs;
    const auto slot = qint64(std::lround((heardMs - recordingDelayMs) / 1000.0));
    const qint64 index = slot / 4;
    if (slot < 0 || index >= qint64(kindAt.size()) || slot % 4 == 0 || slot % 4 == 2 ||
        onsetAt.count(slot)) {
      ++unexpected;
      continue;
    }
    onsetAt[slot] = heardMs - double(slot) * 1000.0;
    if (slot % 4 == 3) recordingDelayMs = onsetAt[slot];
  }

  out << "onset after the due second" << (busy ? ", windows busy" : "")
      << ", less that of a bare paplay of the same sound started two seconds later on the same "
         "ticker:\n";
  std::vector<double> references;
  for (const auto& [slot, delay] : onsetAt) {
    if (slot % 4 == 3) references.push_back(delay);
  }
  out << "  paplay alone (with the recording's own, drifting delay): " << summary(references)
      << "\n";
  int missed = 0;
  for (const Kind& kind : kinds) {
    std::vector<double> relative;
    for (size_t index = 0; index < kindAt.size(); ++index) {
      if (kindAt[index] != kind.name) continue;
      const auto item = onsetAt.find(qint64(index) * 4 + 1);
      const auto reference = onsetAt.find(qint64(index) * 4 + 3);
      if (item == onsetAt.end() || reference == onsetAt.end()) {
        ++missed;
        continue;
      }
      relative.push_back(item->second - reference->second);
    }
    out << "  " << kind.name << ": " << summary(relative) << "\n";
  }
  if (missed) out << "  " << missed << " starts not heard in their second\n";
  if (unexpected) out << "  " << unexpected << " sounds heard outside any expected second\n";
  return 0;
}
