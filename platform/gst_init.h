#pragma once

namespace belvane {

/// Initialises GStreamer once per process; later calls only return the first
/// result. False when GStreamer could not start (the reason is logged).
bool ensureGstInitialised();

}  // namespace belvane
