/*
 * Shows the forwarding log in a table that follows the file as it grows. A ForwardingLogReader
 * reads only the lines added since its last read, ForwardingHistory holds them as rows, and
 * HistoryFilter narrows them to the outcome chosen in the combo box. readNewLines runs at
 * construction, on show, on each timer tick while shown, on watcher notices while visible and
 * after each command. The buttons and the row menu act on currentRow, the selected filter row
 * mapped back to the history, and updateCommands enables them again whenever the selection or the
 * model changes. Resend and forward are carried out through HistoryCommands.
 */
#include "HistoryWindow.h"

#include "CutText.h"
#include "FormControls.h"
#include "HelpTopic.h"
#include "MessageBox.h"
#include "WindowsPaths.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace {

using Outcome = ForwardingLog::Outcome;

const QString kCaption = QStringLiteral("転送履歴");
// Between the file's own change notices, which a file system far away may never give.
constexpr int kFollowMilliseconds = 2000;

// One entry of the outcome combo box; the combo's index is an index into outcomeChoices, so both
// must list the choices in the same order.
struct OutcomeChoice {
    QString name;
    std::optional<Outcome> outcome;
};

const std::vector<OutcomeChoice>& outcomeChoices() {
    // Built once; the first choice has no outcome and shows every row.
    static const std::vector<OutcomeChoice> choices{
        {QStringLiteral("すべて"), std::nullopt},
        {ForwardingHistory::outcomeName(Outcome::Ok), Outcome::Ok},
        {ForwardingHistory::outcomeName(Outcome::Error), Outcome::Error},
        {ForwardingHistory::outcomeName(Outcome::GivenUp), Outcome::GivenUp},
        {ForwardingHistory::outcomeName(Outcome::Skipped), Outcome::Skipped}};
    return choices;
}

// Pixel widths in column order, sized by ColumnCount so the loop in buildControls stays in bounds;
// the Reason column is then set to stretch over its given width.
constexpr int kColumnWidths[ForwardingHistory::ColumnCount] = {130, 90, 110, 140, 170, 75, 260, 40};

// The document as a path of this system; the engine may name it as a Windows path.
QString nativeDocumentPath(const QString& document) {
    // A drive letter, a colon and a backslash at the start, as in "C:\fax\1.tif", sends the path
    // through WindowsPaths; a path such as "/var/fax/1.tif" is returned unchanged.
    static const QRegularExpression windowsPath(QStringLiteral("^[A-Za-z]:\\\\"));
    return windowsPath.match(document).hasMatch() ? WindowsPaths::toNativePath(document) : document;
}

} // namespace

HistoryWindow::HistoryWindow(const QString& logPath, HistoryCommands& commands, QWidget* parent)
    : QDialog(parent), reader_(logPath), commands_(commands) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(kCaption);
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    HelpTopic::set(this, QStringLiteral("history"));
    // The filter needs its source before buildControls hands it to the table as its model.
    filter_.setSourceModel(&history_);
    buildControls();
    // Wide enough for the columns, never wider than the screen it opens on.
    QSize size(1000, 420);
    // Bounded to nine tenths of the available screen in each direction: on 1280x800 the bound is
    // 1152x720 and the size stays 1000x420, while on 800x600 it becomes 720x420.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);

    // The timer is started only in showEvent and stopped in hideEvent, so a hidden window does not
    // poll the file.
    followTimer_.setInterval(kFollowMilliseconds);
    connect(&followTimer_, &QTimer::timeout, this, &HistoryWindow::readNewLines);
    // Notices that arrive while the window is hidden are dropped; showEvent reads whatever came in
    // meanwhile.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        if (isVisible())
            readNewLines();
    });
    // A folder change can mean the log was created or replaced, which the file watch alone would
    // miss.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (isVisible())
            readNewLines();
    });
    // The first read also starts watching the log and its folder through watchLog.
    readNewLines();
}

