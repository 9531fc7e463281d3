#pragma once

#include "platform/toolkit/Dialogs.h"

#include <QStringList>
#include <vector>

// Dialogs that answer from a script: each folder dialog takes the next
// answer (empty: cancelled); message boxes are recorded, not shown.
class FakeDialogs : public Dialogs {
public:
    QString BrowseForFolder(QWidget*, const QString& title) override
    {
        folderTitles << title;
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }

    void ShowMessageBox(QWidget*, const QString& text, int flags, const QString& caption) override
    {
        boxes.push_back({text, flags, caption});
    }

    struct Box {
        QString text;
        int flags;
        QString caption;
    };

    QStringList folderAnswers;
    QStringList folderTitles;
    std::vector<Box> boxes;
};
