// The Connect dialog where the desktop has no secret store to keep the key in: no login keyring,
// or no secret store at all. Runs under with_keyring.sh --no-login-keyring or --no-secret-store.
#include "character_session.h"
#include "characters/password_keys.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

class TestMissingKeyring : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase();
    void keyFileIsUsedAndToldPlainly();
};

void TestMissingKeyring::initTestCase() {
    const QByteArray store = qgetenv("TAVOLIN_PRIVATE_KEYRING");
    if (store != "no-login-keyring" && store != "no-secret-store") {
        QSKIP(
            "No private session without a secret store: this test runs under with_keyring.sh "
            "--no-login-keyring or --no-secret-store, which need dbus-run-session and "
            "gnome-keyring-daemon.");
    }
}

// The dialog says in plain words that the desktop's store is not there and the key file is used;
// the store's own words are in the tool tip. The first password saved makes the key in the file.
void TestMissingKeyring::keyFileIsUsedAndToldPlainly() {
    CharacterSession s;
    s.window->keyPlaces().secretService = u"Tavolin test"_s;
    QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\n\r\n")));
    Form5* form = s.openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(form->Command1->isEnabled(), 3 * PasswordKeys::AnswerMilliseconds);
    QStringList seen;
    for (const QString& step : {u"name:Zed"_s, u"password:z"_s, u"add"_s}) {
        act(s, step, seen);
    }
    QTRY_VERIFY_WITH_TIMEOUT(form->Command4->isEnabled(), 3 * PasswordKeys::AnswerMilliseconds);
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(u'\n')));
    const QString note = u"Passwords are protected with the key in the file "_s + s.keyFile() +
                         u". The desktop's secret store is not available, so the key file is "
                         u"used."_s;
    // The dialog's line may shorten the path; the tool tip has the whole note, and then the
    // store's own words.
    QVERIFY2(keyNote(form).endsWith(u"/password.key. The desktop's secret store is not "
                                    u"available, so the key file is used."_s),
             qPrintable(keyNote(form)));
    QVERIFY2(!keyNote(form).contains(u"freedesktop"_s), qPrintable(keyNote(form)));
    const QString toolTip = form->Label3->toolTip();
    QVERIFY2(toolTip.startsWith(note + u"\n\nThe secret store said: "_s), qPrintable(toolTip));
    QVERIFY2(toolTip.size() > note.size() + 30, qPrintable(toolTip));
    QCOMPARE(form->Label3->accessibleDescription(), toolTip);
    QCOMPARE(readFile(s.keyFile()).size(), PasswordProtector::KeyBytes);
}

QTEST_MAIN(TestMissingKeyring)
#include "tst_missing_keyring.moc"
