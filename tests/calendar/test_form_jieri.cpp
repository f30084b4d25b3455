#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "calendar/form_jieri.h"
#include "calendar/no_broadcast_day.h"
#include "support/temp_program_folder.h"
#include "widgets/message_box.h"

using namespace belvane;

namespace {

const QDate kToday(2026, 12, 14);

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

template <typename T>
T* child(QWidget* window, const char* name) {
  return window->findChild<T*>(QLatin1String(name));
}

void addThroughCalendar(FormJieRi& form, QDate date) {
  child<QPushButton>(&form, "CmdAdd")->click();
  FormRili* calendar = form.calendar();
  QVERIFY(calendar && calendar->isVisible());
  Q_EMIT child<QCalendarWidget>(calendar, "MonthView1")->clicked(date);
  QVERIFY(!form.calendar());
}

QStringList listed(FormJieRi& form) {
  QStringList texts;
  auto* list = child<QListWidget>(&form, "List1");
  for (int row = 0; row < list->count(); ++row) texts.append(list->item(row)->text());
  return texts;
}

}  // namespace

class TestFormJieRi : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void okWritesTheThreeFiles_data() {
    QTest::addColumn<QList<QDate>>("added");
    QTest::addColumn<QList<int>>("daysOff");
    QTest::addColumn<bool>("everyYear");
    QTest::addColumn<QByteArray>("jieri");
    QTest::addColumn<QByteArray>("xingqi");
    QTest::addColumn<QByteArray>("nnyx");
    QTest::newRow("two dates sorted, Sunday and Saturday")
        << QList<QDate>{QDate(2004, 9, 9), QDate(2003, 10, 10)} << QList<int>{0, 6} << false
        << QByteArray("\" 2003-10-10\"\r\n\" 2004-09-09\"\r\n") << QByteArray("\"1000001\"\r\n")
        << QByteArray("\"0\"\r\n");
    QTest::newRow("no dates is an empty file")
        << QList<QDate>{} << QList<int>{5, 6} << true << QByteArray()
        << QByteArray("\"0000011\"\r\n") << QByteArray("\"1\"\r\n");
    QTest::newRow("same date twice, leading zeros")
        << QList<QDate>{QDate(2004, 5, 1), QDate(2004, 5, 1)} << QList<int>{} << false
        << QByteArray("\" 2004-05-01\"\r\n\" 2004-05-01\"\r\n") << QByteArray("\"0000000\"\r\n")
        << QByteArray("\"0\"\r\n");
  }
  void okWritesTheThreeFiles() {
    QFETCH(QList<QDate>, added);
    QFETCH(QList<int>, daysOff);
    QFETCH(bool, everyYear);
    QFETCH(QByteArray, jieri);
    QFETCH(QByteArray, xingqi);
    QFETCH(QByteArray, nnyx);
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    for (QDate date : added) addThroughCalendar(form, date);
    for (int day : daysOff)
      child<QCheckBox>(&form, qPrintable(QString("Check%1").arg(day)))->click();
    if (everyYear) child<QCheckBox>(&form, "ChkYXQ")->click();
    child<QPushButton>(&form, "CmdOk")->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(bytesOf(folder.file("jieri.txt")), jieri);
    QCOMPARE(bytesOf(folder.file("xingqi.txt")), xingqi);
    QCOMPARE(bytesOf(folder.file("nnyx.txt")), nnyx);

    // The next opening shows what was stored.
    FormJieRi again(folder.path(), [] { return kToday; });
    QStringList expected;
    for (QDate date : added) expected.append(date.toString(" yyyy-MM-dd"));
    expected.sort();
    QCOMPARE(listed(again), expected);
    for (int day = 0; day < 7; ++day) {
      QCOMPARE(child<QCheckBox>(&again, qPrintable(QString("Check%1").arg(day)))->isChecked(),
               daysOff.contains(day));
    }
    QCOMPARE(child<QCheckBox>(&again, "ChkYXQ")->isChecked(), everyYear);
  }

  void storedDatesDecideTheDay() {
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    addThroughCalendar(form, QDate(2003, 10, 10));
    child<QCheckBox>(&form, "Check0")->click();
    child<QPushButton>(&form, "CmdOk")->click();
    QVERIFY(isNoBroadcastDay(folder.path(), QDate(2003, 10, 10)));
    QVERIFY(!isNoBroadcastDay(folder.path(), QDate(2005, 10, 10)));  // not every year
    QVERIFY(isNoBroadcastDay(folder.path(), QDate(2026, 12, 13)));   // a Sunday
    QVERIFY(!isNoBroadcastDay(folder.path(), kToday));               // a Monday
  }

  void greyedBoxIsWrittenBack() {
    TempProgramFolder folder;
    folder.writeRaw("xingqi.txt", "\"2010000\"\r\n");
    folder.writeRaw("nnyx.txt", "\"2\"\r\n");
    folder.writeRaw("jieri.txt", "\" 2004-09-09\"\r\n\" 2003-10-10\"\r\n");
    FormJieRi form(folder.path(), [] { return kToday; });
    QCOMPARE(child<QCheckBox>(&form, "Check0")->checkState(), Qt::PartiallyChecked);
    QCOMPARE(child<QCheckBox>(&form, "Check2")->checkState(), Qt::Checked);
    QCOMPARE(listed(form), (QStringList{" 2003-10-10", " 2004-09-09"}));
    child<QPushButton>(&form, "CmdOk")->click();
    QCOMPARE(bytesOf(folder.file("xingqi.txt")), QByteArray("\"2010000\"\r\n"));
    QCOMPARE(bytesOf(folder.file("nnyx.txt")), QByteArray("\"2\"\r\n"));
    QCOMPARE(bytesOf(folder.file("jieri.txt")),
             QByteArray("\" 2003-10-10\"\r\n\" 2004-09-09\"\r\n"));
  }

  void missingOrOddFilesOpenEmpty_data() {
    QTest::addColumn<QByteArray>("xingqi");  // empty: no file
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("letters") << QByteArray("\"abcdefg\"\r\n");
    QTest::newRow("short") << QByteArray("\"\"\r\n");
  }
  void missingOrOddFilesOpenEmpty() {
    QFETCH(QByteArray, xingqi);
    TempProgramFolder folder;
    if (!xingqi.isEmpty()) folder.writeRaw("xingqi.txt", xingqi);
    FormJieRi form(folder.path(), [] { return kToday; });
    QVERIFY(listed(form).isEmpty());
    for (int day = 0; day < 7; ++day)
      QVERIFY(!child<QCheckBox>(&form, qPrintable(QString("Check%1").arg(day)))->isChecked());
    QVERIFY(!child<QCheckBox>(&form, "ChkYXQ")->isChecked());
  }

  void deleteAndCancel() {
    TempProgramFolder folder;
    const QByteArray stored = "\" 2003-10-10\"\r\n\" 2004-09-09\"\r\n";
    folder.writeRaw("jieri.txt", stored);
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    auto* del = child<QPushButton>(&form, "CmdDel");
    auto* list = child<QListWidget>(&form, "List1");
    QVERIFY(!del->isEnabled());
    // Delete without a selection removes nothing.
    del->setEnabled(true);
    del->click();
    QCOMPARE(list->count(), 2);
    QVERIFY(!del->isEnabled());
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QVERIFY(del->isEnabled());
    del->click();
    QCOMPARE(listed(form), QStringList{" 2003-10-10"});
    QVERIFY(!del->isEnabled());
    addThroughCalendar(form, QDate(2005, 1, 2));
    child<QPushButton>(&form, "CmdCancel")->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(bytesOf(folder.file("jieri.txt")), stored);
    QVERIFY(!QFile::exists(folder.file("xingqi.txt")));
  }

  // A date reached with the keys is selected and can be deleted. The first
  // key reaches the first date; the dates fill their column top to bottom.
  void arrowKeysSelectADateToDelete_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << QStringList{" 2004-09-09", " 2005-01-02"};
    QTest::newRow("down, down") << QList<int>{Qt::Key_Down, Qt::Key_Down}
                                << QStringList{" 2003-10-10", " 2005-01-02"};
    QTest::newRow("home, end") << QList<int>{Qt::Key_Home, Qt::Key_End}
                               << QStringList{" 2003-10-10", " 2004-09-09"};
  }
  void arrowKeysSelectADateToDelete() {
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, left);
    TempProgramFolder folder;
    folder.writeRaw("jieri.txt", "\" 2003-10-10\"\r\n\" 2004-09-09\"\r\n\" 2005-01-02\"\r\n");
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    auto* del = child<QPushButton>(&form, "CmdDel");
    auto* list = child<QListWidget>(&form, "List1");
    for (int key : keys) QTest::keyClick(list, Qt::Key(key));
    QVERIFY(del->isEnabled());
    QTest::keyClick(del, Qt::Key_Space);
    QCOMPARE(listed(form), left);
    QVERIFY(!del->isEnabled());
    child<QPushButton>(&form, "CmdOk")->click();
    QCOMPARE(bytesOf(folder.file("jieri.txt")), ("\"" + left.join("\"\r\n\"") + "\"\r\n").toUtf8());
  }

  void calendarDateChosenWithTheKeysIsAdded() {
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    QTest::keyClick(child<QPushButton>(&form, "CmdAdd"), Qt::Key_Space);
    QVERIFY(form.calendar());
    auto* days = form.calendar()->findChild<QAbstractItemView*>();
    QVERIFY(days);
    QTest::keyClick(days, Qt::Key_Right);
    QVERIFY(listed(form).isEmpty());  // moving alone adds nothing
    QTest::keyClick(days, Qt::Key_Return);
    QCOMPARE(listed(form), QStringList{" 2026-12-15"});
    QVERIFY(!form.calendar());
  }

  void calendarOpensOnTodayAndClosesWithTheWindow() {
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    child<QPushButton>(&form, "CmdAdd")->click();
    FormRili* calendar = form.calendar();
    QVERIFY(calendar);
    QCOMPARE(calendar->windowTitle(),
             QString("Select the other date that you do not want to broadcast"));
    auto* month = child<QCalendarWidget>(calendar, "MonthView1");
    QCOMPARE(month->selectedDate(), kToday);
    QCOMPARE(month->monthShown(), 12);
    QPointer<FormRili> alive(calendar);
    form.close();
    QVERIFY(!alive || !alive->isVisible());
  }

  void unwritableFolderKeepsTheWindowOpen() {
    FormJieRi form("/nonexistent-belvane-folder", [] { return kToday; });
    form.show();
    child<QCheckBox>(&form, "Check3")->click();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    child<QPushButton>(&form, "CmdOk")->click();
    QVERIFY(form.isVisible());
    QVERIFY(!MessageBox::lastText().isEmpty());
    QVERIFY(child<QCheckBox>(&form, "Check3")->isChecked());
  }
};

QTEST_MAIN(TestFormJieRi)
#include "test_form_jieri.moc"
