#pragma once

#include <QList>

#include "core/power_control.h"

namespace belvane {

/// Records each shutdown request instead of making it.
class FakePowerControl final : public PowerControl {
 public:
  void ExitWin(int flags) override { calls.append(flags); }

  QList<int> calls;  // the flags of each ExitWin, in order
};

}  // namespace belvane
