/*
 * Builds a modeless dialog that asks whether to switch the muted speakers back on: a red question
 * in a sunken frame above Yes and No buttons. Yes goes through onYes to the Mixer, while No and
 * the title bar only close the dialog.
 */
#include "sound/dlg_mute.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/mixer.h"
#include "core/text_table.h"

namespace belvane {

DlgMute::DlgMute(Mixer& mixer, std::function<void()> onSoundOn, QWidget* parent)
    // A dialog over its owner has no task bar entry and is centred on it.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_mixer(mixer),
      m_onSoundOn(std::move(onSoundOn)) {
  setObjectName(QStringLiteral("DlgMute"));
  setModal(false);
  setWindowTitle(LoadText(1001));

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  auto* label = new QLabel(LoadText(20001), frame);
  label->setObjectName(QStringLiteral("Label1"));
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSize(12);
  label->setFont(font);
  QPalette red = label->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(red);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addWidget(label);

  auto* yes = new QPushButton(LoadText(20002), this);
  yes->setObjectName(QStringLiteral("YesButton"));
  // Yes is the default button, so pressing Enter switches the sound back on.
  yes->setDefault(true);
  auto* no = new QPushButton(LoadText(20003), this);
  no->setObjectName(QStringLiteral("NoButton"));
  connect(yes, &QPushButton::clicked, this, &DlgMute::onYes);
  connect(no, &QPushButton::clicked, this, &QDialog::close);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(yes);
  buttons->addWidget(no);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DlgMute::onYes() {
  // Unmutes first and calls back last, so the owner updates its Mute button only after the line
  // has been switched; an empty callback is skipped.
  m_mixer.UnmuteLine(kMasterMute);
  close();
  if (m_onSoundOn) m_onSoundOn();
}

}  // namespace belvane
