#pragma once

#include <QString>
#include <memory>

class QWidget;

// The modal boxes the player opens. Each runs a nested event loop, so timer
// ticks, hotkeys and tray clicks go on being handled while it is open.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A folder dialog with a title and an edit box for typing a path. The
    // chosen folder, absolute and without a trailing separator but a root's;
    // empty when cancelled.
    virtual QString BrowseForFolder(QWidget* parent, const QString& title) = 0;

    // A message box; flags 0 gives one OK button and no icon. An empty
    // caption gives "信息：".
    virtual void ShowMessageBox(QWidget* parent, const QString& text, int flags, const QString& caption) = 0;
};

std::unique_ptr<Dialogs> createDialogs();
