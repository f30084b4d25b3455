#pragma once

#include <QObject>
#include <QString>
#include <chrono>

namespace belvane {

/// Where a zone's sound goes: the amplifiers of one building, reached over
/// the network and heard only after a buffer of their own.
class ZoneOutput : public QObject {
  Q_OBJECT
 public:
  using Clock = std::chrono::steady_clock;
  using QObject::QObject;
  ~ZoneOutput() override = default;

  /// Sends the file so that its first sound is heard at `heardAt`, or as
  /// soon as can be when that is too close, and none of it after `cutAt`.
  /// The sound playing goes on until then. Each sound has an `id` of the
  /// caller's, which its signals carry.
  virtual void play(int id, const QString& path, Clock::time_point heardAt,
                    Clock::time_point cutAt = Clock::time_point::max()) = 0;
  /// Drops sound `id`, playing or waiting, without a signal.
  virtual void stop(int id) = 0;
  /// How long before it is to be heard a file must be handed over.
  virtual int leadMs() const = 0;
  /// How much later than it is sent a sound is heard.
  virtual int bufferMs() const = 0;

 Q_SIGNALS:
  /// All of sound `id` has been sent: it is heard to its end a buffer later.
  void finished(int id);
  /// Nothing (more) of sound `id` will be heard, and why.
  void failed(int id, const QString& why);
  /// Sound `id` is sent, but some of the zone will not hear it, and why.
  void missed(int id, const QString& why);
};

}  // namespace belvane
