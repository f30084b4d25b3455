#pragma once

#include <QDialog>

#include "core/program_folder.h"

namespace belvane {

/// The about box: title, version, and links to the web site and to support
/// by e-mail. It stays above other windows until a link is clicked, so that
/// the browser or mail program can come to the front.
class frmAbout final : public QDialog {
  Q_OBJECT
 public:
  static constexpr char kProgramTitle[] = "Belvane";
  static constexpr int kVersionMajor = 4;
  static constexpr int kVersionMinor = 1;
  static constexpr char kSupportEmail[] = "support@belvane.example.org";

  explicit frmAbout(QWidget* parent = nullptr);

  /// "4.1" for major 4 and minor 1: plain decimals, no leading zeros.
  static QString versionNumber(int major, int minor);

 private:
  void openLink(const QUrl& url);
};

}  // namespace belvane
