#pragma once

#include <QGroupBox>

#include "web/web_page_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace belvane {

/// The options window's group for the web page: whether it is served, on
/// which port, whether other computers may come (over HTTPS, with the
/// certificate and key the user names or Belvane's own), and the address
/// that follows from these. It only shows and collects; the window stores.
class WebPageFrame : public QGroupBox {
  Q_OBJECT
 public:
  /// `passwordSet`: whether Belvane has a password, without which the page
  /// refuses other computers.
  explicit WebPageFrame(bool passwordSet, QWidget* parent = nullptr);

  /// Shows `settings`; a non-empty `problem` says why the stored ones could
  /// not be read.
  void setSettings(const WebPageSettings& settings, const QString& problem);
  WebPageSettings settings() const;

 private:
  void showAddressAndHint();

  bool m_passwordSet;
  QCheckBox* m_serve = nullptr;
  QSpinBox* m_port = nullptr;
  QCheckBox* m_allowNetwork = nullptr;
  QLabel* m_passwordHint = nullptr;
  QLineEdit* m_certificateFile = nullptr;
  QLineEdit* m_keyFile = nullptr;
  QLineEdit* m_address = nullptr;
  QLabel* m_problem = nullptr;
};

}  // namespace belvane
