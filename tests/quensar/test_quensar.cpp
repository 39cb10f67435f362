/*
 * Drives the share-name program end to end against a registry file written for each test. Machine
 * builds that file's text. runProgram starts the application while a timer waits for the selection
 * dialog (object name 102) and hands it to the row's operation. writtenEntries then reads back the
 * NullSessionShares value the program left. Message boxes are recorded instead of shown, with
 * their answers queued in advance, and the file is compared byte for byte whenever nothing may be
 * written.
 */
#include "CShareNameApp.h"
#include "CShareNameDlg.h"
#include "Cp932.h"
#include "JapaneseFonts.h"
#include "RecordingMessageBoxes.h"
#include "Registry.h"
#include "TestEnvironment.h"
#include "WidgetDriving.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>

using namespace Registry;

namespace {

// Texts of the error boxes the program shows; each is compared whole with what the recorder
// caught.
const QString kNoParameters = QStringLiteral("共有フォルダを設定するレジストリがありません");
const QString kNoSharesKey = QStringLiteral("共有フォルダ名のレジストリがありません");
const QString kNoShares = QStringLiteral("共有するフォルダがありません");
const QString kCannotWrite = QStringLiteral("共有フォルダを設定するレジストリに書き込みできません");
const QString kTooManyShares =
    QStringLiteral("共有フォルダが多すぎます。共有フォルダ名は 257 個まで扱えます");
const QString kTooManySlots = QStringLiteral(
    "共有名が多すぎます。設定済みの共有名と共有フォルダ名は合わせて 257 個まで扱えます");
const QString kValueTooLong =
    QStringLiteral("選択した共有名が多すぎるため、レジストリに書き込みできません。共有名は合わせて "
                   "1,028 バイトまで書き込めます");

// Text as a registry file holds it; "\000" keeps a following digit out of the escape.
QByteArray escaped(const QString& text) {
    QByteArray out;
    for (const QChar c : text) {
        // Non-ASCII characters become \x and four hex digits, so U+5171 gives \x5171. A backslash
        // or a quote gets a backslash in front, so a"b becomes a\"b.
        if (c.unicode() > 127)
            out += "\\x" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        else if (c.unicode() == 0)
            out += "\\000";
        else if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += '\\' + QByteArray(1, char(c.unicode()));
        else
            out += char(c.unicode());
    }
    return out;
}

// One value in the Shares key: the share's name and its data string, which defaults to a Path=
// entry.
struct Share {
    QString name;
    QString data = QStringLiteral("Path=C:\\KORIMBA");
};

// The machine's registry as QUENSAR meets it: the Parameters key with "NullSessionShares"
// (entries; nullopt: no such value) and the Shares key with one value per share.
struct Machine {
    // By default both keys exist, NullSessionShares is present but holds no entries, and there are
    // no shares.
    std::optional<QStringList> nullSessionShares = QStringList();
    QList<Share> shares;
    bool parametersKey = true;
    bool sharesKey = true;

    // Emits a fixed header, then the Parameters key only when parametersKey is set and the Shares
    // key only when sharesKey is set. Each missing-key case in the tests is therefore one flag.
    QByteArray file() const {
        QByteArray out =
            "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n"
            "[Software\\\\Wine] 1702000000\n\"Version\"=\"win10\"\n\n";
        if (parametersKey) {
            out += "[System\\\\CurrentControlSet\\\\Services\\\\LanmanServer\\\\Parameters] "
                   "1702000000\n"
                   "#time=1da2c0f0a1b2c3b\n\"Lmannounce\"=dword:00000000\n";
            // Entries are joined with a zero byte after each one and stored as type 7
            // (REG_MULTI_SZ), so {FAX, DATA} becomes FAX\000DATA\000. A nullopt writes no value
            // line at all, while an empty list writes an empty string.
            if (nullSessionShares) {
                QString joined;
                for (const QString& entry : *nullSessionShares)
                    joined += entry + QChar(0);
                out += "\"NullSessionShares\"=str(7):\"" + escaped(joined) + "\"\n";
            }
            out += "\"Size\"=dword:00000001\n\n";
        }
        if (sharesKey) {
            out +=
                "[System\\\\CurrentControlSet\\\\Services\\\\LanmanServer\\\\Shares] 1702000000\n";
            // Each share becomes a string value named after the share, with both the name and the
            // data escaped.
            for (const Share& share : shares)
                out += '"' + escaped(share.name) + "\"=\"" + escaped(share.data) + "\"\n";
            out += '\n';
        }
        return out + "[System\\\\Select] 1702000000\n\"Current\"=dword:00000001\n";
    }
};

// Shares with the given names, in the given order, each with the default data.
QList<Share> sharesNamed(const QStringList& names) {
    QList<Share> shares;
    for (const QString& name : names)
        shares.append({name});
    return shares;
}

// The entries of the value as the program wrote it, or nullopt when it cannot be read.
std::optional<QStringList> writtenEntries(QByteArray* raw = nullptr) {
    // Opens the Parameters key read-only through the Registry functions. A missing key, a failed
    // query or any type other than REG_MULTI_SZ gives nullopt, so a value the program never made
    // is told apart from an empty one.
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE,
                     "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Parameters", 0, KEY_READ,
                     &key) != ERROR_SUCCESS)
        return std::nullopt;
    QByteArray data;
    // The room offered to the query, far above the 1,028 bytes the program can write.
    DWORD size = 65536;
    DWORD type = REG_NONE;
    const LSTATUS status = RegQueryValueEx(key, "NullSessionShares", &type, &data, &size);
    // The key is closed before the status is checked, so it is released on both the success and
    // the failure path.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_MULTI_SZ)
        return std::nullopt;
    // raw receives the bytes before decoding, so callers can compare them exactly with multiSz.
    if (raw)
        *raw = data;
    QStringList entries;
    // Splitting on zero bytes and dropping the empty pieces discards the terminators. For example,
    // FAX\0PRINT\0\0 gives {FAX, PRINT}, and a lone zero byte gives an empty list.
    for (const QByteArray& entry : data.split('\0')) {
        if (!entry.isEmpty())
            entries.append(Cp932::decode(entry));
    }
    return entries;
}

