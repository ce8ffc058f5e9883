/*
 * Runs typed bytes through a HayesCommands object and compares its replies, the calls it places
 * and the settings it leaves with tables of expected values; no modem, line or event loop takes
 * part. The command line rows go through transcript(), which turns outcomes into one byte string,
 * and then verifyState(), which reads the settings back. The result word rows use transcript()
 * just to bring the object into a state. The phonebook rows test the reading of an entry by itself
 * and then through a Phonebook. Every row builds its own objects, so no setting, dial string or
 * failure passes from one row to the next.
 */
#include <QTest>

#include "modem/hayes_commands.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

namespace {

// The rows depend on these entries and their order, since the listing of ATI4 repeats them in this
// order. One number is written with brackets and a blank, one entry holds no address, and the last
// has stray blanks and a lower-case option, which the listing must show tidied.
const Phonebook TestPhonebook({{u"555-1234"_s, u"muck.example.org:8888"_s},
                               {u"(00) 42"_s, u"tls:secure.example.org:8889"_s},
                               {u"home"_s, u"[::1]:4201"_s},
                               {u"5550000"_s, u"not an address"_s},
                               {u"555-7777"_s, u" muck.example.org:7777 , Ann ,reconnect = 1"_s}});

// Types `typed` into the command set and writes down what each finished command line does:
// its information and result as the program reads them, or the call it places.
QByteArray transcript(HayesCommands& commands, const QByteArray& typed) {
    // Marks in angle brackets stand for effects that are not text to the program, so a single
    // comparison covers replies, actions and their order.
    QByteArray out;
    for (char c : typed) {
        // Nothing comes back until a line is complete. That is usually at the carriage return, but
        // A/ completes at its slash, with no carriage return after it.
        const auto line = commands.take(c);
        if (!line) {
            continue;
        }
        const HayesCommands::Outcome outcome = commands.execute(*line);
        // Hanging up is a flag beside the kind of outcome, and is written first: ATZ must read
        // "<hang up>" and then OK.
        if (outcome.hangUp) {
            out += "<hang up>";
        }
        out += outcome.information;
        switch (outcome.then) {
            case HayesCommands::Outcome::Then::Report:
                out += commands.resultText(outcome.result, 9600);
                // The reason is written even where the result itself is hidden or numeric, so a
                // row can tell apart failures that all read ERROR.
                if (!outcome.why.isEmpty()) {
                    out += "<" + outcome.why.toUtf8() + '>';
                }
                break;
            case HayesCommands::Outcome::Then::Dial:
                // No result text is added here, because placing the call decides nothing yet about
                // its result. The address is the parsed one, so a port left out shows up filled
                // in.
                out += "<dial " + QByteArray(outcome.target.tls ? "tls:" : "") +
                       outcome.target.hostPort().toLatin1() + '>';
                break;
            case HayesCommands::Outcome::Then::GoOnLine:
                out += "<on line>";
                break;
        }
    }
    return out;
}

// Checks settings written as "E0 V1 Q0 X1 NET1 S7=50".
void verifyState(const HayesCommands& commands, const QString& expected) {
    // An empty string gives no items and so checks nothing; a row names just the settings it cares
    // about.
    for (const QString& item : expected.split(u' ', Qt::SkipEmptyParts)) {
        if (item.startsWith(u'S')) {
            // "S7=50" splits into "7" and "50", and the register is compared as plain decimal
            // text, so a value is written here without the leading zeros that ATS7? replies with.
            const QStringList parts = item.mid(1).split(u'=');
            QCOMPARE(QString::number(commands.reg(parts[0].toInt())), parts[1]);
        } else if (item.startsWith(u"NET")) {
            // This must be tested before the words below, and the last character alone decides:
            // "NET1" expects telnet on, "NET0" off.
            QCOMPARE(commands.telnet(), item.endsWith(u'1'));
        } else if (item.startsWith(u'E')) {
            QCOMPARE(commands.echo(), item.endsWith(u'1'));
        } else {
            // Q, V and X show in the words of a result.
            const QByteArray ok = commands.resultText(HayesResult::Ok, 9600);
            // Quiet mode empties this text as well, so an X item cannot be checked in the same row
            // as Q1.
            const QByteArray connect = commands.resultText(HayesResult::Connect, 9600);
            if (item == u"Q1") {
                QCOMPARE(ok, QByteArray());
            } else if (item == u"V0") {
                QCOMPARE(ok, "0\r");
            } else if (item == u"V1") {
                QCOMPARE(ok, "\r\nOK\r\n");
            } else if (item == u"X0") {
                // Either form is accepted, so X can be checked together with V0: at 9600 the basic
                // set gives "1", the extended one "12".
                QVERIFY(connect == "\r\nCONNECT\r\n" || connect == "1\r");
            } else if (item == u"X1") {
                QVERIFY(connect == "\r\nCONNECT 9600\r\n" || connect == "12\r");
            } else {
                // A mistyped item fails the row instead of passing unchecked.
                QFAIL(qPrintable(u"unknown state item "_s + item));
            }
        }
    }
}

}  // namespace

