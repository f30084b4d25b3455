#include "core/power_control.h"

// Shared by the countdowns and the shutdown itself, which live apart.
Q_LOGGING_CATEGORY(lcPower, "belvane.power")
