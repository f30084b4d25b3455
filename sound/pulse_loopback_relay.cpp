/*
 * Plays line input through the sound server by loading a module-loopback and muting its playback
 * stream while it is not heard. setReady and setHeard record what is wanted and then, holding the
 * threaded mainloop's lock, connect on first need and call reconcile. reconcile sends one request
 * at a time; each answer arrives on libpulse's thread, clears m_pending and calls reconcile again
 * until the server matches. The module, stream and mute fields are shared with that thread and are
 * touched only under the lock. On each connection, loopbacks left behind by copies that died are
 * unloaded before anything new is loaded.
 */
#include "sound/pulse_loopback_relay.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <cerrno>

Q_LOGGING_CATEGORY(lcLoopback, "belvane.relay")

namespace belvane {

namespace {

constexpr char kModule[] = "module-loopback";
// Marks the loopbacks this relay loads, followed by the loading process's id,
// so that one left by a copy that died is recognised among the server's
// modules, and one of a copy still running on another folder is left alone.
constexpr char kStreamName[] = "belvane-line-relay-";
constexpr int kUnloadWaitMs = 2000;

// Device names are spliced into the module's argument string unquoted, so a space or '=' would add
// arguments; only letters, digits, '.', '_' and '-' pass. An empty name passes and means the
// server's default.
bool isPlainName(const QByteArray& name) {
  return std::all_of(name.cbegin(), name.cend(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
  });
}

const char* contextError(pa_context* context) { return pa_strerror(pa_context_errno(context)); }

// For process 4242 the name is belvane-line-relay-4242.
QByteArray streamName() { return kStreamName + QByteArray::number(qint64(::getpid())); }

bool isLeftByDeadCopy(const char* moduleArguments) {
  const QByteArray arguments(moduleArguments);
  const qsizetype at = arguments.indexOf(kStreamName);
  if (at < 0) return false;
  // sizeof counts the terminating NUL, so end lands on the first character after the marker, where
  // the process id starts.
  qsizetype end = at + qsizetype(sizeof kStreamName) - 1;
  const qsizetype digits = end;
  while (end < arguments.size() && arguments[end] >= '0' && arguments[end] <= '9') ++end;
  bool ok = false;
  const qint64 pid = arguments.mid(digits, end - digits).toLongLong(&ok);
  // kill with signal 0 only tests whether the process exists. Only ESRCH (no such process) counts
  // as dead; a process this user may not signal counts as alive, and a marker with no digits fails
  // the parse and is left alone.
  return ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

PulseLoopbackRelay::PulseLoopbackRelay(QByteArray source, QByteArray sink, int latencyMs)
    : m_source(std::move(source)),
      m_sink(std::move(sink)),
      m_latencyMs(latencyMs),
      m_module(PA_INVALID_INDEX),
      m_input(PA_INVALID_INDEX) {
  // Bad names disable the relay: request still records the wanted state but never reaches the
  // server.
  m_namesValid = isPlainName(m_source) && isPlainName(m_sink);
  if (!m_namesValid) qCWarning(lcLoopback) << "the line relay refuses its device names";
}

PulseLoopbackRelay::~PulseLoopbackRelay() {
  if (!m_loop) return;
  // A loaded module outlives its client: it has to be unloaded before going.
  pa_threaded_mainloop_lock(m_loop);
  m_closing = true;
  reconcile();
  // Each pass releases the lock for 5 ms so libpulse's thread can deliver the unload answer.
  // Waiting ends when the connection is gone, when nothing is loaded or pending, or after 2000 ms.
  const QDeadlineTimer deadline(kUnloadWaitMs);
  while (m_connected && (m_module != PA_INVALID_INDEX || m_pending) && !deadline.hasExpired()) {
    pa_threaded_mainloop_unlock(m_loop);
    QThread::msleep(5);
    pa_threaded_mainloop_lock(m_loop);
  }
  if (m_module != PA_INVALID_INDEX)
    qCWarning(lcLoopback) << "the line relay's loopback may still be loaded";
  dropContext();
  pa_threaded_mainloop_unlock(m_loop);
  pa_threaded_mainloop_stop(m_loop);
  pa_threaded_mainloop_free(m_loop);
}

void PulseLoopbackRelay::setReady(bool ready) { request(ready, m_heard); }

void PulseLoopbackRelay::setHeard(bool heard) { request(m_ready, heard); }

void PulseLoopbackRelay::request(bool ready, bool heard) {
  m_ready = ready;
  m_heard = heard;
  if (!m_namesValid) return;
  // Nothing to load and nothing loaded: no reason to reach the server.
  if (!m_loop && !ready && !heard) return;
  // The loop thread is made once and kept for the relay's life; if it cannot start, the next
  // switch tries again.
  if (!m_loop) {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
      qCWarning(lcLoopback) << "the line relay cannot start its sound-server thread";
      if (m_loop) pa_threaded_mainloop_free(m_loop);
      m_loop = nullptr;
      return;
    }
  }
  pa_threaded_mainloop_lock(m_loop);
  // Callbacks on libpulse's thread read these copies, so they are set under the lock; being heard
  // keeps the loopback loaded even when the relay is not ready.
  m_wanted = heard;
  m_wantLoaded = ready || heard;
  // A lost server (restarted, or not yet there) is tried again at each switch.
  if (m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) dropContext();
  // reconcile does nothing until m_connected is set, which happens only when the first module
  // listing ends.
  if (m_context || connect()) reconcile();
  pa_threaded_mainloop_unlock(m_loop);
}

bool PulseLoopbackRelay::isLoaded() const {
  if (!m_loop) return false;
  pa_threaded_mainloop_lock(m_loop);
  const bool loaded = m_module != PA_INVALID_INDEX;
  pa_threaded_mainloop_unlock(m_loop);
  return loaded;
}

bool PulseLoopbackRelay::isUnmuted() const {
  if (!m_loop) return false;
  pa_threaded_mainloop_lock(m_loop);
  const bool unmuted = m_input != PA_INVALID_INDEX && m_muted == 0;
  pa_threaded_mainloop_unlock(m_loop);
  return unmuted;
}

bool PulseLoopbackRelay::connect() {
  m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Belvane line relay");
  if (!m_context) {
    qCWarning(lcLoopback) << "the line relay cannot make a sound-server context";
    return false;
  }
  pa_context_set_state_callback(m_context, &PulseLoopbackRelay::onContextState, this);
  pa_context_set_subscribe_callback(
      m_context,
      [](pa_context* context, pa_subscription_event_type_t event, uint32_t index, void* self) {
        onEvent(context, int(event), index, self);
      },
      this);
  // PA_CONTEXT_NOAUTOSPAWN keeps the relay from starting a server. Connecting is asynchronous, and
  // onContextState reports when the connection is ready.
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    qCWarning(lcLoopback) << "the line relay cannot reach the sound server:"
                          << contextError(m_context);
    dropContext();
    return false;
  }
  return true;
}

void PulseLoopbackRelay::dropContext() {
  if (!m_context) return;
  // The callbacks are cleared before disconnecting so none reaches the relay during teardown. All
  // indices belonged to this connection and are reset.
  pa_context_set_state_callback(m_context, nullptr, nullptr);
  pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
  pa_context_disconnect(m_context);
  pa_context_unref(m_context);
  m_context = nullptr;
  m_connected = false;
  m_pending = false;
  m_module = PA_INVALID_INDEX;
  m_input = PA_INVALID_INDEX;
  m_muted = -1;
}

QByteArray PulseLoopbackRelay::moduleArguments() const {
  const QByteArray name = streamName();
  // With a latency of 20 ms in process 4242 and no device names, this gives latency_msec=20
  // sink_input_properties=media.name=belvane-line-relay-4242
  // source_output_properties=media.name=belvane-line-relay-4242.
  QByteArray arguments = "latency_msec=" + QByteArray::number(m_latencyMs) +
                         " sink_input_properties=media.name=" + name +
                         " source_output_properties=media.name=" + name;
  if (!m_source.isEmpty()) arguments += " source=" + m_source;
  if (!m_sink.isEmpty()) arguments += " sink=" + m_sink;
  return arguments;
}

// One request at a time, each answer calling this again until the server
// has what is wanted: a loaded loopback whose stream is muted unless heard.
void PulseLoopbackRelay::reconcile() {
  // Must run under the mainloop lock. Nothing is asked before the first module listing has ended
  // or while an answer is outstanding; that answer's callback calls back in.
  if (!m_connected || m_pending) return;
  pa_operation* operation = nullptr;
  if (m_closing || !m_wantLoaded) {
    if (m_module == PA_INVALID_INDEX) return;
    operation =
        pa_context_unload_module(m_context, m_module, &PulseLoopbackRelay::onUnloaded, this);
  } else if (m_module == PA_INVALID_INDEX) {
    operation = pa_context_load_module(m_context, kModule, moduleArguments().constData(),
                                       &PulseLoopbackRelay::onLoaded, this);
  } else if (m_input == PA_INVALID_INDEX) {
    // The loopback's stream is found by listing sink inputs and matching each one's owner module.
    operation = pa_context_get_sink_input_info_list(m_context,
                                                    &PulseLoopbackRelay::onSinkInputInfo, this);
  } else if (m_muted != (m_wanted ? 0 : 1)) {
    m_muting = m_wanted ? 0 : 1;
    operation = pa_context_set_sink_input_mute(m_context, m_input, m_muting,
                                               &PulseLoopbackRelay::onMuted, this);
  } else {
    return;
  }
  // With no operation, m_pending stays false, so the next switch or server event tries again.
  if (!operation) {
    qCWarning(lcLoopback) << "the line relay's request does not reach the sound server:"
                          << contextError(m_context);
    return;
  }
  m_pending = true;
  pa_operation_unref(operation);
}

// libpulse calls the callbacks below on its own thread, holding its lock.

void PulseLoopbackRelay::onContextState(pa_context* context, void* self) {
  auto* relay = static_cast<PulseLoopbackRelay*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      // Module and sink-input events let onEvent notice a loopback that the server unloaded, or a
      // stream that appears after its module has loaded.
      pa_operation* watch = pa_context_subscribe(
          context,
          pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_MODULE | PA_SUBSCRIPTION_MASK_SINK_INPUT),
          nullptr, nullptr);
      if (watch) pa_operation_unref(watch);
      // m_connected is set only when this listing ends, so reconcile cannot load a new loopback
      // before any leftovers have been queued for unloading.
      pa_operation* listing =
          pa_context_get_module_info_list(context, &PulseLoopbackRelay::onModuleInfo, self);
      if (listing) pa_operation_unref(listing);
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      qCWarning(lcLoopback) << "the line relay lost the sound server:" << contextError(context);
      // Unreferenced at the next switch, outside libpulse's own dispatch.
      relay->m_connected = false;
      relay->m_pending = false;
      relay->m_module = PA_INVALID_INDEX;
      relay->m_input = PA_INVALID_INDEX;
      relay->m_muted = -1;
      break;
    default:
      break;
  }
}