// Builds the exact bytes expected: each entry in CP932 followed by its zero byte, then one more
// zero byte. {FAX} gives FAX\0\0 (5 bytes), and an empty list gives a single zero byte.
QByteArray multiSz(const QStringList& entries) {
    QByteArray out;
    for (const QString& entry : entries)
        out += Cp932::encode(entry) + '\0';
    return out + '\0';
}

// The share list is found by its object name, 1000.
QListWidget* shareList(QWidget* dlg) {
    return dlg->findChild<QListWidget*>(QStringLiteral("1000"));
}

// Returns the texts of all items, or of the selected ones only, in list order.
QStringList listed(QWidget* dlg, bool selectedOnly) {
    QStringList out;
    QListWidget* list = shareList(dlg);
    for (int i = 0; i < list->count(); ++i) {
        if (!selectedOnly || list->item(i)->isSelected())
            out.append(list->item(i)->text());
    }
    return out;
}

void clickItem(QWidget* dlg, const QString& text) {
    QListWidget* list = shareList(dlg);
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    // When no item has exactly this text, QVERIFY2 fails the test and leaves this helper.
    QVERIFY2(!items.isEmpty(), qPrintable(text));
    // Scrolling first keeps the click point inside the viewport, even in a list of 257 shares.
    list->scrollToItem(items.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(items.first()).center());
}

// Buttons are found by object name: 1 is OK and 2 is Cancel, as the layout test confirms from
// their texts.
void clickButton(QWidget* dlg, const char* id) {
    QTest::mouseClick(dlg->findChild<QPushButton*>(QLatin1String(id)), Qt::LeftButton);
}

// One run of the program; `operate` is called once with the selection dialog while it is open.
struct Run {
    // dialogShown stays false when the program ends before the selection dialog opens, and the two
    // lists then stay empty.
    bool dialogShown = false;
    QStringList listedAtStart;
    QStringList markedAtStart;
    // Every message box shown during the run, in the order shown.
    QList<MessageBox::Request> messages;
};

Run runProgram(const std::function<void(QWidget*)>& operate,
               const QList<MessageBox::Answer>& answers = {}) {
    Run run;
    RecordingMessageBoxes boxes;
    for (const MessageBox::Answer answer : answers)
        boxes.queueAnswer(answer);
    // The timer starts before InitInstance because the program blocks in its own modal loops.
    // Those loops still deliver timeouts, so the check runs every 10 ms until the dialog named 102
    // is the active modal widget.
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String("102"))
            return;
        // Stopping the timer first ensures that operate runs only once, even when it spins the
        // event loop itself.
        driver.stop();
        run.dialogShown = true;
        // Listed and marked items are captured before operate clicks anything, so they show the
        // dialog's starting state.
        run.listedAtStart = listed(modal, false);
        run.markedAtStart = listed(modal, true);
        operate(modal);
    });
    driver.start();
    CShareNameApp app;
    // InitInstance runs the whole program. A true result would ask to keep running, which no test
    // here expects, so it is only logged as a warning.
    const bool result = app.InitInstance();
    driver.stop();
    if (result)
        qWarning("the start-up method asked to go on");
    run.messages = boxes.shown();
    return run;
}

