/*
 * Tests the two message box makers: newMessageBox returns a box still hidden, so that it can be
 * set up before open, while openMessageBox returns one already on screen. Both must show their
 * text literally and delete themselves once closed.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "ui/message_box.h"
#include "window_helpers.h"

using namespace tavolin;

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void init() { tavolin::testing::failOnUnexpectedWarnings(); }
    void showsTheTextAsWrittenAndGoesWhenClosed();
};

void TestMessageBox::showsTheTextAsWrittenAndGoesWhenClosed() {
    QWidget window;
    window.show();
    // A name from a file or a server, with what would be markup in a rich text.
    const QString text = QStringLiteral("<b>Town</b> &amp; <a href=\"x\">square</a>\nline two");

    // QPointer turns null when the box is destroyed, which is how the end of the test sees the
    // deletion.
    QPointer<QMessageBox> waiting =
        newMessageBox(QMessageBox::Warning, QStringLiteral("TITLE"), text,
                      QMessageBox::Yes | QMessageBox::No, &window);
    QVERIFY(!waiting->isVisible());
    waiting->setDefaultButton(QMessageBox::No);
    waiting->open();
    QVERIFY(waiting->isVisible());

    QPointer<QMessageBox> opened =
        openMessageBox(QMessageBox::Information, QString(), text, QMessageBox::Ok, &window);
    QVERIFY(opened->isVisible());
    QCOMPARE(opened->parentWidget(), &window);

    for (QMessageBox* box : {waiting.data(), opened.data()}) {
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // Qt gives the text label this object name; checking it shows that the format reached what
        // is drawn.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), text);
    }

    // Ok is the only button, so Escape stands for it.
    QTest::keyClick(opened.data(), Qt::Key_Escape);
    QTRY_VERIFY(!opened);
    waiting->button(QMessageBox::No)->click();
    QTRY_VERIFY(!waiting);
}

QTEST_MAIN(TestMessageBox)
#include "tst_message_box.moc"
