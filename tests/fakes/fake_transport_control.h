/*
 * Plays a recorder's transport with no sound. open moves Closed to Stopped, record copies nextTake
 * into take, and save stops and then writes take over the open file. Every mode change goes
 * through setMode, which emits modeChanged only on a real change. Calls are logged with paths cut
 * to their file name.
 */
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "recording/transport_control.h"

namespace belvane {

/// A transport without sound: recording captures `nextTake`, save writes
/// the last take into the open file as the real one does.
class FakeTransportControl final : public TransportControl {
 public:
  bool open(const QString& path) override {
    calls.append(QStringLiteral("open ") + QFileInfo(path).fileName());
    // A path that is not an existing regular file leaves the mode and file as they were.
    if (!QFileInfo(path).isFile()) return false;
    file = path;
    setMode(Mode::Stopped);
    return true;
  }
  void close() override {
    calls.append(QStringLiteral("close"));
    take.clear();
    file.clear();
    setMode(Mode::Closed);
  }
  bool save() override {
    calls.append(QStringLiteral("save"));
    // Saving with nothing open fails. Saving an empty take succeeds without touching the file, so
    // a second save after a successful one leaves the written bytes alone.
    if (m_mode == Mode::Closed) return false;
    stop();
    if (take.isEmpty()) return true;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(take) != take.size())
      return false;
    take.clear();
    return true;
  }
  void record() override {
    if (m_mode == Mode::Closed) return;
    take = nextTake;
    setMode(Mode::Recording);
  }
  void play() override {
    if (m_mode != Mode::Closed) setMode(Mode::Playing);
  }
  void pause() override {
    if (m_mode == Mode::Recording || m_mode == Mode::Playing) setMode(Mode::Paused);
  }
  void stop() override {
    if (m_mode != Mode::Closed) setMode(Mode::Stopped);
  }

  Mode mode() const override { return m_mode; }
  bool pausedRecording() const override { return false; }
  qint64 positionMs() const override { return position; }
  qint64 lengthMs() const override { return length; }
  double level() const override { return 0; }

  /// Pretends the control failed on its own.
  void fail(const QString& message) { Q_EMIT failed(message); }

  QByteArray nextTake = "recorded sound";
  QByteArray take;
  QString file;
  QStringList calls;
  qint64 position = 0;
  qint64 length = 0;

 private:
  void setMode(Mode mode) {
    if (mode == m_mode) return;
    m_mode = mode;
    Q_EMIT modeChanged(mode);
  }
  Mode m_mode = Mode::Closed;
};

}  // namespace belvane