void PulseLoopbackRelay::onModuleInfo(pa_context* context, const pa_module_info* info, int eol,
                                      void* self) {
  auto* relay = static_cast<PulseLoopbackRelay*>(self);
  if (eol) {
    relay->m_connected = true;
    relay->reconcile();
    return;
  }
  if (info && qstrcmp(info->name, kModule) == 0 && info->argument &&
      isLeftByDeadCopy(info->argument)) {
    qCInfo(lcLoopback) << "unloading a line relay left behind:" << info->argument;
    // Unloaded with no callback and without marking a request pending, because it is not this
    // relay's module.
    pa_operation* unload = pa_context_unload_module(context, info->index, nullptr, nullptr);
    if (unload) pa_operation_unref(unload);
  }
}

void PulseLoopbackRelay::onSinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol,
                                         void* self) {
  auto* relay = static_cast<PulseLoopbackRelay*>(self);
  if (!eol) {
    // A sink input not made by a module reports an invalid owner, which must not be matched
    // against an m_module that is itself invalid.
    if (info && info->owner_module == relay->m_module && relay->m_module != PA_INVALID_INDEX) {
      relay->m_input = info->index;
      relay->m_muted = info->mute ? 1 : 0;
    }
    return;
  }
  relay->m_pending = false;
  // Not there yet: its arrival is an event that calls for another look.
  if (relay->m_input != PA_INVALID_INDEX) relay->reconcile();
}

