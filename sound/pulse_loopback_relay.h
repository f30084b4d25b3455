#pragma once

#include <QByteArray>
#include <cstdint>

#include "sound/mixer_module.h"

struct pa_context;
struct pa_module_info;
struct pa_sink_input_info;
struct pa_threaded_mainloop;

namespace belvane {

/// The line input played to the output by the sound server itself: its
/// loopback module runs inside the server's own audio threads, so a busy
/// machine does not make it stutter the way a client copying samples does.
///
/// Made ready, the loopback is loaded with its stream muted; a switch then
/// only changes that mute, which the server applies to sound it has already
/// mixed, so it is heard within a few milliseconds. A loopback just loaded
/// passes nothing for about a second, so it is made ready a little before it
/// is wanted; switched on without being ready it is loaded then, and heard
/// late. While neither ready nor heard it is unloaded: a loaded loopback
/// keeps the input captured and the output awake all day. It is unloaded
/// when the relay goes, and one left behind by a copy that died is unloaded
/// when the next copy first reaches the server.
///
/// Requests go to the server from a thread of libpulse's own; setHeard never
/// waits for an answer.
class PulseLoopbackRelay final : public LineRelay {
 public:
  /// What lies between the line and the output; the server holds about this
  /// much sound in hand against a late wake-up. The server's own default:
  /// a machine busy compiling starved a 60 ms loopback for about 100 ms.
  static constexpr int kDefaultLatencyMs = 200;

  /// `source` and `sink` are sound-server names; empty means its default
  /// input and output. A name with characters other than letters, digits,
  /// '.', '_' and '-' is refused and the relay stays silent.
  explicit PulseLoopbackRelay(QByteArray source = {}, QByteArray sink = {},
                              int latencyMs = kDefaultLatencyMs);
  ~PulseLoopbackRelay() override;
  PulseLoopbackRelay(const PulseLoopbackRelay&) = delete;
  PulseLoopbackRelay& operator=(const PulseLoopbackRelay&) = delete;

  void setReady(bool ready) override;
  void setHeard(bool heard) override;
  bool isHeard() const override { return m_heard; }
  /// Whether the server holds a loopback for this relay now.
  bool isLoaded() const;
  /// Whether the server has the relay's stream unmuted now.
  bool isUnmuted() const;

 private:
  static void onContextState(pa_context* context, void* self);
  static void onModuleInfo(pa_context* context, const pa_module_info* info, int eol,
                           void* self);
  static void onSinkInputInfo(pa_context* context, const pa_sink_input_info* info, int eol,
                              void* self);
  static void onEvent(pa_context* context, int event, uint32_t index, void* self);
  static void onLoaded(pa_context* context, uint32_t index, void* self);
  static void onUnloaded(pa_context* context, int success, void* self);
  static void onMuted(pa_context* context, int success, void* self);
  bool connect();
  void request(bool ready, bool heard);
  void dropContext();
  void reconcile();
  QByteArray moduleArguments() const;

  QByteArray m_source;
  QByteArray m_sink;
  int m_latencyMs;
  bool m_ready = false;
  bool m_heard = false;
  bool m_namesValid = true;

  // Below: shared with libpulse's thread, under its lock.
  pa_threaded_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
  bool m_connected = false;  // and the loopbacks of dead copies swept
  bool m_wantLoaded = false;
  bool m_wanted = false;  // heard
  bool m_closing = false;
  uint32_t m_module;
  uint32_t m_input;    // the loopback's playback stream
  int m_muted = -1;    // that stream's mute as the server has it; -1 unknown
  int m_muting = -1;   // the mute on its way to the server
  bool m_pending = false;  // a request is on its way; one at a time
};

}  // namespace belvane
