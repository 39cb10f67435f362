#pragma once

#include "InstalledLayout.h"

#include <QTextBrowser>

#include <functional>
#include <optional>

// The help window: shows the help file (HTML) at its start or at one of its topics.
class HelpViewer : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // The help file "TOVALDE.HLP": with the shipped data of an installed program, else in the
    // program's own directory.
    static QString helpFileFor(const std::optional<InstalledLayout>& installation);

    // Loads `helpFile` and shows the window at the topic (an anchor of the file), or at the top
    // of its contents for none.
    void showTopic(const QString& helpFile, const QString& topic = QString());
    QString topic() const { return topic_; }

private:
    QString topic_;
};

// F1 anywhere in the program: pressed in a window, it asks for the help at that window's topic
// (HelpTopic), as the help's own key does in every window of a desktop program.
class HelpKey : public QObject {
    Q_OBJECT
public:
    using Open = std::function<void(const QString& topic)>;
    // Watches the application's key presses for as long as it lives.
    HelpKey(Open open, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Open open_;
};