void PulseLoopbackRelay::onEvent(pa_context*, int event, uint32_t index, void* self) {
  auto* relay = static_cast<PulseLoopbackRelay*>(self);
  const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (type == PA_SUBSCRIPTION_EVENT_REMOVE) {
    // The server unloads a loopback whose device went away: load another.
    if (facility == PA_SUBSCRIPTION_EVENT_MODULE && index == relay->m_module) {
      relay->m_module = PA_INVALID_INDEX;
      relay->m_input = PA_INVALID_INDEX;
      relay->m_muted = -1;
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && index == relay->m_input) {
      relay->m_input = PA_INVALID_INDEX;
      relay->m_muted = -1;
    } else {
      return;
    }
  } else if (!(type == PA_SUBSCRIPTION_EVENT_NEW && facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT &&
               relay->m_input == PA_INVALID_INDEX)) {
    return;
  }
  relay->reconcile();
}

void PulseLoopbackRelay::onLoaded(pa_context* context, uint32_t index, void* self) {
  auto* relay = static_cast<PulseLoopbackRelay*>(self);
  relay->m_pending = false;
  // There is no reconcile here: m_module stays invalid and the load is tried again at a later
  // switch, rather than in a loop of refusals.
  if (index == PA_INVALID_INDEX) {
    qCWarning(lcLoopback) << "the sound server refuses the line relay:" << contextError(context);
    return;
  }
  relay->m_module = index;
  relay->reconcile();
}

void PulseLoopbackRelay::onUnloaded(pa_context* context, int success, void* self) {
  auto* relay = static_cast<PulseLoopbackRelay*>(self);
  relay->m_pending = false;
  if (!success)
    qCWarning(lcLoopback) << "the sound server keeps the line relay:" << contextError(context);
  // Gone or not, it is no longer ours to unload: asking again would fail again.
  relay->m_module = PA_INVALID_INDEX;
  relay->m_input = PA_INVALID_INDEX;
  relay->m_muted = -1;
  // Wanted again while it was going.
  if (!relay->m_closing) relay->reconcile();
}

void PulseLoopbackRelay::onMuted(pa_context* context, int success, void* self) {
  auto* relay = static_cast<PulseLoopbackRelay*>(self);
  relay->m_pending = false;
  if (!success) {
    qCWarning(lcLoopback) << "the sound server does not switch the line relay:"
                          << contextError(context);
    // The mute state becomes unknown again, so the next switch sets it anew; retrying now could
    // repeat the same refusal.
    relay->m_muted = -1;
    return;
  }
  relay->m_muted = relay->m_muting;
  relay->reconcile();
}

}  // namespace belvane