// Qt Test finds these slots through the meta-object and pairs them by name: a slot ending in _data
// fills the table for the slot without that ending, which then runs once per row.
class TestHayesCommands : public QObject {
    Q_OBJECT
private slots:
    void commandLines_data();
    void commandLines();
    void resultWords_data();
    void resultWords();
    void phonebookEntries_data();
    void phonebookEntries();
};

void TestHayesCommands::commandLines_data() {
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<QString>("state");

    const QByteArray ok = "\r\nOK\r\n";
    const QByteArray error = "\r\nERROR\r\n";

    QTest::newRow("set-up string")
        << "AT&FE1M1Q0V1X1S11=60\r"_ba << ok << u"E1 V1 X1 S11=60 S7=50 S12=50 S2=43 NET1"_s;
    QTest::newRow("AT alone, lower case") << "AT\rat\r"_ba << ok + ok << u"E1 V1"_s;
    QTest::newRow("echo off") << "ATE0\r"_ba << ok << u"E0"_s;
    // A new setting already governs the result of its own line, so ATV0 answers "0". In ATQX both
    // letters lack a digit, which counts as 0: results stay on and X becomes 0.
    QTest::newRow("numeric results") << "ATV0\rATQX\r"_ba
                                     << "0\r0\r"_ba << u"V0 X0"_s;
    QTest::newRow("quiet hides results, not information")
        << "ATQ1\rATI\rATS7?\r"_ba
        << "\r\nTavolin 0.9.2\r\n\r\n050\r\n"_ba << u"Q1"_s;
    QTest::newRow("ATI names the program")
        << "ATI\rATI3\r"_ba
        << "\r\nTavolin 0.9.2\r\n" + ok + "\r\nTavolin 0.9.2\r\n" + ok << u"V1"_s;
    // Two reads in one line give two blocks of information but a single OK. Values are padded to
    // three digits.
    QTest::newRow("registers set and read")
        << "ATS7=5S12=10\rATS7?S12?\r"_ba << ok + "\r\n005\r\n\r\n010\r\n" + ok << u"S7=5 S12=10"_s;
    // V0 takes hold before S12? in the same line, so the information has already lost its leading
    // line end.
    QTest::newRow("register read, numeric") << "ATV0S12?\r"_ba
                                            << "050\r\n0\r"_ba << u"V0"_s;
    // The chosen register outlasts its line: the later AT=42 and AT? both still mean S2.
    QTest::newRow("register chosen, then set")
        << "ATS2\rAT=42\rAT?\r"_ba << ok + ok + "\r\n042\r\n" + ok << u"S2=42"_s;
    QTest::newRow("blanks between commands") << "AT E0 S7 = 9 \r"_ba << ok << u"E0 S7=9"_s;
    // Register numbers and values both end at 255; the refused 256 leaves S7 at its default.
    QTest::newRow("register out of range")
        << "ATS256=1\rATS7=256\r"_ba << error + error << u"S7=50"_s;
    QTest::newRow("value out of range")
        << "ATE2\rATX5\rATM4\r"_ba << error + error + error << u"E1"_s;
    QTest::newRow("unknown commands")
        << "ATJ\rAT%C\rAT&Q\rAT\\N3\rATN\r"_ba << error + error + error + error + error << u""_s;
    QTest::newRow("garbage after AT") << "AT!@#$%^*\r"_ba << error << u""_s;
    // E0 and V0 are kept although J fails, so even the error comes as a digit, "4".
    QTest::newRow("commands before a bad one still count") << "ATE0V0J\r"_ba
                                                           << "4\r"_ba << u"E0 V0"_s;
    // The literal is split so that the 0 after \x00 is not read as part of the escape. The _ba
    // suffix keeps the length, so the NULs do not end the string.
    QTest::newRow("NUL is passed over, high bytes are errors") << "AT\0E\x00"
                                                                  "0\rAT\xff\xfe\r"_ba
                                                               << ok + error << u"E0"_s;
    // The first A is not followed by T, yet the second one must still be able to begin a command.
    QTest::newRow("anything before AT is passed over") << "\xff\x01xyz AAT\r"_ba << ok << u""_s;
    // The long line must give one ERROR in total, and nothing of it may spill into the line after
    // it.
    QTest::newRow("10,000 characters, then a good line")
        << "AT" + QByteArray(10'000, 'E') + "\rATE0\r" << error + ok << u"E0"_s;
    QTest::newRow("backspace rubs out") << "ATX\bE0\r"_ba << ok << u"E0"_s;
    QTest::newRow("A/ repeats the last line") << "ATS7?\rA/"_ba
                                              << "\r\n050\r\n" + ok + "\r\n050\r\n" + ok << u""_s;
    // The defaults are back before the result is worded: the first line answers "0", but ATZ
    // answers OK in words.
    QTest::newRow("ATZ hangs up and restores")
        << "ATE0V0S7=3NET0\rATZ\r"_ba
        << "0\r<hang up>\r\nOK\r\n"_ba << u"E1 V1 S7=50 NET1"_s;
    QTest::newRow("AT&F restores without hanging up")
        << "ATE0S12=5\rAT&F\r"_ba << ok + ok << u"E1 S12=50"_s;
    QTest::newRow("telnet off and on") << "ATNET0\r"_ba << ok << u"NET0"_s;
    QTest::newRow("bad telnet switch") << "ATNET2\rATNE1\r"_ba << error + error << u"NET1"_s;
    QTest::newRow("common set without effect")
        << "ATM2L3B1PT&C1&D2&K3&S1&W0&Y0\r"_ba << ok << u"E1 V1"_s;
    const QByteArray listing =
        "\r\n555-1234=muck.example.org:8888\r\n(00) 42=tls:secure.example.org:8889\r\n"
        "home=[::1]:4201\r\n5550000=not an address\r\n"
        "555-7777=muck.example.org:7777,Ann,Reconnect=1\r\n"_ba;
    // The last failure is "none" until ATDT 1 fails, and later listings keep telling that reason.
    // In the final line V0 drops the leading CR LF, hence sliced(2), and the result is "0".
    QTest::newRow("ATI4 and AT&V list the phonebook and the last failure")
        << "ATI4\rATDT 1\rAT&V\rATV0I4\r"_ba
        << listing + "Last failure: none\r\n" + ok + error +
               "<unknown number: it is not in the phonebook>" + listing +
               "Last failure: unknown number: it is not in the phonebook\r\n" + ok +
               listing.sliced(2) + "Last failure: unknown number: it is not in the phonebook\r\n0\r"
        << u"V0"_s;
    // ATH1 does not hang up, ATO gives no result text of its own, and ATA with no call to answer
    // reports NO CARRIER.
    QTest::newRow("hang up, on line, answer")
        << "ATH\rATH1\rATO\rATA\r"_ba
        << "<hang up>" + ok + ok + "<on line>\r\nNO CARRIER\r\n"
        << u""_s;

    QTest::newRow("dial an address") << "ATDT muck.example.org:8888\r"_ba
                                     << "<dial muck.example.org:8888>"_ba << u""_s;
    // Here the T belongs to the host name and must not be eaten as the tone dialing letter.
    QTest::newRow("dial a host beginning with T") << "ATD test.example.org:23\r"_ba
                                                  << "<dial test.example.org:23>"_ba << u""_s;
    QTest::newRow("usual ports") << "ATDT muck.example.org\rATDT tls:muck.example.org\r"_ba
                                 << "<dial muck.example.org:23><dial tls:muck.example.org:992>"_ba
                                 << u""_s;
    QTest::newRow("dial TLS") << "ATDTtls:muck.example.org:8889\rATDTLS:Host:1\r"_ba
                              << "<dial tls:muck.example.org:8889><dial tls:host:1>"_ba << u""_s;
    QTest::newRow("dial IPv6") << "ATD tls:[::1]:8889\r"_ba
                               << "<dial tls:[::1]:8889>"_ba << u""_s;
    QTest::newRow("phonebook number") << "ATDT 555-1234\r"_ba
                                      << "<dial muck.example.org:8888>"_ba << u""_s;
    // Numbers match by what is left without punctuation and blanks: "(555) 12-34" and "5551234"
    // both find 555-1234, and "00-42" finds "(00) 42".
    QTest::newRow("phonebook, ignored characters")
        << "ATD (555) 12-34\rATDP5551234\rATDT 00-42\r"_ba
        << "<dial muck.example.org:8888><dial muck.example.org:8888>"
           "<dial tls:secure.example.org:8889>"_ba
        << u""_s;
    QTest::newRow("phonebook name") << "ATDT home\r"_ba
                                    << "<dial [::1]:4201>"_ba << u""_s;
    QTest::newRow("phonebook entry with a character") << "ATDT 5557777\r"_ba
                                                      << "<dial muck.example.org:7777>"_ba << u""_s;
    QTest::newRow("unknown number")
        << "ATDT 555-9999\r"_ba << error + "<unknown number: it is not in the phonebook>" << u""_s;
    QTest::newRow("phonebook entry that is no address")
        << "ATDT 5550000\r"_ba << error + "<the phonebook entry holds no address>" << u""_s;
    const QByteArray notAnAddress = error + "<not an address>";
    // In turn: port 0, a port above 65535, characters no host name may hold, an unclosed bracket,
    // an empty port and an empty host.
    QTest::newRow("bad addresses")
        << "ATDT host:0\rATDT host:99999\rATDT bad_host!:23\rATDT [::1\rATDT host:\r"
           "ATDT tls:\r"_ba
        << notAnAddress + notAnAddress + notAnAddress + notAnAddress + notAnAddress + notAnAddress
        << u""_s;
    QTest::newRow("nothing to dial")
        << "ATD\r"_ba << error + "<unknown number: it is not in the phonebook>" << u""_s;
    // The first ATDL repeats 555-1234; after the TLS call, ATDTL and "ATDP l " both repeat that
    // one. ATL2 is the loudness command, so it and its repetition by A/ give OK and dial nothing.
    QTest::newRow("ATDL redials the last dial string, T, P and blanks or not")
        << "ATDT 555-1234\rATDL\rATD tls:[::1]:8889\rATDTL\rATDP l \rATL2\rA/"_ba
        << "<dial muck.example.org:8888><dial muck.example.org:8888><dial tls:[::1]:8889>"
           "<dial tls:[::1]:8889><dial tls:[::1]:8889>" +
               ok + ok
        << u""_s;
    QTest::newRow("ATDL before any dial")
        << "ATDL\r"_ba << error + "<no number dialed yet>" << u""_s;
    // The dial string is remembered even when it fails, so ATDL looks it up again and fails with
    // the same reason rather than with "no number dialed yet".
    QTest::newRow("ATDL after a failed dial fails the same way")
        << "ATDT 555-9999\rATDL\rATDT 5551234\r"_ba
        << error + "<unknown number: it is not in the phonebook>" + error +
               "<unknown number: it is not in the phonebook><dial muck.example.org:8888>"
        << u""_s;
    QTest::newRow("a host named like L is no redial") << "ATDT l.example.org\r"_ba
                                                      << "<dial l.example.org:23>"_ba << u""_s;
}

void TestHayesCommands::commandLines() {
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, replies);
    QFETCH(QString, state);

    HayesCommands commands(u"Tavolin 0.9.2"_s, TestPhonebook);
    QCOMPARE(transcript(commands, typed), replies);
    // This has to follow transcript(), which is what changes the settings.
    verifyState(commands, state);
}