// Each click toggles that item's mark, and OK comes last.
void clickThenOk(QWidget* dlg, const QStringList& clicks) {
    for (const QString& text : clicks)
        clickItem(dlg, text);
    clickButton(dlg, "1");
}

QString repeated(const QString& unit, int times) {
    return unit.repeated(times);
}

// Entries that make a value of `bytes` bytes (from 250 up): 31 of 8 bytes with their zero
// bytes, one more to fill, and the final zero byte.
QStringList valueOfBytes(int bytes) {
    QStringList entries;
    for (int i = 0; i < 31; ++i)
        entries.append(QStringLiteral("SHARE%1").arg(i, 2, 10, QLatin1Char('0')));
    // Worked example for 256 bytes: 31 × 8 = 248, so the filler has 256 − 248 − 2 = 6 X's. Its
    // zero byte brings the total to 255, and the final zero byte to 256.
    entries.append(repeated(QStringLiteral("X"), bytes - 31 * 8 - 2));
    return entries;
}

} // namespace

// Each slot with a _data partner runs once per data row. initTestCase installs the Japanese font
// substitutions once, before all of them.
class QuensarFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { JapaneseFonts::installSubstitutions(); }

    void writesTheMarkedShares_data();
    void writesTheMarkedShares();
    void endsWithoutWritingWhenLeftOtherwise_data();
    void endsWithoutWritingWhenLeftOtherwise();
    void enumerationStopsAtTheFirstShareItCannotRead_data();
    void enumerationStopsAtTheFirstShareItCannotRead();
    void reportsEachFailureAndWritesNothing_data();
    void reportsEachFailureAndWritesNothing();
    void offersToMakeAMissingValue_data();
    void offersToMakeAMissingValue();
    void longShareNamesShowWholeAsTooltips();
    void reportsAWriteThatFails_data();
    void reportsAWriteThatFails();
    void refusesAValueLongerThanItsBuffer();
    void holdsAsManySharesAsItsTables();
    void windowMenuOpensTheAboutBox();
    void dialogsShowTheirTextsWhole();
};

// The columns are: the value's existing entries, the shares in enumeration order, the shares
// marked when the dialog opens, the items clicked, the entries expected afterwards, and whether
// Return in the list stands in for the OK button.
void QuensarFlowTest::writesTheMarkedShares_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("shares");
    QTest::addColumn<QStringList>("markedAtStart");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<bool>("byEnter");

    const QStringList faxPrint{QStringLiteral("FAX"), QStringLiteral("PRINT")};
    // Entries that name no share keep their order in front, and the marked shares follow in
    // enumeration order. The result is COMCFG, DFS$, then FAX and DATA.
    QTest::newRow("other entries stay in front, in their order")
        << QStringList{"COMCFG", "FAX", "DFS$"} << QStringList{"FAX", "DATA"} << QStringList{"FAX"}
        << QStringList{"DATA"} << QStringList{"COMCFG", "DFS$", "FAX", "DATA"} << false;
    // Marking matches names regardless of case, and the rewritten entry takes the share's own
    // spelling.
    QTest::newRow("an entry in another case starts marked and is written as the share is named")
        << QStringList{"fax"} << faxPrint << QStringList{"FAX"} << QStringList()
        << QStringList{"FAX"} << false;
    QTest::newRow("unmarking a listed share removes it")
        << QStringList{"other", "Fax"} << faxPrint << QStringList{"FAX"} << QStringList{"FAX"}
        << QStringList{"other"} << false;
    QTest::newRow("FAX marks only FAX, not FAXDATA")
        << QStringList{"FAX"} << QStringList{"FAX", "FAXDATA"} << QStringList{"FAX"}
        << QStringList() << QStringList{"FAX"} << false;
    QTest::newRow("each share's own mark decides")
        << QStringList{"FAX"} << QStringList{"FAX", "FAXDATA"} << QStringList{"FAX"}
        << QStringList{"FAXDATA", "FAX"} << QStringList{"FAXDATA"} << false;
    // PRINT, COMCFG, FAX becomes COMCFG, FAX, PRINT, because the share entries are taken out and
    // appended again in share order.
    QTest::newRow("OK without changes moves the shares behind the others, in enumeration order")
        << QStringList{"PRINT", "COMCFG", "FAX"} << faxPrint << faxPrint << QStringList()
        << QStringList{"COMCFG", "FAX", "PRINT"} << false;
    QTest::newRow("unmarking everything leaves a single zero byte")
        << faxPrint << faxPrint << faxPrint << faxPrint << QStringList() << false;
    QTest::newRow("an empty value starts with nothing marked")
        << QStringList() << faxPrint << QStringList() << QStringList{"PRINT"}
        << QStringList{"PRINT"} << false;
    QTest::newRow("a click toggles: twice is no change")
        << QStringList() << faxPrint << QStringList() << QStringList{"FAX", "PRINT", "FAX"}
        << QStringList{"PRINT"} << false;
    // No entry of valueOfBytes(256) names a share, so every entry stays and is written back as it
    // was.
    QTest::newRow("a value of 256 bytes is read whole")
        << valueOfBytes(256) << QStringList{"FAX"} << QStringList() << QStringList()
        << valueOfBytes(256) << false;
    QTest::newRow("Enter in the list is OK") << QStringList() << faxPrint << QStringList()
                                             << QStringList{"FAX"} << QStringList{"FAX"} << true;
    QTest::newRow("Japanese share names")
        << QStringList{"共有"} << QStringList{"ファクス", "共有"} << QStringList{"共有"}
        << QStringList{"ファクス"} << QStringList{"ファクス", "共有"} << false;
}

