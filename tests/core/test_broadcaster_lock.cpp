/*
 * Checks the lock that lets only one broadcaster hold a program folder at a time. A second lock in
 * the same folder reports HeldElsewhere. Destroying the holder frees the lock, even while a child
 * process it started keeps running. A folder path that does not exist gives Unavailable together
 * with an error text.
 */
#include <QProcess>
#include <QTest>

#include "core/broadcaster_lock.h"
#include "support/temp_program_folder.h"

using namespace belvane;
using State = BroadcasterLock::State;

class TestBroadcasterLock : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void oneHolderAtATime() {
    TempProgramFolder folder;
    {
      BroadcasterLock first(folder.path());
      QCOMPARE(first.state(), State::Held);
      BroadcasterLock second(folder.path());
      QCOMPARE(second.state(), State::HeldElsewhere);
    }
    BroadcasterLock next(folder.path());
    QCOMPARE(next.state(), State::Held);
  }

  // A program the holder starts (a browser for the manual) must not keep the
  // lock once the holder has gone.
  void aStartedProgramDoesNotInheritTheLock() {
    TempProgramFolder folder;
    QProcess child;
    {
      BroadcasterLock holder(folder.path());
      QCOMPARE(holder.state(), State::Held);
      child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
      QVERIFY(child.waitForStarted());
    }
    // The holder was destroyed at the closing brace, but sleep is still running. Taking the lock
    // here, before the child is killed, shows that the child does not keep it.
    BroadcasterLock next(folder.path());
    child.kill();
    child.waitForFinished();
    QCOMPARE(next.state(), State::Held);
  }

  void aFolderThatCannotHoldTheLockSaysWhy() {
    TempProgramFolder folder;
    BroadcasterLock lock(folder.file(QStringLiteral("no/such/folder")));
    QCOMPARE(lock.state(), State::Unavailable);
    QVERIFY(!lock.error().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestBroadcasterLock)
#include "test_broadcaster_lock.moc"
