#pragma once

#include <QString>

namespace belvane {

/// The text shown under `number`: every caption, tip, status text and
/// message comes from the one table compiled into the program. An unknown
/// number is a programming error; it yields an empty text and a warning.
QString LoadText(int number);

}  // namespace belvane