void QuensarFlowTest::writesTheMarkedShares() {
    QFETCH(QStringList, existing);
    QFETCH(QStringList, shares);
    QFETCH(QStringList, markedAtStart);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, written);
    QFETCH(bool, byEnter);
    TestEnvironment env;
    // Builds a registry whose value holds the existing entries and whose Shares key holds the
    // listed shares with default data.
    env.writeFile(env.winePrefix() + "/system.reg", Machine{existing, sharesNamed(shares)}.file());

    const Run run = runProgram([&](QWidget* dlg) {
        if (!byEnter)
            return clickThenOk(dlg, clicks);
        for (const QString& text : clicks)
            clickItem(dlg, text);
        // Return is sent to the list itself, not to a button, to show that Enter acts as OK from
        // there.
        QTest::keyClick(shareList(dlg), Qt::Key_Return);
    });

    QVERIFY(run.dialogShown);
    QCOMPARE(run.listedAtStart, shares);
    QCOMPARE(run.markedAtStart, markedAtStart);
    QCOMPARE(run.messages.size(), 0);
    QByteArray raw;
    // Both the decoded entries and the raw bytes are compared, so a missing final zero byte or a
    // wrong encoding fails the test.
    QCOMPARE(writtenEntries(&raw), std::optional<QStringList>(written));
    QCOMPARE(raw, multiSz(written));
}

void QuensarFlowTest::endsWithoutWritingWhenLeftOtherwise_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("閉じる in the window menu") << "close";
}

void QuensarFlowTest::endsWithoutWritingWhenLeftOtherwise() {
    QFETCH(QString, how);
    TestEnvironment env;
    // The bytes are kept so the file can be compared byte for byte afterwards.
    const QByteArray before = Machine{QStringList{"FAX"}, sharesNamed({"FAX", "PRINT"})}.file();
    env.writeFile(env.winePrefix() + "/system.reg", before);

    const Run run = runProgram([&](QWidget* dlg) {
        // PRINT is marked first, so any write would have changed the file.
        clickItem(dlg, QStringLiteral("PRINT"));
        if (how == QLatin1String("cancel"))
            clickButton(dlg, "2");
        else if (how == QLatin1String("esc"))
            QTest::keyClick(dlg, Qt::Key_Escape);
        else {
            QMenu* menu = static_cast<CShareNameDlg*>(dlg)->systemMenu();
            // A right click on the dialog opens its system menu, and C picks the close item, whose
            // text carries &C.
            QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                         dlg->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(dlg, &rightClick);
            QTRY_VERIFY(menu->isVisible());
            QTest::keyClick(menu, Qt::Key_C);
        }
    });

    QVERIFY(run.dialogShown);
    QCOMPARE(run.messages.size(), 0);
    QCOMPARE(env.readFile(env.winePrefix() + "/system.reg"), before);
}

void QuensarFlowTest::enumerationStopsAtTheFirstShareItCannotRead_data() {
    QTest::addColumn<QList<Share>>("shares");
    QTest::addColumn<QStringList>("offered");
    // In CP932 each 共 takes two bytes, so name255 is 1 + 254 = 255 bytes and name256 is 2 + 254 =
    // 256.
    const QString name255 = QStringLiteral("N") + repeated(QStringLiteral("共"), 127);
    const QString name256 = QStringLiteral("NN") + repeated(QStringLiteral("共"), 127);
    // These are 255 and 256 characters, one byte more each with a terminating zero, which matches
    // the row names.
    const QString data256 = repeated(QStringLiteral("d"), 255);
    const QString data257 = repeated(QStringLiteral("d"), 256);
    QTest::newRow("a 255-byte name is offered")
        << QList<Share>{{"FAX"}, {name255}, {"AFTER"}} << QStringList{"FAX", name255, "AFTER"};
    QTest::newRow("a 256-byte name ends the list")
        << QList<Share>{{"FAX"}, {name256}, {"AFTER"}} << QStringList{"FAX"};
    QTest::newRow("256 bytes of data are read")
        << QList<Share>{{"FAX"}, {"BIG", data256}, {"AFTER"}} << QStringList{"FAX", "BIG", "AFTER"};
    QTest::newRow("257 bytes of data end the list")
        << QList<Share>{{"FAX"}, {"BIG", data257}, {"AFTER"}} << QStringList{"FAX"};
    QTest::newRow("a name CP932 cannot hold ends the list")
        << QList<Share>{{"FAX"}, {QStringLiteral("snow\u2603")}, {"AFTER"}} << QStringList{"FAX"};
}

