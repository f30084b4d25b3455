/*
 * Records what the broadcast would put on screen: the latest table name and playing text, a count
 * for each dialog shown, and, when a Timeline is attached, a stamped entry for each playing text
 * and dialog, so a test can check both the state and its order.
 */
#pragma once

#include <QStringList>

#include "core/broadcast_view.h"
#include "fakes/timeline.h"

namespace belvane {

class FakeBroadcastView final : public BroadcastView {
 public:
  void showTableName(const QString& text) override { tableName = text; }
  void showPlayingProgram(const QString& text) override {
    playing = text;
    if (timeline) timeline->add(text);
  }
  void showMuteQuestion() override {
    ++muteQuestions;
    if (timeline) timeline->add(QStringLiteral("mute question"));
  }
  void showShutdownCountdown() override {
    ++shutdownCountdowns;
    if (timeline) timeline->add(QStringLiteral("shutdown countdown"));
  }
  void showPlayFailure() override {
    ++failures;
    if (timeline) timeline->add(QStringLiteral("failure"));
  }

  QString tableName;
  QString playing;
  int muteQuestions = 0;
  int shutdownCountdowns = 0;
  int failures = 0;
  Timeline* timeline = nullptr;
};

}  // namespace belvane
