#pragma once

class QWidget;

namespace belvane {

/// Makes a top-level window built on a plain QWidget known to assistive
/// technology as a window, as dialogs and main windows already are; Qt
/// otherwise presents it as a panel. Call it first in the constructor of
/// the class that builds the window.
void exposeAsWindow(QWidget* window);

}  // namespace belvane
