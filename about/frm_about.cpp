/*
 * Builds the about dialog: a large bold title and the version beside a drawn bell picture, then an
 * etched line, a wrapping disclaimer, two link labels and an OK button that accepts. The dialog is
 * a tool window on a light grey background, fixed to its layout's size, kept above other windows
 * and centred on its screen. Clicking a link drops the topmost state and hands the address to the
 * desktop; a failure to open is only logged.
 */
#include "about/frm_about.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "about/link_label.h"
#include "core/text_table.h"
#include "widgets/window_order.h"

Q_LOGGING_CATEGORY(lcAbout, "belvane.about")

namespace belvane {
namespace {

QFrame* etchedLine(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  return line;
}

// Drawn in 128 by 128 logical units on a pixmap scaled by the ratio, so a ratio of 2 gives a 256
// by 256 pixel picture that stays sharp on dense screens.
QPixmap bellPicture(qreal pixelRatio) {
  QPixmap pixmap(QSize(128, 128) * pixelRatio);
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The horizontal gradient runs from x 24 to x 104, darkest at both ends and lightest at 35
  // percent, near x 52, which puts the highlight left of centre.
  QLinearGradient shine(24, 0, 104, 0);
  shine.setColorAt(0, QColor(0, 0, 128));
  shine.setColorAt(0.35, QColor(70, 100, 210));
  shine.setColorAt(1, QColor(0, 0, 110));
  painter.setBrush(shine);
  QPainterPath bell;
  bell.moveTo(34, 92);
  bell.cubicTo(34, 58, 40, 30, 64, 28);
  bell.cubicTo(88, 30, 94, 58, 94, 92);
  bell.lineTo(106, 102);
  bell.lineTo(22, 102);
  bell.closeSubpath();
  painter.drawPath(bell);
  painter.setBrush(QColor(0, 0, 128));
  painter.drawEllipse(QPointF(64, 24), 7, 7);
  painter.drawEllipse(QPointF(64, 108), 9, 9);
  return pixmap;
}

}  // namespace

frmAbout::frmAbout(QWidget* parent)
    // A tool window: no task bar entry.
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(LoadText(15001) + LoadText(1001));
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  setPalette(grey);
  setAutoFillBackground(true);

  auto* title = new QLabel(QString::fromLatin1(kProgramTitle), this);
  title->setObjectName(QStringLiteral("lblTitle"));
  QFont large = title->font();
  large.setPointSizeF(large.pointSizeF() * 2);
  large.setBold(true);
  title->setFont(large);

  auto* version = new QLabel(LoadText(15008) + versionNumber(kVersionMajor, kVersionMinor), this);
  version->setObjectName(QStringLiteral("lblVersion"));

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setFixedSize(128, 128);
  picture->setPixmap(bellPicture(picture->devicePixelRatioF()));

  auto* disclaimer = new QLabel(LoadText(15010), this);
  disclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
  disclaimer->setWordWrap(true);
  disclaimer->setMinimumWidth(340);

  auto* webSite = new LinkLabel(QString::fromLatin1(kWebSite), this);
  webSite->setObjectName(QStringLiteral("Label6"));
  connect(webSite, &LinkLabel::clicked, this,
          [this] { openLink(QUrl(QString::fromLatin1(kWebSite))); });
  auto* email = new LinkLabel(QString::fromLatin1(kSupportEmail), this);
  email->setObjectName(QStringLiteral("Label5"));
  connect(email, &LinkLabel::clicked, this, [this] {
    openLink(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kSupportEmail)));
  });

  auto* ok = new QPushButton(LoadText(1007), this);
  ok->setObjectName(QStringLiteral("cmdOK"));
  // Default, so Enter accepts even while a link label has the focus, since the label passes Enter
  // on.
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QGridLayout;
  top->addWidget(title, 0, 0);
  top->addWidget(version, 1, 0, Qt::AlignTop);
  top->addWidget(picture, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignTop);
  // Only the text column stretches, which pushes the picture to the right edge.
  top->setColumnStretch(0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(etchedLine(this));
  layout->addWidget(disclaimer);
  layout->addWidget(webSite);
  layout->addWidget(email);
  layout->addWidget(etchedLine(this));
  layout->addLayout(buttons);
  // The dialog's size is fixed to what the layout asks for, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  SetTopmost(this, true);
  adjustSize();
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

// Each part is written in base 10 with no padding, so major 4 and minor 10 give "4.10".
QString frmAbout::versionNumber(int major, int minor) {
  return QString::number(major) + QLatin1Char('.') + QString::number(minor);
}

void frmAbout::openLink(const QUrl& url) {
  // Lowered first so that the opened program can come to the front; nothing here raises the dialog
  // again.
  SetTopmost(this, false);
  // Whether a browser or mail program exists is the desktop's business; the
  // user sees nothing from Belvane either way.
  if (!QDesktopServices::openUrl(url)) {
    qCWarning(lcAbout) << "nothing opened" << url.toString();
  }
}

}  // namespace belvane