void QuensarFlowTest::enumerationStopsAtTheFirstShareItCannotRead() {
    QFETCH(QList<Share>, shares);
    QFETCH(QStringList, offered);
    TestEnvironment env;
    // AFTER sits in the value so the check below shows whether a share that was never listed keeps
    // its entry.
    env.writeFile(env.winePrefix() + "/system.reg", Machine{QStringList{"AFTER"}, shares}.file());

    const Run run = runProgram([&](QWidget* dlg) { clickButton(dlg, "1"); });

    QCOMPARE(run.listedAtStart, offered);
    // AFTER was open without a logon; offered or not, it stays so.
    QCOMPARE(writtenEntries(), std::optional<QStringList>(QStringList{"AFTER"}));
}

void QuensarFlowTest::reportsEachFailureAndWritesNothing_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QList<Share> fax = sharesNamed({"FAX"});

    // With no registry file at all, the failure reported is the missing Parameters key.
    QTest::newRow("no registry file") << QByteArray() << kNoParameters;
    Machine noParameters{QStringList{"FAX"}, fax};
    noParameters.parametersKey = false;
    QTest::newRow("no Parameters key") << noParameters.file() << kNoParameters;
    // One byte more than the 256-byte value that another row shows being read whole.
    QTest::newRow("value of 257 bytes") << Machine{valueOfBytes(257), fax}.file() << kNoParameters;
    QTest::newRow("an entry CP932 cannot hold")
        << Machine{QStringList{QStringLiteral("snow\u2603")}, fax}.file() << kNoParameters;
    Machine noSharesKey{QStringList{"FAX"}, fax};
    noSharesKey.sharesKey = false;
    QTest::newRow("no Shares key") << noSharesKey.file() << kNoSharesKey;
    QTest::newRow("no shares") << Machine{QStringList{"FAX"}, {}}.file() << kNoShares;
    // The first share's 256-byte name stops enumeration at once, leaving no share to offer.
    QTest::newRow("first share name too long")
        << Machine{QStringList(), sharesNamed({repeated("L", 256), "FAX"})}.file() << kNoShares;
    QByteArray malformed = Machine{QStringList{"FAX"}, fax}.file();
    // Puts non-hex digits into a dword, and the program reports the result as a missing Parameters
    // key.
    malformed.replace("\"Size\"=dword:00000001", "\"Size\"=dword:zz");
    QTest::newRow("malformed registry file") << malformed << kNoParameters;

    QList<Share> many;
    // 258 shares are one more than the 257 that the message names.
    for (int i = 0; i < 258; ++i)
        many.append({QStringLiteral("S%1").arg(i)});
    QTest::newRow("258 shares") << Machine{QStringList(), many}.file() << kTooManyShares;
    // 257 shares fit on their own, but together with the OTHER entry the slots total 258.
    many.removeLast();
    QTest::newRow("257 shares and one other entry")
        << Machine{QStringList{"OTHER"}, many}.file() << kTooManySlots;
}

void QuensarFlowTest::reportsEachFailureAndWritesNothing() {
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    TestEnvironment env;
    const QString path = env.winePrefix() + "/system.reg";
    // The no-file row writes nothing here, and the file must still not exist afterwards.
    if (!file.isEmpty())
        env.writeFile(path, file);

    // The operation only runs if the dialog opens, which these rows forbid; it would then end the
    // run with OK.
    const Run run = runProgram([](QWidget* dlg) { clickButton(dlg, "1"); });

    QVERIFY(!run.dialogShown);
    QCOMPARE(run.messages.size(), 1);
    QCOMPARE(run.messages[0].text, message);
    QCOMPARE(run.messages[0].title, QStringLiteral("QUENSAR"));
    QCOMPARE(run.messages[0].icon, MessageBox::Icon::Critical);
    QCOMPARE(run.messages[0].buttons, MessageBox::Buttons::Ok);
    // The file must hold exactly the bytes written, and be absent when none were written.
    QCOMPARE(env.readFile(path), file);
    QCOMPARE(QFile::exists(path), !file.isEmpty());
}

