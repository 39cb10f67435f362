// Every window of the program at the keyboard, as a person without a mouse uses it: Enter on a
// folder row opens its rule, the menu key and Shift+F10 open a row's menu at the row, Enter in a
// box of the destination dialog and of the pager entry editor registers, Escape cancels, and F1
// opens the shipped help at the window's own topic. Beside them: dialogs open over the main
// window, text cut short shows whole, and deleting a pager entry a rule calls asks first.
#include "CutText.h"
#include "HelpViewer.h"
#include "JapaneseFonts.h"
#include "KmBell.h"
#include "KmEditBell.h"
#include "Main.h"
#include "MainWindowWorld.h"
#include "SetForm.h"
#include "SettingsForm.h"
#include "WidgetDriving.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

const QString kLongAddress =
    QStringLiteral("0312345678＞インターネットFAXの標準の宛先＞営業部共有サーバー＞本社経由");
const QString kSuiteProfile = QStringLiteral(
    "[KMBLOG95-Recv]\nNumOfRecvFolder=3\n"
    "[AGENT-Recv]\n1=0311112222,営業部⇒B/夜間\n2=0333334444,総務部⇒P/PDF\n"
    "3=0355556666,大阪支店営業第二課お客様窓口⇒F/0612345678＞インターネットFAXの標準の宛先\n"
    "[Monitor]\nAutoReceive=0\nRingCount=2\n");

// Runs `act` once on each modal window as it comes up. A timer does not fire inside its own
// handler, so a window that opens another modal one does so after `act` has returned (`later`).
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget&)> act) : act_(std::move(act)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || seen_.contains(modal))
                return;
            seen_.append(modal);
            opened << QString::fromLatin1(modal->metaObject()->className());
            act_(*modal);
        });
        timer_.start();
    }
    QStringList opened;

private:
    std::function<void(QWidget&)> act_;
    QTimer timer_;
    QList<QPointer<QWidget>> seen_;
};

// One test's world: three receive folders (the first calling the pager entry 夜間), the
// all-folders rule with a destination too long for its label, two pager entries, the shipped
// help file, and the main window shown in the middle of the screen, so a dialog centred over it
// is not pushed back onto the screen, and active.
struct World : MainWindowWorld {
    World() : MainWindowWorld(kSuiteProfile, kLongAddress) {
        for (const QString& title : {QStringLiteral("夜間"), QStringLiteral("携帯")}) {
            BellInf entry;
            entry.strTitle = title;
            entry.rows[0] = {1, QStringLiteral("0312345678"), QStringLiteral("3")};
            Main::SaveBellEdit(title == QStringLiteral("夜間") ? 0 : 1, entry);
        }
        QFile::copy(builtProgram(QStringLiteral("tovalde/monitor/TOVALDE.HLP")),
                    env.programDirectory() + QStringLiteral("/TOVALDE.HLP"));
        KmbRxTrans& w = shown();
        w.move(w.screen()->availableGeometry().center() - QPoint(w.width() / 2, w.height() / 2));
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            qWarning("the main window did not become active");
    }

    QTreeWidgetItem* row(int i) const { return window->folderRow(i); }
    // Makes row i the list's current row, with the keyboard.
    void focusRow(int i) const {
        QTreeWidget* list = window->ListViewFolder;
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        for (int step = 0; step < i; ++step)
            QTest::keyClick(list, Qt::Key_Down);
    }
};

// The help window the program shows over `owner` (the main window or a modal dialog).
HelpViewer* helpOver(QWidget* owner) {
    return owner->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly);
}

// Whether the help shows its topic's heading: the anchor is in the file and in view.
bool showsTopic(HelpViewer& help, const QString& topic) {
    if (topic.isEmpty())
        return help.verticalScrollBar()->value() == 0;
    for (QTextBlock block = help.document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (!fragment.fragment().charFormat().anchorNames().contains(topic))
                continue;
            QTextCursor at(help.document());
            at.setPosition(fragment.fragment().position());
            return help.viewport()->rect().contains(help.cursorRect(at).center());
        }
    }
    return false;
}