void HistoryWindow::buildControls() {
    using FormControls::named;
    LabelOutcome = named(new QLabel(QStringLiteral("表示する結果(&K)："), this), "LabelOutcome");
    ComboOutcome = named(new QComboBox(this), "ComboOutcome");
    LabelOutcome->setBuddy(ComboOutcome);
    for (const OutcomeChoice& choice : outcomeChoices())
        ComboOutcome->addItem(choice.name);

    GridHistory = named(new QTableView(this), "GridHistory");
    GridHistory->setModel(&filter_);
    GridHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    GridHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridHistory->setWordWrap(false);
    GridHistory->setTextElideMode(Qt::ElideRight);
    GridHistory->verticalHeader()->hide();
    // Rows are the font's height plus 6 pixels, so they keep that height whatever the style's
    // default.
    GridHistory->verticalHeader()->setDefaultSectionSize(GridHistory->fontMetrics().height() + 6);
    GridHistory->horizontalHeader()->setStretchLastSection(false);
    GridHistory->horizontalHeader()->setHighlightSections(false);
    for (int column = 0; column < ForwardingHistory::ColumnCount; ++column)
        GridHistory->setColumnWidth(column, kColumnWidths[column]);
    // The reason takes the room the window has, so every column shows without scrolling.
    GridHistory->horizontalHeader()->setSectionResizeMode(ForwardingHistory::Reason,
                                                          QHeaderView::Stretch);
    // The table gets its key presses and the keyboard's context-menu events, and the viewport gets
    // the mouse's double clicks and right clicks, so both are filtered.
    GridHistory->installEventFilter(this);
    GridHistory->viewport()->installEventFilter(this);
    CutText::showWholeInToolTips(GridHistory);

    CommandOpen = named(new QPushButton(QStringLiteral("原稿を表示(&V)"), this), "CommandOpen");
    CommandResend = named(new QPushButton(QStringLiteral("再送(&R)"), this), "CommandResend");
    CommandForward = named(new QPushButton(QStringLiteral("転送(&T)"), this), "CommandForward");
    CommandClose = named(new QPushButton(QStringLiteral("閉じる"), this), "CommandClose");
    for (QPushButton* button : {CommandOpen, CommandResend, CommandForward, CommandClose})
        FormControls::makeCommandButton(button);

    MenuRow = named(new QMenu(this), "MenuRow");
    // The menu actions reuse the buttons' captions, mnemonics included, and updateCommands enables
    // each action together with its button.
    MenuRowOpen = MenuRow->addAction(CommandOpen->text());
    MenuRowOpen->setObjectName(QStringLiteral("MenuRowOpen"));
    MenuRowResend = MenuRow->addAction(CommandResend->text());
    MenuRowResend->setObjectName(QStringLiteral("MenuRowResend"));
    MenuRowForward = MenuRow->addAction(CommandForward->text());
    MenuRowForward->setObjectName(QStringLiteral("MenuRowForward"));

    auto* top = new QHBoxLayout;
    top->addWidget(LabelOutcome);
    top->addWidget(ComboOutcome);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    for (QPushButton* button : {CommandOpen, CommandResend, CommandForward})
        bottom->addWidget(button);
    bottom->addStretch();
    bottom->addWidget(CommandClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GridHistory, 1);
    layout->addLayout(bottom);

    connect(ComboOutcome, &QComboBox::currentIndexChanged, this,
            &HistoryWindow::ComboOutcome_Click);
    connect(CommandOpen, &QPushButton::clicked, this, &HistoryWindow::CommandOpen_Click);
    connect(CommandResend, &QPushButton::clicked, this, &HistoryWindow::CommandResend_Click);
    connect(CommandForward, &QPushButton::clicked, this, &HistoryWindow::CommandForward_Click);
    connect(CommandClose, &QPushButton::clicked, this, &QDialog::close);
    connect(MenuRowOpen, &QAction::triggered, this, &HistoryWindow::CommandOpen_Click);
    connect(MenuRowResend, &QAction::triggered, this, &HistoryWindow::CommandResend_Click);
    connect(MenuRowForward, &QAction::triggered, this, &HistoryWindow::CommandForward_Click);
    // The current row changes before the selection follows it.
    connect(GridHistory->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryWindow::updateCommands);
    // The rows under the selection can change, vanish or move without a selection change, so each
    // of these recomputes what the commands allow.
    connect(&filter_, &QAbstractItemModel::dataChanged, this, &HistoryWindow::updateCommands);
    connect(&filter_, &QAbstractItemModel::modelReset, this, &HistoryWindow::updateCommands);
    connect(&filter_, &QAbstractItemModel::rowsMoved, this, &HistoryWindow::updateCommands);
    connect(&filter_, &QAbstractItemModel::layoutChanged, this, &HistoryWindow::updateCommands);
    // No row is current yet, so all three row commands start disabled.
    updateCommands();
}

void HistoryWindow::readNewLines() {
    // The reader keeps its place in the file, so only the lines written since the last read are
    // appended.
    history_.append(reader_.readNew());
    watchLog();
}

// A log replaced by its rotation drops out of the watch, and one not made yet cannot be
// watched: the folder's changes bring it back.
void HistoryWindow::watchLog() {
    const QString path = reader_.path();
    const QString folder = QFileInfo(path).absolutePath();
    // Each path is added only once and only when it exists; QFileSystemWatcher cannot watch a path
    // that is missing, and watchLog runs again on every read.
    if (!watcher_.directories().contains(folder) && QFileInfo::exists(folder))
        watcher_.addPath(folder);
    if (!watcher_.files().contains(path) && QFileInfo::exists(path))
        watcher_.addPath(path);
}

void HistoryWindow::showEvent(QShowEvent* event) {
    // Catches up on the lines written while the window was hidden before the timer resumes.
    readNewLines();
    followTimer_.start();
    QDialog::showEvent(event);
}

void HistoryWindow::hideEvent(QHideEvent* event) {
    followTimer_.stop();
    QDialog::hideEvent(event);
}

const ForwardingHistory::Row* HistoryWindow::currentRow() const {
    const QModelIndex current = GridHistory->selectionModel()->currentIndex();
    // A current index without a selected row, as after the selection is cleared, gives no row, so
    // the commands never act on a row that is not shown as chosen.
    if (!current.isValid() || !GridHistory->selectionModel()->isRowSelected(current.row()))
        return nullptr;
    // The view's index belongs to the filter; mapToSource turns it into the history's own row
    // number.
    return &history_.rowAt(filter_.mapToSource(current).row());
}

