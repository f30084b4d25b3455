/*
 * A shared setup for the web tests. FakeWebBroadcast records each call it gets in order, and flags
 * any call made from a thread other than the one that created it. WebFixture builds a temporary
 * program folder with a two-item table and a silent bell.wav on the ring-now list. It names a
 * password file in a separate temporary folder, which only setPassword writes. Its FakeClock
 * starts half a minute before the first item.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include "core/manual_sounds.h"
#include "core/program_folder.h"
#include "fakes/fake_clock.h"
#include "protection/password_store.h"
#include "support/temp_program_folder.h"
#include "web/web_broadcast.h"

namespace belvane {

/// The broadcast as the page sees it, recording what it was asked, and on
/// which thread: only the broadcaster's own may touch it.
class FakeWebBroadcast final : public WebBroadcast {
 public:
  // Returns whatever the test put in current.
  Status status() override {
    note(QStringLiteral("status"));
    return current;
  }
  // Returns ringRefusal, which is empty unless a test sets it.
  QString ring(const QString& path) override {
    note(QStringLiteral("ring ") + path);
    return ringRefusal;
  }
  bool stop() override {
    note(QStringLiteral("stop"));
    return true;
  }
  void startAlarm() override { note(QStringLiteral("alarm on")); }
  bool stopAlarm() override {
    note(QStringLiteral("alarm off"));
    return true;
  }
  void daysOffChanged() override { note(QStringLiteral("days off changed")); }

  // Leaves out status polls, so tests compare only the calls that act.
  QStringList changes() const {
    QStringList result = calls;
    result.removeAll(QStringLiteral("status"));
    return result;
  }

  Status current;
  QString ringRefusal;
  QStringList calls;
  // Captured at construction, so later calls can be checked against the creating thread.
  QThread* const owner = QThread::currentThread();
  bool calledElsewhere = false;

 private:
  void note(const QString& call) {
    // Once set by |=, the flag stays set for any later call.
    calledElsewhere |= QThread::currentThread() != owner;
    calls.append(call);
  }
};

/// A program folder with a day's table, a ring-now list of one sound, and a
/// password file of its own.
struct WebFixture {
  static constexpr const char* kPassword = "bells-at-eight";

  WebFixture() {
    folder.writeTable(QStringLiteral("list.mdb"),
                      {makeItem(QStringLiteral("08:00:00"), 60, QStringLiteral("First bell")),
                       makeItem(QStringLiteral("09:45:00"), 60, QStringLiteral("Break"))});
    bell = folder.file(QStringLiteral("bell.wav"));
    folder.writeRaw(QStringLiteral("bell.wav"), silentWav());
    QString error;
    setRingNowList(folder.path(), {bell}, &error);
    // Only names the file here; setPassword writes it.
    passwordFile = passwordDir.filePath(QStringLiteral("mspw.dll"));
  }

  void setPassword() {
    PasswordStore::writeStored(
        passwordFile,
        PasswordStore::EncodePassword(QLatin1String(kPassword), PasswordStore::minimumCost()));
  }

  TempProgramFolder folder;
  QTemporaryDir passwordDir;
  QString passwordFile;
  QString bell;
  // 07:59:30, thirty seconds before the 08:00:00 item.
  FakeClock clock{QDateTime(QDate(2026, 12, 14), QTime(7, 59, 30))};
  FakeWebBroadcast broadcast;
};

// An invalid body or a non-object gives an empty object.
inline QJsonObject jsonOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

}  // namespace belvane
