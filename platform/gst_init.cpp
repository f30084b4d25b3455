/*
 * Starts GStreamer on first call and caches the outcome for every later call.
 */
#include "platform/gst_init.h"

#include <gst/gst.h>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGst, "belvane.gstreamer")

namespace belvane {

bool ensureGstInitialised() {
  // The static's initialiser runs once, even under concurrent first calls.
  static const bool initialised = [] {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) return true;
    qCCritical(lcGst) << "GStreamer could not start:"
                      << (error ? error->message : "no reason given");
    g_clear_error(&error);
    return false;
  }();
  return initialised;
}

}  // namespace belvane