void TestHayesCommands::resultWords_data() {
    QTest::addColumn<QByteArray>("setUp");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QByteArray>("words");

    // The table carries results as int; resultWords() casts them back to HayesResult.
    const int connect = static_cast<int>(HayesResult::Connect);
    const int noAnswer = static_cast<int>(HayesResult::NoAnswer);
    QTest::newRow("CONNECT with the speed")
        << "ATX1\r"_ba << connect << 9600 << "\r\nCONNECT 9600\r\n"_ba;
    QTest::newRow("CONNECT at 19200, numeric") << "ATX1V0\r"_ba << connect << 19200 << "14\r"_ba;
    QTest::newRow("CONNECT at 2400, numeric") << "ATX1V0\r"_ba << connect << 2400 << "10\r"_ba;
    // A speed of 300 gets the bare word even in the extended set.
    QTest::newRow("CONNECT at 300 has no speed")
        << "ATX1\r"_ba << connect << 300 << "\r\nCONNECT\r\n"_ba;
    QTest::newRow("basic set: CONNECT alone")
        << "ATX0\r"_ba << connect << 9600 << "\r\nCONNECT\r\n"_ba;
    QTest::newRow("NO ANSWER") << "ATX1\r"_ba << noAnswer << 9600 << "\r\nNO ANSWER\r\n"_ba;
    // The basic set has no code for NO ANSWER, so it falls back to 3, the code of NO CARRIER.
    QTest::newRow("basic set: NO ANSWER is NO CARRIER")
        << "ATX0V0\r"_ba << noAnswer << 9600 << "3\r"_ba;
    QTest::newRow("quiet") << "ATQ1\r"_ba << connect << 9600 << QByteArray();
    // S3 and S4 hold the two line end characters; swapping 13 and 10 turns each CR LF around the
    // word into LF CR.
    QTest::newRow("other line end characters")
        << "ATS3=10S4=13\r"_ba << static_cast<int>(HayesResult::Error) << 9600
        << "\n\rERROR\n\r"_ba;
}

