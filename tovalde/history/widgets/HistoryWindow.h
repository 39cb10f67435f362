#pragma once

#include "ForwardingHistory.h"
#include "ForwardingLogReader.h"
#include "HistoryFilter.h"

#include <QDialog>
#include <QFileSystemWatcher>
#include <QTimer>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

// What the history window asks of the program: carrying out rules once more.
class HistoryCommands {
public:
    virtual ~HistoryCommands() = default;
    // Carries out the rule of a try that failed for good again, now.
    virtual void resend(const ForwardingLog::Entry& entry) = 0;
    // Forwards by today's rules a reception logged while the program was not waiting.
    virtual void forward(const ForwardingLog::Entry& entry) = 0;
};

// The window "転送履歴": the forwarding log, newest first, one row per rule carried out, with a
// choice of outcome to show. From a row the received document opens in the system's viewer, a
// rule that failed for good is sent again (再送), and a reception no rule forwarded because the
// program was not waiting is forwarded (転送). It follows the log while it is shown. Not modal:
// it stays open beside the main window while the program waits.
class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    HistoryWindow(const QString& logPath, HistoryCommands& commands, QWidget* parent = nullptr);

    // Reads what the log gained since the last reading. The window does so by itself when the
    // file changes and every few seconds while it is shown.
    void readNewLines();

    ForwardingHistory& history() { return history_; }
    HistoryFilter& filter() { return filter_; }
    // The row of the table the commands act on; nullptr for none.
    const ForwardingHistory::Row* currentRow() const;

    QLabel* LabelOutcome = nullptr;
    QComboBox* ComboOutcome = nullptr;
    QTableView* GridHistory = nullptr;
    QPushButton* CommandOpen = nullptr;
    QPushButton* CommandResend = nullptr;
    QPushButton* CommandForward = nullptr;
    QPushButton* CommandClose = nullptr;
    QMenu* MenuRow = nullptr;
    QAction* MenuRowOpen = nullptr;
    QAction* MenuRowResend = nullptr;
    QAction* MenuRowForward = nullptr;

    void ComboOutcome_Click();
    void CommandOpen_Click();
    void CommandResend_Click();
    void CommandForward_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void updateCommands();
    void popUpRowMenu(const QPoint& globalPos);
    void runOnCurrentRow(bool (*allowed)(const ForwardingHistory::Row&),
                         void (HistoryCommands::*command)(const ForwardingLog::Entry&));
    void watchLog();

    ForwardingLogReader reader_;
    HistoryCommands& commands_;
    ForwardingHistory history_;
    HistoryFilter filter_;
    QFileSystemWatcher watcher_;
    QTimer followTimer_;
};
