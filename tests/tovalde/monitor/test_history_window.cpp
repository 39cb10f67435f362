// The forwarding history and the notices of the main window, driven as a person drives them:
// the history window over a log with every kind of row, sending a failed rule again and
// forwarding a reception logged while the program was stopped (both reaching the engine), the
// received document opened in the system's viewer, following the log across its rotation; the
// mark a failure leaves on the status icon, and the tray icon following waiting and forwarding.
#include "ForwardingLog.h"
#include "HelpViewer.h"
#include "JapaneseFonts.h"
#include "MainWindowWorld.h"
#include "WidgetDriving.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

using Outcome = ForwardingLog::Outcome;
using Note = ForwardingLog::Note;

const QString kFax = QStringLiteral("FAXまたはメールに転送");
const QString kSuiteProfile = QStringLiteral("[KMBLOG95-Recv]\nNumOfRecvFolder=1\n"
                                             "[AGENT-Recv]\n1=0311112222,営業部⇒P/PDF\n"
                                             "[Monitor]\nAutoReceive=0\nRingCount=2\n");

// A try of a rule for reception `key`, whose document is /recv/<key>.tif and FAX ID 03-<key>.
ForwardingLog::Entry tryOf(const QString& key, Outcome outcome, int tryNumber = 1,
                           const QString& reason = QString(), Note note = Note::None) {
    ForwardingLog::Entry e;
    e.receptionKey = key;
    e.receptionTime = QStringLiteral("2026/04/01 08:00:00");
    e.faxId = QStringLiteral("03-%1").arg(key);
    e.document = QStringLiteral("/recv/%1.tif").arg(key);
    e.folder = QStringLiteral("営業部");
    e.type = note == Note::NotWaiting ? QString() : kFax;
    e.destination = note == Note::NotWaiting ? QString() : QStringLiteral("0312345678");
    e.outcome = outcome;
    e.tryNumber = tryNumber;
    e.reason = reason;
    e.note = note;
    return e;
}

// Catches what the program hands the system's viewer.
class Viewer : public QObject {
    Q_OBJECT
public:
    Viewer() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~Viewer() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url.toLocalFile(); }
};

// One test's world: a suite with one receive folder, the all-folders rule forwarding to
// 0399998888, and the forwarding log the program's own writer fills.
struct World : MainWindowWorld {
    World() : MainWindowWorld(kSuiteProfile, QStringLiteral("0399998888")) {}

    // Lines written to the forwarding log, a second apart.
    void log(const QVector<ForwardingLog::Entry>& entries) {
        for (const ForwardingLog::Entry& entry : entries) {
            logTime = logTime.addSecs(1);
            writer.append(entry);
        }
    }

    // Opens the history with its shortcut, as a person at the main window does.
    HistoryWindow& openHistory() {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the main window did not become active");
        QTest::keyClick(window.get(), Qt::Key_H, Qt::ControlModifier);
        HistoryWindow* history = window->historyWindow();
        if (!history || !history->isVisible())
            qFatal("Ctrl+H did not open the history");
        return *history;
    }

    QDateTime logTime{QDate(2026, 4, 1), QTime(8, 30, 0)};
    ForwardingLog writer{ForwardingLog::defaultPath(), ForwardingLog::kDefaultLimitBytes,
                         [this] { return logTime; }};
};

