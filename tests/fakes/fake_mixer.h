/*
 * Stands in for the mixer by keeping each entry's mute state in a map and logging every call. An
 * attached Timeline gets an entry only when a state really changes, so a repeated mute shows once
 * in the timeline but every time in the calls.
 */
#pragma once

#include <QMap>
#include <QStringList>

#include "core/mixer.h"
#include "fakes/timeline.h"

namespace belvane {

class FakeMixer final : public Mixer {
 public:
  void MuteLine(int entry) override {
    // An entry never touched counts as unmuted, so its first mute reaches the timeline.
    if (timeline && !muted.value(entry, false)) timeline->add(QStringLiteral("mute %1").arg(entry));
    muted[entry] = true;
    calls.append(QStringLiteral("mute %1").arg(entry));
  }
  void UnmuteLine(int entry) override {
    if (timeline && muted.value(entry, false))
      timeline->add(QStringLiteral("unmute %1").arg(entry));
    muted[entry] = false;
    calls.append(QStringLiteral("unmute %1").arg(entry));
  }
  bool IsLineMuted(int entry) override { return muted.value(entry, false); }
  void PrepareLine(bool ready) override {
    if (timeline && ready != lineReady) timeline->add(ready ? QStringLiteral("line ready") : QStringLiteral("line released"));
    lineReady = ready;
  }

  QMap<int, bool> muted;
  QStringList calls;
  bool lineReady = false;
  Timeline* timeline = nullptr;  // records changes of state when set
};

}  // namespace belvane
