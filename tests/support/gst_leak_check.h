#pragma once

#include <gst/gst.h>

#include <QDeadlineTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTest>

namespace belvane::test {

/// GStreamer's own leak tracer, asked from inside a test: which GStreamer
/// objects made since reset() are still alive. Active only when the test
/// runs with GST_TRACERS naming "leaks" (the test's CMake entry sets it);
/// otherwise it finds nothing.
class GstLeakCheck {
 public:
  GstLeakCheck() {
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* at = tracers; at; at = at->next) {
      if (!m_tracer && qstrcmp(G_OBJECT_TYPE_NAME(at->data), "GstLeaksTracer") == 0)
        m_tracer = GST_TRACER(gst_object_ref(at->data));
    }
    g_list_free_full(tracers, gst_object_unref);
    if (m_tracer) g_signal_emit_by_name(m_tracer, "activity-start-tracking");
  }
  ~GstLeakCheck() {
    if (!m_tracer) return;
    g_signal_emit_by_name(m_tracer, "activity-stop-tracking");
    gst_object_unref(m_tracer);
  }
  GstLeakCheck(const GstLeakCheck&) = delete;
  GstLeakCheck& operator=(const GstLeakCheck&) = delete;

  bool active() const { return m_tracer != nullptr; }

  /// Counts from now.
  void reset() {
    if (!m_tracer) return;
    checkpoint();
    m_alive.clear();
  }

  /// The objects made since reset() that are still alive once `graceMs` has
  /// passed (streaming threads and the event loop let go of some a little
  /// after the last owner did), each as the tracer describes it.
  QStringList alive(int graceMs = 2000) {
    if (!m_tracer) return {};
    const QDeadlineTimer deadline(graceMs);
    checkpoint();
    while (!m_alive.isEmpty() && !deadline.hasExpired()) {
      QTest::qWait(50);
      checkpoint();
    }
    return m_alive.values();
  }

 private:
  // Not ours to free:
  // - plugins and their factories are made when a plugin is first loaded and
  //   kept by the registry for the life of the process;
  // - playbin's audio chain (GStreamer 1.22) never frees the volume element
  //   it adds before a sink without a volume of its own (a fakesink, a bin):
  //   a bare playbin with such a sink leaves it too.
  static bool isLibraryOwned(const QString& typeName) {
    return typeName == QLatin1String("GstPlugin") || typeName.endsWith(QLatin1String("Factory")) ||
           typeName == QLatin1String("GstVolume");
  }

  void checkpoint() {
    GstStructure* checkpoint = nullptr;
    g_signal_emit_by_name(m_tracer, "activity-get-checkpoint", &checkpoint);
    if (!checkpoint) return;
    auto each = [checkpoint](const char* list, const auto& take) {
      const GValue* objects = gst_structure_get_value(checkpoint, list);
      for (guint i = 0; objects && i < gst_value_list_get_size(objects); ++i)
        take(gst_value_get_structure(gst_value_list_get_value(objects, i)));
    };
    auto key = [](const GstStructure* object) {
      const gchar* type = gst_structure_get_string(object, "type-name");
      gpointer address = nullptr;
      gst_structure_get(object, "address", G_TYPE_POINTER, &address, nullptr);
      return std::make_pair(QString::fromUtf8(type ? type : "?"), quintptr(address));
    };
    each("objects-created-list", [this, &key](const GstStructure* object) {
      const auto [type, address] = key(object);
      if (isLibraryOwned(type)) return;
      gchar* text = gst_structure_to_string(object);
      m_alive.insert(QStringLiteral("%1@%2").arg(type).arg(address, 0, 16),
                     QString::fromUtf8(text));
      g_free(text);
    });
    each("objects-removed-list", [this, &key](const GstStructure* object) {
      const auto [type, address] = key(object);
      m_alive.remove(QStringLiteral("%1@%2").arg(type).arg(address, 0, 16));
    });
    gst_structure_free(checkpoint);
  }

  GstTracer* m_tracer = nullptr;
  QMap<QString, QString> m_alive;
};

}  // namespace belvane::test
