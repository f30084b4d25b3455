#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/belvane_app.h"
#include "core/table_storage.h"
#include "editing/form2.h"
#include "editing/pending_edit.h"
#include "main_window/main_window.h"
#include "support/private_bus.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "widgets/message_box.h"

using namespace belvane;
using namespace belvane::test;

namespace {

QList<ProgramItem> rowsOf(const QString& path) {
  TableCursor table;
  table.setDatabaseName(path);
  table.refresh();
  return table.rows();
}

Form2* openEditor() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* editor = qobject_cast<Form2*>(widget); editor && editor->isVisible()) return editor;
  }
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* editor = qobject_cast<Form2*>(widget); editor && editor->isVisible()) return editor;
  }
  return nullptr;
}

}  // namespace

// The whole program in this process, on a private sound server and bus.
class TestBelvaneApp : public QObject {
  Q_OBJECT
  PulseRig m_rig;
  PrivateBus m_bus;
  QTemporaryDir m_config;

 private Q_SLOTS:
  void initTestCase() {
    BELVANE_START_PULSE_RIG_OR_SKIP(m_rig);
    BELVANE_START_PRIVATE_BUS_OR_SKIP(m_bus);
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
  }

  // Exit ends the program whatever is open: the item out for editing goes
  // back into its table and nothing stays held for a later start.
  void exitWithTheEditorOpenEndsTheProgramAndPutsTheItemBack() {
    TempProgramFolder folder;
    ProgramItem bell = makeItem(QStringLiteral("23:59:59"), 5, QStringLiteral("Bell"));
    bell.file1 = folder.touch(QStringLiteral("bell.wav"));
    folder.writeTable(QStringLiteral("list.mdb"), {bell});
    const QString table = folder.file(QStringLiteral("list.mdb"));
    int exitCode = -1;
    {
      BelvaneApp belvane(folder.path());
      belvane.start();
      form1& window = belvane.mainWindow();
      window.findChild<QAction*>(QStringLiteral("Edit"))->trigger();
      QVERIFY(openEditor());
      QVERIFY(rowsOf(table).isEmpty());  // out for editing

      MessageBox::setNextAnswer(QMessageBox::Yes);
      QTimer::singleShot(0, &window, [&window] {
        window.findChild<QAction*>(QStringLiteral("ExitPro"))->trigger();
      });
      QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
      exitCode = QCoreApplication::exec();
    }
    QCOMPARE(exitCode, 0);
    QCOMPARE(rowsOf(table), QList<ProgramItem>{bell});
  }

  // Started at login in the tray: with no notification area to hold it, the
  // window is kept on the task bar, minimised, rather than out of reach.
  void startedInTheTrayWithoutANotificationAreaIsMinimised() {
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    TempProgramFolder folder;
    BelvaneApp belvane(folder.path());
    belvane.start(BelvaneApp::Showing::InTray);
    QVERIFY(belvane.mainWindow().isVisible());
    QVERIFY(belvane.mainWindow().isMinimized());
  }

  // A table copy whose save a kill cut short is gone once Belvane starts.
  void startRemovesATableCopyLeftByAnInterruptedSave() {
    TempProgramFolder folder;
    folder.writeTable(QStringLiteral("list.mdb"), {});
    const QString orphan = QString(tableCopyTemplate(folder.file(QStringLiteral("list.mdb"))))
                               .replace(QStringLiteral("XXXXXX"), QStringLiteral("Kq3zPw"));
    folder.writeTable(QFileInfo(orphan).fileName(), {});
    QVERIFY(QFile::exists(orphan));
    BelvaneApp belvane(folder.path());
    QVERIFY(!QFile::exists(orphan));
    QVERIFY(QFile::exists(folder.file(QStringLiteral("list.mdb"))));
    QVERIFY(pendingEdits(folder.file(QLatin1String(kScratchTableName))).isEmpty());
  }
};

QTEST_MAIN(TestBelvaneApp)
#include "test_belvane_app.moc"
