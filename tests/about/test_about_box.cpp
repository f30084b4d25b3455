/*
 * Checks the about box frmAbout: its title, labels, picture, OK button and window flags, and how
 * it writes a version number. It also checks that each of its two link labels opens its address
 * and makes the box drop its stay-on-top hint, and that the OK button, Enter and Esc each close
 * it. UrlRecorder takes the place of the desktop's handlers for web and mail addresses. It is
 * installed before each test function and removed after it, so no browser or mail program starts,
 * and each test sees only the addresses its own steps opened.
 */
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include "about/frm_about.h"
#include "core/text_table.h"

using belvane::frmAbout;

/// Stands in for the desktop's browser and mail program.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  // Every address handed to open since the last init, in order. It is compared whole, so an
  // address opened twice or a wrong one fails the test.
  QList<QUrl> opened;
 public Q_SLOTS:
  // QDesktopServices calls this by the slot name given to setUrlHandler, so it must stay a slot
  // named open that takes a const QUrl&.
  void open(const QUrl& url) { opened.append(url); }
};

class TestAboutBox : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();

  void showsTitleVersionAndLinks();
  void versionHasNoLeadingZeros_data();
  void versionHasNoLeadingZeros();
  void linkOpensAndLetsTheBoxFallBack_data();
  void linkOpensAndLetsTheBoxFallBack();
  void okEnterAndEscClose_data();
  void okEnterAndEscClose();

 private:
  UrlRecorder m_urls;
};

void TestAboutBox::init() {
  m_urls.opened.clear();
  // These are the schemes the box's links use; an address of any other scheme would still go to
  // the desktop's real handler.
  for (const char* scheme : {"http", "https", "mailto"}) {
    QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_urls, "open");
  }
}

void TestAboutBox::cleanup() {
  // Undoes init, so no handler pointing at m_urls outlives the test function that installed it.
  for (const char* scheme : {"http", "https", "mailto"}) {
    QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
  }
}

void TestAboutBox::showsTitleVersionAndLinks() {
  frmAbout box;
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));

  QCOMPARE(box.windowTitle(), QStringLiteral("AboutBelvane"));
  // The title must equal two text-table entries joined with nothing between them, so a change to
  // either entry shows up here.
  QCOMPARE(box.windowTitle(), belvane::LoadText(15001) + belvane::LoadText(1001));
  // A missing label yields a text naming it instead of a null dereference, so a failing QCOMPARE
  // reports which label was absent.
  const auto text = [&](const char* name) {
    const auto* label = box.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
  };
  QCOMPARE(text("lblTitle"), QStringLiteral("Belvane"));
  QCOMPARE(text("lblVersion"), QStringLiteral("Verson:4.1"));
  QCOMPARE(text("Label6"), QStringLiteral("https://belvane.example.org/"));
  QCOMPARE(text("Label5"), QStringLiteral("support@belvane.example.org"));
  QCOMPARE(text("lblDisclaimer"),
           QStringLiteral("For more information about Belvane,please visit our web site."));
  const auto* picture = box.findChild<QLabel*>(QStringLiteral("Image1"));
  QVERIFY(picture);
  QCOMPARE(picture->size(), QSize(128, 128));
  QVERIFY(!picture->pixmap().isNull());
  QVERIFY(picture->x() > box.findChild<QLabel*>(QStringLiteral("lblTitle"))->x());

  const auto* ok = box.findChild<QPushButton*>(QStringLiteral("cmdOK"));
  QVERIFY(ok);
  QCOMPARE(ok->text(), QStringLiteral("Ok"));
  QVERIFY(ok->isDefault());

  QCOMPARE(box.palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
  const Qt::WindowFlags flags = box.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
  // The hint is checked on the platform window too, since a hint on the widget alone does not
  // prove the window system received it.
  QVERIFY(box.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QCOMPARE(box.windowType(), Qt::Tool);
  QVERIFY(!box.isModal());
}

// In each row, the major and minor numbers map to the text shown: 4 and 10 give 4.10 (the minor is
// kept whole), and 12 and 0 give 12.0.
void TestAboutBox::versionHasNoLeadingZeros_data() {
  QTest::addColumn<int>("major");
  QTest::addColumn<int>("minor");
  QTest::addColumn<QString>("shown");
  QTest::newRow("4.1") << 4 << 1 << "4.1";
  QTest::newRow("4.10") << 4 << 10 << "4.10";
  QTest::newRow("12.0") << 12 << 0 << "12.0";
}

void TestAboutBox::versionHasNoLeadingZeros() {
  QFETCH(int, major);
  QFETCH(int, minor);
  QFETCH(QString, shown);
  QCOMPARE(frmAbout::versionNumber(major, minor), shown);
}

void TestAboutBox::linkOpensAndLetsTheBoxFallBack_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<bool>("bySpaceKey");
  QTest::addColumn<QUrl>("url");
  const QUrl web(QStringLiteral("https://belvane.example.org/"));
  const QUrl mail(QStringLiteral("mailto:support@belvane.example.org"));
  QTest::newRow("web site, clicked") << "Label6" << false << web;
  QTest::newRow("web site, Space") << "Label6" << true << web;
  QTest::newRow("e-mail, clicked") << "Label5" << false << mail;
  QTest::newRow("e-mail, Space") << "Label5" << true << mail;
}

// Runs four times from the data: each link label, opened by mouse and by the Space key. After
// opening its address the box must stay visible but lose stay-on-top, so the browser or mail
// window can come in front of it.
void TestAboutBox::linkOpensAndLetsTheBoxFallBack() {
  QFETCH(QString, label);
  QFETCH(bool, bySpaceKey);
  QFETCH(QUrl, url);
  frmAbout box;
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  auto* link = box.findChild<QLabel*>(label);
  QVERIFY(link);

  if (bySpaceKey) {
    QTest::keyClick(link, Qt::Key_Space);
  } else {
    QTest::mouseClick(link, Qt::LeftButton);
  }
  // Exactly one address, and the expected one; a label that opened twice, for example on both key
  // press and release, fails here.
  QCOMPARE(m_urls.opened, QList<QUrl>{url});
  QVERIFY(box.isVisible());
  QVERIFY(!box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(!box.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

void TestAboutBox::okEnterAndEscClose_data() {
  QTest::addColumn<int>("key");  // 0: a click on cmdOK
  QTest::newRow("cmdOK") << 0;
  QTest::newRow("Enter") << int(Qt::Key_Return);
  QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TestAboutBox::okEnterAndEscClose() {
  QFETCH(int, key);
  frmAbout box;
  box.show();
  // The window is activated and the test waits for it, so that key clicks reach a focused child of
  // the box rather than going nowhere.
  box.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&box));

  if (key == 0) {
    QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
  } else {
    // Keys go to whichever child has focus, as a real key press would, so Enter and Esc must work
    // through focus and not only when sent to the box.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && box.isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key(key));
  }
  QVERIFY(!box.isVisible());
  // Closing the box must not open any address, even when a link label has focus.
  QVERIFY(m_urls.opened.isEmpty());
}

QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