void HistoryWindow::updateCommands() {
    const ForwardingHistory::Row* row = currentRow();
    // Opening needs only a document path; ForwardingHistory decides whether a row may be resent or
    // forwarded.
    const bool open = row && !row->entry.document.isEmpty();
    const bool resend = row && ForwardingHistory::canResend(*row);
    const bool forward = row && ForwardingHistory::canForward(*row);
    CommandOpen->setEnabled(open);
    MenuRowOpen->setEnabled(open);
    CommandResend->setEnabled(resend);
    MenuRowResend->setEnabled(resend);
    CommandForward->setEnabled(forward);
    MenuRowForward->setEnabled(forward);
}

void HistoryWindow::ComboOutcome_Click() {
    const int choice = ComboOutcome->currentIndex();
    // The combo reports -1 when it has no current item, and that index is not used.
    if (choice >= 0 && choice < int(outcomeChoices().size()))
        filter_.setOutcome(outcomeChoices().at(choice).outcome);
    // A new filter can hide the current row, so the commands are checked again.
    updateCommands();
}

void HistoryWindow::CommandOpen_Click() {
    const ForwardingHistory::Row* row = currentRow();
    // Also reached by Enter and double clicks, which do not look at the button's enabled state, so
    // the row is checked here.
    if (!row || row->entry.document.isEmpty())
        return;
    const QString path = nativeDocumentPath(row->entry.document);
    // Checked first, so a missing file gets its own message rather than a failure from openUrl.
    if (!QFileInfo::exists(path)) {
        MessageBox::show(this, QStringLiteral("原稿のファイルが見つかりません。\r\n%1").arg(path),
                         kCaption, MessageBox::Icon::Exclamation);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        MessageBox::show(this, QStringLiteral("原稿を表示できませんでした。\r\n%1").arg(path),
                         kCaption, MessageBox::Icon::Exclamation);
}

void HistoryWindow::CommandResend_Click() {
    runOnCurrentRow(&ForwardingHistory::canResend, &HistoryCommands::resend);
}

void HistoryWindow::CommandForward_Click() {
    runOnCurrentRow(&ForwardingHistory::canForward, &HistoryCommands::forward);
}

// The row's lines come in at once: what the command carried out is in the log when it returns.
void HistoryWindow::runOnCurrentRow(bool (*allowed)(const ForwardingHistory::Row&),
                                    void (HistoryCommands::*command)(const ForwardingLog::Entry&)) {
    const ForwardingHistory::Row* row = currentRow();
    // Checked again rather than relying on the button or the menu action being disabled.
    if (!row || !allowed(*row))
        return;
    // The row may move while the command runs; what it names is taken first.
    const ForwardingLog::Entry entry = row->entry;
    (commands_.*command)(entry);
    readNewLines();
}

void HistoryWindow::popUpRowMenu(const QPoint& globalPos) {
    // Without a current, selected row there is no menu at all.
    if (!currentRow())
        return;
    // The enabled states are refreshed just before the menu shows, because a right click makes its
    // row current in the same event.
    updateCommands();
    MenuRow->popup(globalPos);
}

// The table's keys and mouse: Enter and a double click open the row's document; the menu key,
// Shift+F10 and a right click on a row pop up the row's commands, by the keys at the row.
bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GridHistory && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter opens the current row's document, as a double click does.
        if (FormControls::isEnterKey(*key)) {
            CommandOpen_Click();
            return true;
        }
        if (FormControls::isMenuKey(*key)) {
            const QModelIndex current = GridHistory->currentIndex();
            // Places the menu under column 0 of the current row; with no current row, popUpRowMenu
            // finds none and shows nothing.
            const QRect rect = GridHistory->visualRect(current.siblingAtColumn(0));
            popUpRowMenu(GridHistory->viewport()->mapToGlobal(rect.bottomLeft()));
            return true;
        }
    }
    if (watched == GridHistory && event->type() == QEvent::ContextMenu) {
        // The window system's own menu-key event: the key press above has answered it.
        return static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Mouse;
    }
    if (watched == GridHistory->viewport()) {
        if (event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            // Keyboard-caused menu events reaching the viewport are swallowed too; the key press
            // has already answered them.
            if (menu->reason() != QContextMenuEvent::Mouse)
                return true;
            const QModelIndex index = GridHistory->indexAt(menu->pos());
            // A right click below the last row is consumed without a menu.
            if (index.isValid()) {
                // Makes the clicked row current and, with row selection, selected, so currentRow
                // and the menu's commands refer to it.
                GridHistory->setCurrentIndex(index);
                popUpRowMenu(menu->globalPos());
            }
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A left double click on a cell; one on empty space falls through to the dialog's
            // default handling.
            if (mouse->button() == Qt::LeftButton &&
                GridHistory->indexAt(mouse->position().toPoint()).isValid()) {
                GridHistory->setCurrentIndex(GridHistory->indexAt(mouse->position().toPoint()));
                CommandOpen_Click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
