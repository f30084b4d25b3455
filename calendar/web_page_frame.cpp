/*
 * Builds the group box for the web page: a box to serve it, a port, whether other computers may
 * connect, rows for the certificate and key files, and a read-only address line. setSettings puts
 * stored values and an optional problem text into the widgets, and settings() reads them back with
 * the file names trimmed. showAddressAndHint keeps the address and the password hint in step with
 * the current values; the constructor connects changes of the port and the network box to it. The
 * frame shows default WebPageSettings until setSettings is called.
 */
#include "calendar/web_page_frame.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSysInfo>

#include "core/text_table.h"

namespace belvane {
namespace {

// Each note starts hidden and word-wrapped; setSettings and showAddressAndHint decide when it is
// shown.
QLabel* note(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(QLatin1String(name));
  label->setWordWrap(true);
  label->setVisible(false);
  return label;
}

/// A file name field with its Browse… button, added to `form` under `label`.
QLineEdit* addFileRow(QWidget* owner, QFormLayout* form, const char* fieldName, int label,
                      const char* buttonName, int dialogTitle) {
  auto* field = new QLineEdit;
  field->setObjectName(QLatin1String(fieldName));
  field->setAccessibleName(LoadText(label));
  field->setPlaceholderText(LoadText(25009));
  field->setMinimumWidth(240);
  auto* browse = new QPushButton(LoadText(25008));
  browse->setObjectName(QLatin1String(buttonName));
  auto* row = new QHBoxLayout;
  row->addWidget(field, 1);
  row->addWidget(browse);
  form->addRow(LoadText(label), row);
  // The dialog opens at the field's current text; a cancelled dialog returns an empty path, which
  // leaves the field as it was.
  QObject::connect(browse, &QPushButton::clicked, owner, [owner, field, dialogTitle] {
    const QString path =
        QFileDialog::getOpenFileName(owner, LoadText(dialogTitle), field->text(), LoadText(25012));
    if (!path.isEmpty()) field->setText(path);
  });
  return field;
}

}  // namespace

WebPageFrame::WebPageFrame(bool passwordSet, QWidget* parent)
    : QGroupBox(LoadText(25001), parent), m_passwordSet(passwordSet) {
  setObjectName(QStringLiteral("FrameWebPage"));
  auto* layout = new QVBoxLayout(this);
  m_problem = note("LblWebPageProblem");
  layout->addWidget(m_problem);
  m_serve = new QCheckBox(LoadText(25002));
  m_serve->setObjectName(QStringLiteral("ChkServeWebPage"));
  layout->addWidget(m_serve);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  m_port = new QSpinBox;
  m_port->setObjectName(QStringLiteral("SpnWebPort"));
  m_port->setAccessibleName(LoadText(25003));
  // QSpinBox clamps any value set outside this range, so a stored port of 0 shows as 1, and
  // settings() then returns 1.
  m_port->setRange(1, 65535);
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(m_port);
  portRow->addStretch();
  form->addRow(LoadText(25003), portRow);
  m_allowNetwork = new QCheckBox(LoadText(25004));
  m_allowNetwork->setObjectName(QStringLiteral("ChkAllowOtherComputers"));
  form->addRow(m_allowNetwork);
  m_passwordHint = note("LblWebPasswordHint");
  m_passwordHint->setText(LoadText(25005));
  form->addRow(m_passwordHint);
  m_certificateFile =
      addFileRow(this, form, "TxtWebCertificate", 25006, "CmdBrowseWebCertificate", 25013);
  m_keyFile = addFileRow(this, form, "TxtWebKey", 25007, "CmdBrowseWebKey", 25014);
  m_address = new QLineEdit;
  m_address->setObjectName(QStringLiteral("TxtWebAddress"));
  m_address->setAccessibleName(LoadText(25010));
  m_address->setReadOnly(true);
  form->addRow(LoadText(25010), m_address);

  connect(m_port, &QSpinBox::valueChanged, this, &WebPageFrame::showAddressAndHint);
  connect(m_allowNetwork, &QCheckBox::toggled, this, &WebPageFrame::showAddressAndHint);
  // Empty settings and an empty problem fill the widgets from the defaults and keep the problem
  // label hidden.
  setSettings({}, {});
}

void WebPageFrame::setSettings(const WebPageSettings& settings, const QString& problem) {
  m_serve->setChecked(settings.enabled);
  m_port->setValue(settings.port);
  m_allowNetwork->setChecked(settings.allowNetwork);
  m_certificateFile->setText(settings.certificateFile);
  m_keyFile->setText(settings.keyFile);
  // The text is set even when the problem is empty; the line below then hides the label.
  m_problem->setText(LoadText(25015).arg(problem));
  m_problem->setVisible(!problem.isEmpty());
  // Setting a value equal to the current one emits no valueChanged or toggled signal, so the
  // address and the hint are refreshed here directly.
  showAddressAndHint();
}

WebPageSettings WebPageFrame::settings() const {
  // The spin box range keeps the port within what quint16 holds, so the cast loses nothing.
  return {m_serve->isChecked(), quint16(m_port->value()), m_allowNetwork->isChecked(),
          m_certificateFile->text().trimmed(), m_keyFile->text().trimmed()};
}

void WebPageFrame::showAddressAndHint() {
  // The address follows the current port and network choice together with this machine's host
  // name. The password hint depends on a flag fixed when the frame is built, so setting a password
  // while the frame is open does not hide it.
  m_address->setText(webPageAddress(settings(), QSysInfo::machineHostName()));
  // Only a hint: the page itself refuses other computers without a password.
  m_passwordHint->setVisible(m_allowNetwork->isChecked() && !m_passwordSet);
}

}  // namespace belvane