void QuensarFlowTest::offersToMakeAMissingValue_data() {
    QTest::addColumn<MessageBox::Answer>("answer");
    QTest::addColumn<QString>("leave"); // how the dialog is left: "ok" or "cancel"
    QTest::addColumn<std::optional<QStringList>>("written");
    // The Yes/No answer is queued before the run. An empty leave means the dialog must never open.
    QTest::newRow("made with the marked share")
        << MessageBox::Answer::Yes << "ok" << std::optional<QStringList>(QStringList{"PRINT"});
    QTest::newRow("cancelled: still missing")
        << MessageBox::Answer::Yes << "cancel" << std::optional<QStringList>();
    QTest::newRow("declined: no dialog, still missing")
        << MessageBox::Answer::No << "" << std::optional<QStringList>();
}

// A server never set up has no "NullSessionShares": the program offers to make it, as an empty
// list, instead of ending; it is written by OK like any other.
void QuensarFlowTest::offersToMakeAMissingValue() {
    QFETCH(MessageBox::Answer, answer);
    QFETCH(QString, leave);
    QFETCH(std::optional<QStringList>, written);
    TestEnvironment env;
    // nullopt leaves out the NullSessionShares line while keeping the Parameters key.
    env.writeFile(env.winePrefix() + "/system.reg",
                  Machine{std::nullopt, sharesNamed({"FAX", "PRINT"})}.file());

    const Run run = runProgram(
        [&](QWidget* dlg) {
            clickItem(dlg, QStringLiteral("PRINT"));
            clickButton(dlg, leave == QLatin1String("ok") ? "1" : "2");
        },
        {answer});

    QCOMPARE(run.messages.size(), 1);
    QCOMPARE(run.messages[0].title, QStringLiteral("QUENSAR"));
    QCOMPARE(run.messages[0].text,
             QStringLiteral("共有フォルダを設定するレジストリ値「NullSessionShares」がありません。"
                            "\r\n\r\n作成して、共有名を設定しますか？"));
    QCOMPARE(run.messages[0].icon, MessageBox::Icon::Question);
    QCOMPARE(run.messages[0].buttons, MessageBox::Buttons::YesNo);
    // With No the program ends before the dialog, so operate never runs.
    QCOMPARE(run.dialogShown, !leave.isEmpty());
    QCOMPARE(run.markedAtStart, QStringList());
    // Cancel and No both leave the value missing, which writtenEntries reports as nullopt.
    QCOMPARE(writtenEntries(), written);
}

// The list is narrow: a share name wider than it shows whole when the pointer rests on it, and
// one that fits shows no tooltip.
void QuensarFlowTest::longShareNamesShowWholeAsTooltips() {
    TestEnvironment env;
    const QString longName = QStringLiteral("営業部共有フォルダ_2026年度_見積書と請求書");
    env.writeFile(env.winePrefix() + "/system.reg",
                  Machine{QStringList(), sharesNamed({"FAX", longName})}.file());
    QStringList tips;
    const Run run = runProgram([&](QWidget* dlg) {
        QListWidget* list = shareList(dlg);
        for (int i = 0; i < list->count(); ++i)
            tips << toolTipAt(list->viewport(), list->visualItemRect(list->item(i)).center());
        clickButton(dlg, "2");
    });
    QVERIFY(run.dialogShown);
    // FAX fits and gives an empty tooltip, while the long name gives its full text.
    QCOMPARE(tips, (QStringList{QString(), longName}));
}

void QuensarFlowTest::reportsAWriteThatFails_data() {
    QTest::addColumn<QString>("cause");
    QTest::newRow("Parameters key removed while the dialog was open") << "key removed";
    QTest::newRow("registry file spoilt while the dialog was open") << "file spoilt";
    QTest::newRow("the new file cannot be written") << "file size limit";
}