// Presses F1 in `inside` and reports the help that came up over `owner`.
QString pressF1(QWidget* inside, QWidget* owner, const QString& topic) {
    QTest::keyClick(inside, Qt::Key_F1);
    HelpViewer* help = helpOver(owner);
    if (!help || !help->isVisible())
        return QStringLiteral("no help shown");
    if (help->topic() != topic)
        return QStringLiteral("help at \"%1\"").arg(help->topic());
    if (!showsTopic(*help, topic))
        return QStringLiteral("topic \"%1\" not in view").arg(topic);
    help->close();
    return QStringLiteral("ok");
}

// How far the window's centre is from the centre of the window it opened over.
int offCentre(const QWidget& dialog, const QWidget& over) {
    return (dialog.frameGeometry().center() - over.frameGeometry().center()).manhattanLength();
}

// Runs `step` from the event loop of the modal window `dialog`, once the driver has let it go.
void later(QWidget& dialog, std::function<void()> step) {
    QTimer::singleShot(0, &dialog, std::move(step));
}

} // namespace

class WindowKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { JapaneseFonts::installSubstitutions(); }

    // Enter on a row does what a double click does; Escape leaves the dialog with the rule as
    // it was. Enter in the dialog's number box registers what was typed.
    void enterOnAFolderRowOpensItsRule() {
        World world;
        QStringList captions;
        ModalDriver escape([&](QWidget& dialog) {
            captions << dialog.windowTitle();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        world.focusRow(1);
        QTest::keyClick(world.window->ListViewFolder, Qt::Key_Return);
        QCOMPARE(captions, QStringList{QStringLiteral("｢総務部｣の転送先の設定")});
        QCOMPARE(world.row(1)->text(2), QStringLiteral("PDF"));
    }

    void enterInTheNumberBoxRegistersTheRule() {
        World world;
        ModalDriver type([&](QWidget& dialog) {
            auto& form = static_cast<SetForm&>(dialog);
            pick(form.ComboPort, QStringLiteral("FAXまたはメールに転送"));
            pick(form.ComboRoute, QStringLiteral("ローカルモデム"));
            retype(form.ComboAddress[1], QStringLiteral("0398765432"));
            QTest::keyClick(form.ComboAddress[1]->lineEdit(), Qt::Key_Return);
        });
        world.focusRow(1);
        QTest::keyClick(world.window->ListViewFolder, Qt::Key_Return);
        QCOMPARE(type.opened, QStringList{"SetForm"});
        QCOMPARE(world.row(1)->text(1), QStringLiteral("FAXまたはメールに転送"));
        QCOMPARE(world.row(1)->text(2), QStringLiteral("0398765432＞ローカルモデム"));
    }

    // The row's menu comes up at the row, by either key; its commands act on that row. Without
    // a row the keys do nothing; on the all-folders row's button they bring up its menu.
    void menuKeysOpenTheRowMenuAtTheRow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }

    void menuKeysOpenTheRowMenuAtTheRow() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        World world;
        KmbRxTrans& w = *world.window;
        QTreeWidget* list = w.ListViewFolder;
        list->setFocus();
        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!w.MenuEdit2->isVisible());

        world.focusRow(2);
        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(w.MenuEdit2->isVisible());
        const QPoint rowCorner =
            list->viewport()->mapToGlobal(list->visualItemRect(world.row(2)).bottomLeft());
        QVERIFY((w.MenuEdit2->pos() - rowCorner).manhattanLength() < 8);
        QTest::keyClick(w.MenuEdit2, Qt::Key_C); // 転送しない(&C)
        QTRY_VERIFY(!w.MenuEdit2->isVisible());
        QCOMPARE(world.row(2)->text(1), QStringLiteral("(なし)"));
        QCOMPARE(world.row(1)->text(1), QStringLiteral("プリンタで印刷"));

        w.CommandSet->setFocus();
        QTest::keyClick(w.CommandSet, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(w.MenuEdit->isVisible());
        QTest::keyClick(w.MenuEdit, Qt::Key_Escape);
        QTRY_VERIFY(!w.MenuEdit->isVisible());
    }

    // F1 in every window opens the shipped help at that window's topic, over the window, so a
    // modal dialog does not shut it out; Escape then closes the window without a change.
    void f1AndEscapeInEveryWindow() {
        World world;
        KmbRxTrans& w = *world.window;
        QStringList results;
        const auto check = [&](const QString& where, QWidget* inside, QWidget* owner,
                               const QString& topic) {
            results << where + QStringLiteral(": ") + pressF1(inside, owner, topic);
        };

        check(QStringLiteral("main window"), w.ListViewFolder, &w, QString());

        QStringList placed;
        ModalDriver driver([&](QWidget& dialog) {
            QWidget* over = dialog.parentWidget()->window();
            if (offCentre(dialog, *over) > 4)
                placed << QStringLiteral("%1 at %2,%3 %4x%5 over %6,%7 %8x%9")
                              .arg(QString::fromLatin1(dialog.metaObject()->className()))
                              .arg(dialog.frameGeometry().x())
                              .arg(dialog.frameGeometry().y())
                              .arg(dialog.frameGeometry().width())
                              .arg(dialog.frameGeometry().height())
                              .arg(over->frameGeometry().x())
                              .arg(over->frameGeometry().y())
                              .arg(over->frameGeometry().width())
                              .arg(over->frameGeometry().height());
            if (auto* form = qobject_cast<SetForm*>(&dialog)) {
                check(QStringLiteral("destination"), form->ComboPort, form,
                      QStringLiteral("destination"));
            } else if (auto* list = qobject_cast<KmBell*>(&dialog)) {
                check(QStringLiteral("pager list"), list->ListBell, list, QStringLiteral("pager"));
                later(*list, [list] {
                    QTest::mouseClick(list->CommandNew, Qt::LeftButton);
                    QTest::keyClick(list, Qt::Key_Escape);
                });
                return;
            } else if (auto* editor = qobject_cast<KmEditBell*>(&dialog)) {
                check(QStringLiteral("pager entry"), editor->TextTitle, editor,
                      QStringLiteral("pager-entry"));
            } else if (auto* settings = qobject_cast<SettingsForm*>(&dialog)) {
                check(QStringLiteral("settings"), settings->TextSmtpServer, settings,
                      QStringLiteral("settings"));
            }
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        // A shortcut works in the active window; the help closed last may have been it.
        const auto shortcut = [&w](Qt::Key key) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QTest::keyClick(&w, key, Qt::ControlModifier);
        };
        QTest::mouseClick(w.CommandSet, Qt::LeftButton);
        shortcut(Qt::Key_P);
        w.MenuSetEnv->trigger();
        shortcut(Qt::Key_H);
        HistoryWindow* history = w.historyWindow();
        QVERIFY(history && history->isVisible());
        if (offCentre(*history, w) > 4)
            placed << QStringLiteral("HistoryWindow");
        check(QStringLiteral("history"), history->GridHistory, &w, QStringLiteral("history"));
        QTest::keyClick(history->GridHistory, Qt::Key_Escape);

        QCOMPARE(driver.opened, (QStringList{"SetForm", "KmBell", "KmEditBell", "SettingsForm"}));
        QCOMPARE(results, (QStringList{"main window: ok", "destination: ok", "pager list: ok",
                                       "pager entry: ok", "settings: ok", "history: ok"}));
        QVERIFY(!history->isVisible());
        QVERIFY2(placed.isEmpty(), qPrintable(placed.join(QStringLiteral("; ")))); // centred
        QCOMPARE(w.LabelAddress->text(), kLongAddress);
        QCOMPARE(Main::iFindBellTitle(QStringLiteral("携帯")), 1);
        QCOMPARE(QDir(world.env.programDirectory()).entryList({"KmBell.inf"}).size(), 1);
        QVERIFY(world.boxes.shown().isEmpty());
    }

    // In the pager entry editor Enter in any box registers: the title box and the data boxes,
    // whose key filters would otherwise drop it.
    void enterInThePagerEditorRegisters() {
        World world;
        ModalDriver driver([&](QWidget& dialog) {
            if (auto* list = qobject_cast<KmBell*>(&dialog)) {
                later(*list, [list] {
                    QTest::mouseClick(list->CommandNew, Qt::LeftButton);
                    QTest::mouseClick(list->CommandClose, Qt::LeftButton);
                });
            } else if (auto* editor = qobject_cast<KmEditBell*>(&dialog)) {
                typeText(editor->TextTitle, QStringLiteral("当番"));
                QTest::mouseClick(editor->CheckData[0], Qt::LeftButton);
                editor->TextData[0]->setFocus();
                QTest::keyClicks(editor->TextData[0], "0398765432");
                QTest::keyClick(editor->TextData[0], Qt::Key_Return);
            }
        });
        QTest::keyClick(world.window.get(), Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(driver.opened, (QStringList{"KmBell", "KmEditBell"}));
        const BellInf saved = Main::LoadBellEdit(2);
        QCOMPARE(saved.strTitle, QStringLiteral("当番"));
        QCOMPARE(saved.rows[0].strData, QStringLiteral("0398765432"));
    }

    // Deleting the pager entry a folder rule calls names that rule and asks first.
    void deletingAPagerEntryARuleCallsAsksFirst() {
        World world;
        world.boxes.queueAnswer(MessageBox::Answer::No);
        ModalDriver driver([&](QWidget& dialog) {
            auto& list = static_cast<KmBell&>(dialog);
            list.ListBell->setCurrentRow(0);
            QTest::mouseClick(list.CommandDel, Qt::LeftButton);
            list.ListBell->setCurrentRow(1);
            QTest::mouseClick(list.CommandDel, Qt::LeftButton);
            QTest::mouseClick(list.CommandClose, Qt::LeftButton);
        });
        QTest::keyClick(world.window.get(), Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(world.boxes.shown().size(), 1);
        QVERIFY(world.boxes.shown().first().text.contains(QStringLiteral("\r\n｢営業部｣\r\n")));
        QCOMPARE(Main::iFindBellTitle(QStringLiteral("夜間")), 0);
        QCOMPARE(Main::iFindBellTitle(QStringLiteral("携帯")), -1); // no rule calls it
    }

    // A cell or the destination label cut short shows its whole text when the pointer rests on
    // it; the label ends in "…" and keeps its text for forwarding.
    void textCutShortShowsWholeAsTheTooltip() {
        World world;
        KmbRxTrans& w = *world.window;
        QTreeWidget* list = w.ListViewFolder;
        const auto cell = [list](QTreeWidgetItem* item, int column) {
            QRect rect = list->visualItemRect(item);
            rect.setLeft(list->header()->sectionViewportPosition(column));
            rect.setWidth(list->columnWidth(column));
            return toolTipAt(list->viewport(), rect.center());
        };
        QCOMPARE(cell(world.row(2), 0), QStringLiteral("大阪支店営業第二課お客様窓口"));
        QCOMPARE(cell(world.row(2), 2),
                 QStringLiteral("0612345678＞インターネットFAXの標準の宛先"));
        QCOMPARE(cell(world.row(1), 2), QString());

        auto* label = qobject_cast<ElidedLabel*>(w.LabelAddress);
        QVERIFY(label && label->isCut());
        QCOMPARE(toolTipAt(label, label->rect().center()), kLongAddress);
        QCOMPARE(w.ruleStore().allRule.strAdr, kLongAddress);
    }
};

QTEST_MAIN(WindowKeysTest)
#include "test_window_keys.moc"
