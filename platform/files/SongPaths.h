#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// A song folder, or one song in it, named from outside the player: on the
// command line, in a drop on the window, by the desktop's media controls.
// Both are bytes as the file system holds them; folder is absolute, clean
// (no "." or ".." parts, no doubled or trailing separator but the root's),
// as the folder dialog gives a path.
struct SongTarget {
    QByteArray folder;
    // The song's file name in folder; empty when the folder was named.
    QByteArray name;

    QByteArray path() const;
    bool operator==(const SongTarget&) const = default;
};

// What one argument names: a target, or why it cannot be taken.
struct SongArgument {
    SongTarget target;
    // Empty when the argument was taken; else why not, as a clause that
    // may follow "cannot open 'ARGUMENT': " ("it does not exist").
    QString problem;

    bool taken() const { return problem.isEmpty(); }
};

// Works out a path, absolute or relative to workingFolder, or a file:// URI
// (percent-escaped, as file managers pass them) to a folder the folder menu
// could list, or an .mp3 file of such a folder. Refused: an empty argument,
// a URI of another scheme or another host, a path that does not exist, a
// file that is not an .mp3 file, a folder that cannot be read, and a
// folder whose name is not valid UTF-8 (the settings file keeps text).
//
// verdicts, where given, keeps what was found of each folder (empty: it
// can be listed; else why not) for the next arguments of the same batch,
// so ten thousand songs of one folder cost one look at the folder.
using FolderVerdicts = QHash<QByteArray, QString>;
SongArgument ResolveSongArgument(const QByteArray& argument, const QByteArray& workingFolder,
                                 FolderVerdicts* verdicts = nullptr);

// The argument as one readable line for a message: the bytes as the list
// shows file names, control characters written as \xNN.
QString ShownArgument(const QByteArray& argument);