void QuensarFlowTest::reportsAWriteThatFails() {
    QFETCH(QString, cause);
    TestEnvironment env;
    const QString path = env.winePrefix() + "/system.reg";
    QByteArray current = Machine{QStringList{"FAX"}, sharesNamed({"FAX", "PRINT"})}.file();
    env.writeFile(path, current);
    // The old file size limit and SIGXFSZ handler are saved so they can be restored. Ignoring
    // SIGXFSZ makes a write past the limit fail with an error instead of ending the process.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);

    const Run run = runProgram([&](QWidget* dlg) {
        clickItem(dlg, QStringLiteral("PRINT"));
        if (cause == QLatin1String("key removed")) {
            Machine changed{QStringList{"FAX"}, sharesNamed({"FAX", "PRINT"})};
            changed.parametersKey = false;
            current = changed.file();
            // The file is replaced while the dialog is open, so the program must notice the change
            // when writing. current tracks what the file must hold afterwards.
            env.writeFile(path, current);
        } else if (cause == QLatin1String("file spoilt")) {
            // Removes the dword's digits in place, which also updates current.
            current = current.replace("\"Size\"=dword:00000001", "\"Size\"=");
            env.writeFile(path, current);
        } else {
            rlimit small = old;
            // A limit of half the current size means a rewrite of the file cannot finish, so the
            // file must stay as it was.
            small.rlim_cur = rlim_t(current.size() / 2);
            setrlimit(RLIMIT_FSIZE, &small);
        }
        clickButton(dlg, "1");
    });
    // Both are restored right after the run, so later tests can write freely.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(run.messages.size(), 1);
    QCOMPARE(run.messages[0].text, kCannotWrite);
    QCOMPARE(run.messages[0].title, QStringLiteral("QUENSAR"));
    QCOMPARE(run.messages[0].icon, MessageBox::Icon::Critical);
    // Whatever the cause, the file must hold exactly the bytes the test last left in it.
    QCOMPARE(env.readFile(path), current);
}

void QuensarFlowTest::refusesAValueLongerThanItsBuffer() {
    TestEnvironment env;
    const QString path = env.winePrefix() + "/system.reg";
    QStringList names;
    for (int i = 0; i < 49; ++i)
        names.append(QStringLiteral("SHARE-NAME-OF-20-x%1").arg(i, 2, 10, QLatin1Char('0')));
    const QByteArray before = Machine{QStringList(), sharesNamed(names)}.file();
    env.writeFile(path, before);

    // 49 names of 20 bytes give 1,030 bytes with their zero bytes and the final one.
    Run run = runProgram([&](QWidget* dlg) { clickThenOk(dlg, names); });
    QCOMPARE(run.messages.size(), 1);
    QCOMPARE(run.messages[0].text, kValueTooLong);
    QCOMPARE(run.messages[0].title, QStringLiteral("QUENSAR"));
    QCOMPARE(run.messages[0].icon, MessageBox::Icon::Critical);
    // The refusal leaves the file untouched, so the second run starts from the same empty value.
    QCOMPARE(env.readFile(path), before);

    // One name fewer fits: 1,009 bytes.
    run = runProgram([&](QWidget* dlg) { clickThenOk(dlg, names.mid(1)); });
    QCOMPARE(run.messages.size(), 0);
    // The remaining 48 names are written in list order.
    QCOMPARE(writtenEntries(), std::optional<QStringList>(names.mid(1)));
}

void QuensarFlowTest::holdsAsManySharesAsItsTables() {
    TestEnvironment env;
    QStringList names;
    // S0 to S256 make 257 shares, the count the too-many-shares message allows.
    for (int i = 0; i < 257; ++i)
        names.append(QStringLiteral("S%1").arg(i));
    env.writeFile(env.winePrefix() + "/system.reg",
                  Machine{QStringList(), sharesNamed(names)}.file());

    const Run run = runProgram([&](QWidget* dlg) {
        // S256 is clicked before S0, yet the entries come out in list order.
        clickThenOk(dlg, {QStringLiteral("S256"), QStringLiteral("S0")});
    });

    QCOMPARE(run.messages.size(), 0);
    QCOMPARE(run.listedAtStart.size(), 257);
    QCOMPARE(writtenEntries(), std::optional<QStringList>(QStringList{"S0", "S256"}));
}

