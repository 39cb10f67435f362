#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

// The pager list dialog "ポケベル登録": the pager call entries in slot order, with new, edit, copy,
// delete, reorder and a test call. Every change goes to "KmBell.inf" at once; there is no cancel.
// Open it with `KmBell dlg(parent, callers); dlg.exec();`.
class KmBell : public QDialog {
    Q_OBJECT

public:
    // The forwarding rules that call the pager entry with a title, by the names their captions
    // show; deleting the entry they call asks first.
    using PagerCallers = std::function<QStringList(const QString& title)>;

    explicit KmBell(QWidget* parent = nullptr, PagerCallers callers = {});

    QListWidget* ListBell;
    QPushButton* CommandNew;
    QPushButton* CommandEdit;
    QPushButton* CommandCopy;
    QPushButton* CommandDel;
    QPushButton* CommandUp;
    QPushButton* CommandDown;
    QPushButton* CommandTest;
    QPushButton* CommandClose;
    QGroupBox* Frame1;
    QLabel* lblBellStatus;

    // Shared with the entry editor: the slot it edits (-1: a new entry) and the title to select
    // once it has closed.
    int g_iCurrentBellNum = -1;
    QString g_strLastTitle;
    // A test call is running.
    bool s_bTestBusy = false;

    void INS_ButtonEnabled();
    void INS_SelectLastTitle();
    // False when the file was left as it was (see warnNotWritten).
    bool INS_SwapBellInf(int varSrc, int varDest);
    // Tells the user, over `over`, that a change of the entries did not reach the file: the
    // file is shared, and one a user may not write would otherwise drop the change unseen.
    void warnNotWritten(QWidget* over);

public Q_SLOTS:
    void reject() override;

    void ListBell_Click();
    void ListBell_DblClick();
    void CommandNew_Click();
    void CommandEdit_Click();
    void CommandCopy_Click();
    void CommandDel_Click();
    void CommandUp_Click();
    void CommandDown_Click();
    void CommandTest_Click();
    void CommandClose_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void buildControls();
    void refillList();
    void selectRow(int row);
    int selectedRow() const;
    void showEditor(const QString& caption);
    void setControlsEnabled(bool enabled);
    // Whether the entry of a row may go: yes unless rules call it and the user says no.
    bool confirmDelete(int row);

    PagerCallers callers_;
};
