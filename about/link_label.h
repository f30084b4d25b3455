#pragma once

#include <QLabel>

namespace belvane {

/// A label that reads as a link and reports clicks, from the mouse or from
/// Space when it has the focus.
class LinkLabel final : public QLabel {
  Q_OBJECT
 public:
  explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

 Q_SIGNALS:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace belvane
