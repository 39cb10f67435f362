#pragma once

#include "InstalledLayout.h"

#include <QTextBrowser>

#include <optional>

// The help window: shows the help file (HTML) at its start.
class HelpViewer : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // The help file "TOVALDE.HLP": with the shipped data of an installed program, else in the
    // program's own directory.
    static QString helpFileFor(const std::optional<InstalledLayout>& installation);

    // Loads `helpFile` and shows the window at the top of its contents.
    void showContents(const QString& helpFile);
};