// The column of every row as the table shows it, top to bottom.
QStringList column(const HistoryWindow& history, int column) {
    QStringList texts;
    const QAbstractItemModel* model = history.GridHistory->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// Clicks the row with this FAX ID.
void clickRow(HistoryWindow& history, const QString& faxId) {
    const int row = int(column(history, ForwardingHistory::FaxId).indexOf(faxId));
    QVERIFY2(row >= 0, qPrintable(faxId));
    QTableView* grid = history.GridHistory;
    const QRect cell = grid->visualRect(grid->model()->index(row, ForwardingHistory::FaxId));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

QImage pictureOf(const QLabel* label) {
    return label->pixmap().toImage();
}

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { JapaneseFonts::installSubstitutions(); }

    void showsOneRowPerRuleNewestFirstAndFiltersByOutcome() {
        World world;
        world.log({tryOf("ok", Outcome::Ok), tryOf("retried", Outcome::Error, 1, "busy"),
                   tryOf("pending", Outcome::Error, 1, "busy"),
                   tryOf("failed", Outcome::GivenUp, 5, "busy"),
                   tryOf("stopped", Outcome::Skipped, 1, "受信待機中ではない間に受信しました。",
                         Note::NotWaiting),
                   tryOf("retried", Outcome::Ok, 2)});
        world.shown();
        HistoryWindow& history = world.openHistory();
        QVERIFY(QTest::qWaitForWindowExposed(&history));
        QCOMPARE(history.windowTitle(), QStringLiteral("転送履歴"));
        QCOMPARE(history.GridHistory->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("日時"));

        QCOMPARE(column(history, ForwardingHistory::FaxId),
                 (QStringList{"03-retried", "03-stopped", "03-failed", "03-pending", "03-ok"}));
        QCOMPARE(column(history, ForwardingHistory::Outcome),
                 (QStringList{"成功", "対象外", "失敗", "再試行待ち", "成功"}));
        QCOMPARE(column(history, ForwardingHistory::Try), (QStringList{"2", "1", "5", "1", "1"}));
        const QModelIndex failed = history.GridHistory->model()->index(2, 0);
        QVERIFY(failed.data(Qt::BackgroundRole).isValid());

        pick(history.ComboOutcome, QStringLiteral("失敗"));
        QCOMPARE(column(history, ForwardingHistory::FaxId), QStringList{"03-failed"});
        pick(history.ComboOutcome, QStringLiteral("再試行待ち"));
        QCOMPARE(column(history, ForwardingHistory::FaxId), QStringList{"03-pending"});
        pick(history.ComboOutcome, QStringLiteral("すべて"));
        QCOMPARE(column(history, ForwardingHistory::FaxId).size(), 5);

        // The commands follow the row: a successful rule offers neither.
        clickRow(history, QStringLiteral("03-ok"));
        QVERIFY(history.CommandOpen->isEnabled());
        QVERIFY(!history.CommandResend->isEnabled());
        QVERIFY(!history.CommandForward->isEnabled());
        clickRow(history, QStringLiteral("03-pending"));
        QVERIFY(!history.CommandResend->isEnabled()); // its retry is still to come
    }

    // 再送 carries the failed rule out again now, as its next try: the engine sends it, and the
    // row, still selected, shows the new try on top.
    void resendCarriesTheFailedRuleOutAgain() {
        World world;
        world.log({tryOf("failed", Outcome::GivenUp, 5, "busy"), tryOf("ok", Outcome::Ok)});
        world.shown();
        HistoryWindow& history = world.openHistory();
        clickRow(history, QStringLiteral("03-failed"));
        QVERIFY(history.CommandResend->isEnabled());
        QVERIFY(!history.CommandForward->isEnabled());

        QTest::mouseClick(history.CommandResend, Qt::LeftButton);

        QCOMPARE(world.engine.sent,
                 QStringList{QStringLiteral("転送:03-failed|/recv/failed.tif|0312345678")});
        QCOMPARE(column(history, ForwardingHistory::FaxId), (QStringList{"03-failed", "03-ok"}));
        QCOMPARE(column(history, ForwardingHistory::Outcome), (QStringList{"成功", "成功"}));
        QCOMPARE(column(history, ForwardingHistory::Try), (QStringList{"6", "1"}));
        QCOMPARE(history.GridHistory->currentIndex().row(), 0);
        QVERIFY(!history.CommandResend->isEnabled());
        QVERIFY(world.boxes.shown().isEmpty());
    }

    // 転送 forwards a reception logged while the program was stopped by today's rules, once.
    void forwardSendsAReceptionLoggedWhileStoppedByTodaysRules() {
        World world;
        world.log({tryOf("stopped", Outcome::Skipped, 1, "受信待機中ではない間に受信しました。",
                         Note::NotWaiting)});
        world.shown();
        HistoryWindow& history = world.openHistory();
        clickRow(history, QStringLiteral("03-stopped"));
        QVERIFY(history.CommandForward->isEnabled());
        QVERIFY(!history.CommandResend->isEnabled());

        QTest::mouseClick(history.CommandForward, Qt::LeftButton);

        QCOMPARE(world.engine.sent,
                 QStringList{QStringLiteral("転送:03-stopped|/recv/stopped.tif|0399998888")});
        QCOMPARE(column(history, ForwardingHistory::Destination),
                 (QStringList{"0399998888", QString()}));
        QCOMPARE(
            column(history, ForwardingHistory::Reason).at(1),
            QStringLiteral("受信待機中ではなかったため転送していません（後から転送しました）"));
        QTableView* grid = history.GridHistory;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(1, 0)).center());
        QCOMPARE(grid->currentIndex().siblingAtColumn(ForwardingHistory::Outcome).data().toString(),
                 QStringLiteral("対象外"));
        QVERIFY(!history.CommandForward->isEnabled());
    }

    // The received document opens in the system's viewer from its row: by the button, Enter,
    // a double click, and the row's menu opened at the row by the menu key or Shift+F10. One
    // that is gone is reported.
    void documentOpensInTheSystemsViewer() {
        World world;
        const QString kept = world.env.writeFile(QStringLiteral("recv/kept.tif"), "II*\0");
        ForwardingLog::Entry keptTry = tryOf("kept", Outcome::Ok);
        keptTry.document = kept;
        world.log({tryOf("gone", Outcome::Ok), keptTry});
        world.shown();
        HistoryWindow& history = world.openHistory();
        Viewer viewer;
        QTableView* grid = history.GridHistory;

        clickRow(history, QStringLiteral("03-kept"));
        QTest::mouseClick(history.CommandOpen, Qt::LeftButton);
        QTest::keyClick(grid, Qt::Key_Return);
        const QRect cell = grid->visualRect(grid->currentIndex());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        const QRect rowStart = grid->visualRect(grid->currentIndex().siblingAtColumn(0));
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
              std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            QTest::keyClick(grid, key, modifiers);
            QTRY_VERIFY(history.MenuRow->isVisible());
            // At the row: the menu's corner is where the row is on the screen.
            const QPoint rowOnScreen = grid->viewport()->mapToGlobal(rowStart.bottomLeft());
            QVERIFY2((history.MenuRow->pos() - rowOnScreen).manhattanLength() < 8,
                     qPrintable(QStringLiteral("menu at %1,%2, row at %3,%4")
                                    .arg(history.MenuRow->x())
                                    .arg(history.MenuRow->y())
                                    .arg(rowOnScreen.x())
                                    .arg(rowOnScreen.y())));
            QVERIFY(history.MenuRowOpen->isEnabled());
            QVERIFY(!history.MenuRowResend->isEnabled());
            QTest::mouseClick(history.MenuRow, Qt::LeftButton, {},
                              history.MenuRow->actionGeometry(history.MenuRowOpen).center());
            QTRY_VERIFY(!history.MenuRow->isVisible());
        }
        QCOMPARE(viewer.opened, QStringList(5, kept));
        QVERIFY(world.boxes.shown().isEmpty());

        clickRow(history, QStringLiteral("03-gone"));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(viewer.opened.size(), 5);
        QCOMPARE(world.boxes.shown().size(), 1);
        QCOMPARE(world.boxes.shown().first().text,
                 QStringLiteral("原稿のファイルが見つかりません。\r\n/recv/gone.tif"));
        QCOMPARE(world.boxes.shown().first().title, QStringLiteral("転送履歴"));
    }

    // While it is shown the window follows the log, also when the log is set aside full and a
    // fresh one begins; F1 opens the help at the history, Escape closes the window.
    void followsTheLogAcrossItsRotation() {
        World world;
        world.log({tryOf("1", Outcome::Ok)});
        world.shown();
        HistoryWindow& history = world.openHistory();
        QCOMPARE(history.GridHistory->model()->rowCount(), 1);

        const qint64 lineBytes = QFileInfo(world.writer.path()).size();
        ForwardingLog small(world.writer.path(), 4 * lineBytes);
        for (int key = 2; key <= 6; ++key)
            small.append(tryOf(QString::number(key), Outcome::Ok));
        QVERIFY(QFile::exists(small.rotatedPath()));
        QTRY_COMPARE(column(history, ForwardingHistory::FaxId),
                     (QStringList{"03-6", "03-5", "03-4", "03-3", "03-2", "03-1"}));

        QTest::keyClick(history.GridHistory, Qt::Key_F1);
        HelpViewer* help = world.window->helpViewer();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->topic(), QStringLiteral("history"));
        QTest::keyClick(history.GridHistory, Qt::Key_Escape);
        QVERIFY(!history.isVisible());
    }

    // A rule that failed for good marks the status icon, with a tooltip saying where to look,
    // until the history is opened; so does one logged before the program started that the user
    // has not seen. No box comes up.
    void failureMarksTheStatusIconUntilTheHistoryIsOpened() {
        World world;
        world.log({tryOf("failed", Outcome::GivenUp, 1, "gone")});
        const QImage idle = QPixmap(QStringLiteral(":/status/icon01.png")).toImage();
        {
            KmbRxTrans& w = world.shown();
            QVERIFY(w.hasUnseenFailure());
            QVERIFY(pictureOf(w.ImageStatusIcon) != idle);
            QVERIFY(w.ImageStatusIcon->toolTip().contains(QStringLiteral("転送履歴")));
            QVERIFY(w.TrayStatus->toolTip().contains(QStringLiteral("転送に失敗")));
            world.openHistory();
            QVERIFY(!w.hasUnseenFailure());
            QCOMPARE(pictureOf(w.ImageStatusIcon), idle);
            QCOMPARE(w.ImageStatusIcon->toolTip(), QString());
            w.historyWindow()->close();
        }
        KmbRxTrans& again = world.shown();
        QVERIFY(!again.hasUnseenFailure());

        // A failure while waiting: no retries, and the engine refuses for good.
        World::setSetting(QStringLiteral("RetryDelays"), QString());
        world.engine.onCall = [](const QString& call) {
            if (call == QLatin1String("SendDocument"))
                throw SuiteError("no such number", SuiteError::Permanence::Permanent);
        };
        KmbRxTrans& w = world.shown();
        QSignalSpy notices(&w, &KmbRxTrans::noticeShown);
        w.INS_StartWaiting();
        // Into no receive folder: the all-folders rule alone forwards it.
        world.engine.log = {{QStringLiteral("2026/04/01 09:10:00"), 1, 0,
                             QStringLiteral("0399990000"), QStringLiteral("/recv/new.tif")}};
        world.engine.notify();
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), QStringLiteral("転送に失敗しました"));
        QCOMPARE(notices.first().at(1).toString(),
                 QStringLiteral("FAX ID 0399990000 の転送に失敗しました。\n"
                                "FAXまたはメールに転送：0399998888\n"
                                "[設定]メニューの「転送履歴」で確認してください。"));
        QVERIFY(w.hasUnseenFailure());
        QVERIFY(world.boxes.shown().isEmpty());
    }

    // The tray icon shows the state the title shows, with the status icon's picture, and a click
    // brings the main window back.
    void trayFollowsWaitingAndForwarding() {
        World world;
        KmbRxTrans& w = world.shown();
        const QString prefix = QStringLiteral("KORIMBA 自動転送 - ");
        const auto trayPicture = [&w] { return w.TrayStatus->icon().pixmap(32).toImage(); };
        QCOMPARE(w.TrayStatus->toolTip(), prefix + "停止");
        QCOMPARE(trayPicture(), pictureOf(w.ImageStatusIcon));

        w.INS_StartWaiting();
        QCOMPARE(w.TrayStatus->toolTip(), prefix + "待機中");
        QCOMPARE(trayPicture(), pictureOf(w.ImageStatusIcon));
        w.waiting().TimerIDLE_Timer();
        w.waiting().TimerIDLE_Timer();
        QCOMPARE(trayPicture(), pictureOf(w.ImageStatusIcon));

        QString whileSending;
        world.engine.onCall = [&](const QString& call) {
            if (call == QLatin1String("SendDocument"))
                whileSending = w.TrayStatus->toolTip();
        };
        world.engine.log = {{QStringLiteral("2026/04/01 09:10:00"), 1, 0,
                             QStringLiteral("0311112222"), QStringLiteral("/recv/new.tif")}};
        world.engine.notify();
        QCOMPARE(world.engine.sent.size(), 1);
        QCOMPARE(whileSending, prefix + "処理中");
        QCOMPARE(w.TrayStatus->toolTip(), prefix + "待機中");

        w.INS_StopWaiting();
        QCOMPARE(w.TrayStatus->toolTip(), prefix + "停止");
        QCOMPARE(trayPicture(), pictureOf(w.ImageStatusIcon));

        w.showMinimized();
        QTRY_VERIFY(w.isMinimized());
        Q_EMIT w.TrayStatus->activated(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(!w.isMinimized());
    }

    // Receptions logged while the program was down after ending while waiting are forwarded
    // when waiting starts again, and the user is told how many.
    void caughtUpReceptionsAreNoticed() {
        World world;
        world.shown().INS_StartWaiting();
        world.window.reset(); // ended without its shutdown steps
        world.engine.log = {{QStringLiteral("2026/04/01 09:10:00"), 1, 0,
                             QStringLiteral("0311112222"), QStringLiteral("/recv/a.tif")},
                            {QStringLiteral("2026/04/01 09:11:00"), 1, 0,
                             QStringLiteral("0311112222"), QStringLiteral("/recv/b.tif")}};
        KmbRxTrans& w = world.shown();
        QSignalSpy notices(&w, &KmbRxTrans::noticeShown);
        w.INS_StartWaiting();
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), QStringLiteral("受信待機を再開しました"));
        QCOMPARE(
            notices.first().at(1).toString(),
            QStringLiteral("前回、受信待機中に終了した後に受信した 2 件のFAXを転送しました。"));
        QCOMPARE(world.engine.sent.size(), 2);
        QVERIFY(!w.hasUnseenFailure());
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "test_history_window.moc"