void TestHayesCommands::resultWords() {
    QFETCH(QByteArray, setUp);
    QFETCH(int, result);
    QFETCH(int, speed);
    QFETCH(QByteArray, words);

    HayesCommands commands;
    // The replies to the set-up line are dropped; it is run for its settings alone.
    transcript(commands, setUp);
    QCOMPARE(commands.resultText(static_cast<HayesResult>(result), speed), words);
}

void TestHayesCommands::phonebookEntries_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("address alone, as before")
        << u"muck.example.org:8888"_s << u"muck.example.org:8888"_s << u""_s << false;
    QTest::newRow("with a character")
        << u"muck.example.org:8888,Ann"_s << u"muck.example.org:8888"_s << u"Ann"_s << false;
    // Blanks are trimmed around each part but kept inside the name.
    QTest::newRow("character and reconnect, blanks around")
        << u" tls:h:1 , Ann Lee , Reconnect=1 "_s << u"tls:h:1"_s << u"Ann Lee"_s << true;
    QTest::newRow("reconnect first, any case")
        << u"h:1,RECONNECT = 1,Ann"_s << u"h:1"_s << u"Ann"_s << true;
    // The empty part between the commas means no character and does not stop the option after it
    // from being read.
    QTest::newRow("reconnect without a character")
        << u"h:1,,Reconnect=1"_s << u"h:1"_s << u""_s << true;
    QTest::newRow("reconnect other than 1 is off")
        << u"h:1,Ann,Reconnect=yes"_s << u"h:1"_s << u"Ann"_s << false;
    QTest::newRow("a second name is passed over")
        << u"h:1,Ann,Bob"_s << u"h:1"_s << u"Ann"_s << false;
    // An equals sign alone does not make an option: a part with an unknown key is taken as the
    // name.
    QTest::newRow("a name with = that is no option")
        << u"h:1,A=B"_s << u"h:1"_s << u"A=B"_s << false;
}

void TestHayesCommands::phonebookEntries() {
    QFETCH(QString, value);
    QFETCH(QString, address);
    QFETCH(QString, character);
    QFETCH(bool, reconnect);
    const PhonebookEntry entry = readPhonebookEntry(u"555"_s, value);
    QCOMPARE(entry.address, address);
    QCOMPARE(entry.character, character);
    QCOMPARE(entry.reconnect, reconnect);
    // What the program writes reads back the same.
    QCOMPARE(readPhonebookEntry(u"555"_s, entry.value()), entry);
    const Phonebook book({{u"555"_s, value}});
    // The entry is stored under 555 and found as 5-5-5. lookUp() gives just the address, whereas
    // find() gives the whole entry with character and reconnect.
    QCOMPARE(book.lookUp(u"5-5-5"), std::optional<QString>(address));
    QCOMPARE(book.find(u"555"), std::optional<PhonebookEntry>(entry));
}

// No application object is created, so tests added here cannot rely on timers, sockets or an event
// loop.
QTEST_APPLESS_MAIN(TestHayesCommands)
#include "tst_hayes_commands.moc"