void QuensarFlowTest::windowMenuOpensTheAboutBox() {
    TestEnvironment env;
    const QByteArray before = Machine{QStringList{"FAX"}, sharesNamed({"FAX"})}.file();
    env.writeFile(env.winePrefix() + "/system.reg", before);
    QStringList aboutTexts;
    QString aboutTitle;
    QString versionDetails;
    bool dialogStayed = false;

    const Run run = runProgram([&](QWidget* dlg) {
        QMenu* menu = static_cast<CShareNameDlg*>(dlg)->systemMenu();
        // Alt+Space opens the dialog's system menu.
        QTest::keyClick(dlg, Qt::Key_Space, Qt::AltModifier);
        QTRY_VERIFY(menu->isVisible());
        const QStringList items = [&] {
            QStringList texts;
            for (QAction* a : menu->actions())
                texts.append(a->isSeparator() ? QStringLiteral("-") : a->text());
            return texts;
        }();
        // Separators appear as -, and the texts are compared whole, accelerators and shortcut
        // included.
        QCOMPARE(items, (QStringList{"閉じる(&C)\tAlt+F4", "-", "ﾊﾞｰｼﾞｮﾝ情報(QUENSAR) (&A)..."}));
        // The about-box checks are queued before A is pressed, because the about box opens modally
        // and its own event loop runs them. Return then closes it, and control comes back here.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget() &&
                        QApplication::activeModalWidget()->objectName() == QLatin1String("100"));
            QWidget* about = QApplication::activeModalWidget();
            aboutTitle = about->windowTitle();
            for (QLabel* label : about->findChildren<QLabel*>()) {
                if (!label->text().isEmpty())
                    aboutTexts.append(label->text());
            }
            // The about box must show its icon, and its version label must carry the version
            // details in its tooltip.
            QVERIFY(!about->findChild<QLabel*>(QStringLiteral("IDR_MAINFRAME"))->pixmap().isNull());
            versionDetails =
                about->findChild<QLabel*>(QStringLiteral("IDC_STATIC_VERSION"))->toolTip();
            QTest::keyClick(about, Qt::Key_Return);
        });
        QTest::keyClick(menu, Qt::Key_A);
        // Waits until the selection dialog is the active modal widget again, then records that
        // closing the about box left the dialog open.
        QTRY_VERIFY(QApplication::activeModalWidget() == dlg);
        dialogStayed = dlg->isVisible();
        clickButton(dlg, "2");
    });

    QVERIFY(dialogStayed);
    QCOMPARE(aboutTitle, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報 QUENSAR"));
    // Only labels with text are counted, which leaves the icon label out.
    QCOMPARE(aboutTexts.size(), 2);
    QCOMPARE(aboutTexts[0],
             QStringLiteral(
                 "KORIMBA クライアント共有名設定プログラム\n              QUENSAR Ver. 2.00"));
    QVERIFY(aboutTexts[1].contains(QStringLiteral("Copyright")));
    QVERIFY(versionDetails.contains(QStringLiteral("FileVersion: 2.00.99.001")));
    QVERIFY(versionDetails.contains(QStringLiteral("FileDescription: クライアント共有名設定")));
    QCOMPARE(run.messages.size(), 0);
    QCOMPARE(env.readFile(env.winePrefix() + "/system.reg"), before);
}

// Laid out in dialog units of the dialog font, the texts must fit their controls and the
// controls the dialog.
void QuensarFlowTest::dialogsShowTheirTextsWhole() {
    TestEnvironment env;
    env.writeFile(env.winePrefix() + "/system.reg",
                  Machine{QStringList(), sharesNamed({"FAX"})}.file());
    // The checks run inside the open dialog, and Cancel then ends the run.
    const Run run = runProgram([](QWidget* dlg) {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("QUENSAR"));
        QVERIFY(!dlg->windowIcon().isNull());
        // Equal minimum and maximum sizes keep the dialog from being resized.
        QVERIFY(dlg->minimumSize() == dlg->maximumSize());
        QCOMPARE(dlg->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        auto* prompt = dlg->findChild<QLabel*>(QStringLiteral("IDC_STATIC"));
        QCOMPARE(prompt->text(),
                 QStringLiteral("クライアントのシステムで使用する共有名を選択してください"));
        // heightForWidth gives the height the wrapped prompt needs at its width, which must not
        // exceed the label's height.
        QVERIFY(prompt->heightForWidth(prompt->width()) <= prompt->height());
        QListWidget* list = shareList(dlg);
        QCOMPARE(list->selectionMode(), QAbstractItemView::MultiSelection);
        auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("1"));
        auto* cancel = dlg->findChild<QPushButton*>(QStringLiteral("2"));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(cancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));
        QVERIFY(ok->isDefault());
        // Each control must lie within the dialog's rectangle, and the list must overlap neither
        // the prompt nor the OK button.
        for (QWidget* w : {static_cast<QWidget*>(prompt), static_cast<QWidget*>(list),
                           static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)})
            QVERIFY2(dlg->rect().contains(w->geometry()), qPrintable(w->objectName()));
        QVERIFY(!list->geometry().intersects(ok->geometry()));
        QVERIFY(!prompt->geometry().intersects(list->geometry()));
        // The text must be strictly narrower than its button, so no letter is cut off.
        QVERIFY(ok->fontMetrics().horizontalAdvance(ok->text()) < ok->width());
        QVERIFY(cancel->fontMetrics().horizontalAdvance(cancel->text()) < cancel->width());
        clickButton(dlg, "2");
    });
    QVERIFY(run.dialogShown);
}

// QTEST_MAIN creates the application and runs every private slot in declaration order.
QTEST_MAIN(QuensarFlowTest)
#include "test_quensar.moc"
