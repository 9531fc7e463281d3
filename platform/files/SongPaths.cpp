/*
 * Turns one argument from outside the player into a folder and a song name, or into a clause
 * saying why it is refused. ResolveSongArgument first reduces a plain path or a file URI to one
 * absolute path, cleans it by name, and only then asks the file system what stands there. A folder
 * comes back with an empty name, while a song is split at its last slash and its folder has to
 * pass the same test as a folder named directly. The caller may share one verdict table between
 * calls, which holds a reason, or empty text, for each folder tested.
 */
#include "platform/files/SongPaths.h"

#include "platform/files/FileSearch.h"

#include <QByteArrayList>
#include <QStringDecoder>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

const QByteArray kSongSuffix = ".mp3";

bool isValidUtf8(const QByteArray& bytes)
{
    // hasError() tells of the decode just made, so the decode has to run although its text goes
    // unused.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

// The scheme of a URI ("http" of "http://host/"), empty for a path. Only a
// scheme followed by "//", or "file:", counts: "a:b.mp3" is a file name.
QByteArray schemeOf(const QByteArray& argument)
{
    const qsizetype colon = argument.indexOf(':');
    // Also turns away a leading colon, so scheme[0] below exists.
    if (colon < 1)
        return {};
    const QByteArray scheme = argument.left(colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0])))
        return {};
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    }
    const QByteArray lower = scheme.toLower();
    if (lower != "file" && !argument.mid(colon + 1).startsWith("//"))
        return {};
    return lower;
}

// The absolute path with "." and ".." resolved by name, as a path typed
// into the folder dialog is, and no empty parts.
QByteArray cleanPath(const QByteArray& absolute)
{
    QByteArrayList parts;
    for (const QByteArray& part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            // At the root ".." has nothing to remove and is dropped: "/../a/./b" gives "/a/b".
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the folder cannot be listed, or empty when it can; which names it in
// the reason.
QString folderProblem(const QByteArray& folder, const QString& which, FolderVerdicts* verdicts)
{
    // The table keeps the reason with its %1 still open, so one entry serves both "the folder" and
    // "its folder".
    if (verdicts) {
        if (const auto known = verdicts->constFind(folder); known != verdicts->constEnd())
            return known->isEmpty() ? QString() : known->arg(which);
    }
    QString problem;
    if (DIR* dir = ::opendir(folder.constData()))
        ::closedir(dir);
    else
        problem = QStringLiteral("%1 cannot be read (") + systemError(errno) + QLatin1Char(')');
    if (problem.isEmpty() && !isValidUtf8(folder))
        problem = QStringLiteral("%1 has a name that is not valid UTF-8, which the settings file cannot keep");
    if (verdicts)
        verdicts->insert(folder, problem);
    return problem.isEmpty() ? QString() : problem.arg(which);
}

SongArgument refused(QString problem)
{
    return {{}, std::move(problem)};
}

} // namespace

QByteArray SongTarget::path() const
{
    if (name.isEmpty())
        return folder;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

SongArgument ResolveSongArgument(const QByteArray& argument, const QByteArray& workingFolder, FolderVerdicts* verdicts)
{
    if (argument.isEmpty())
        return refused(QStringLiteral("an empty argument names no file"));

    QByteArray path = argument;
    if (const QByteArray scheme = schemeOf(argument); !scheme.isEmpty()) {
        if (scheme != "file")
            return refused(QStringLiteral("it is a URI of scheme '%1'; only files on this computer can be opened")
                               .arg(QString::fromLatin1(scheme)));
        QByteArray rest = argument.mid(argument.indexOf(':') + 1);
        // The query and fragment are no part of a file's path; a file
        // manager escapes a '?' or '#' of a name.
        for (const char stop : {'?', '#'}) {
            // Cutting comes before percent-decoding; the other way round, a name escaped as
            // "a%3Fb.mp3" would be cut at its own '?'.
            if (const qsizetype at = rest.indexOf(stop); at >= 0)
                rest.truncate(at);
        }
        if (rest.startsWith("//")) {
            // For "//localhost/music/a.mp3" the slash is at 11, so the host is the 9 bytes from 2
            // and rest becomes "/music/a.mp3". With "///music" the slash is at 2 and the host is
            // empty.
            const qsizetype slash = rest.indexOf('/', 2);
            const QByteArray host = rest.mid(2, (slash < 0 ? rest.size() : slash) - 2);
            if (!host.isEmpty() && host.toLower() != "localhost")
                return refused(QStringLiteral("it is on another computer (%1); only files on this computer can be "
                                              "opened")
                                   .arg(ShownArgument(QByteArray::fromPercentEncoding(host))));
            rest = slash < 0 ? QByteArray() : rest.mid(slash);
        }
        path = QByteArray::fromPercentEncoding(rest);
        if (!path.startsWith('/'))
            return refused(QStringLiteral("it is not a file URI with an absolute path"));
    } else if (!path.startsWith('/')) {
        path = workingFolder + '/' + path;
    }
    // Checked after decoding, since "%00" in a URI yields a NUL, and stat would take the path as
    // ending there.
    if (path.contains('\0'))
        return refused(QStringLiteral("it holds a NUL byte, which no path can"));
    path = cleanPath(path);

    struct stat info;
    if (::stat(path.constData(), &info) != 0) {
        // Copied at once, because later calls may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return refused(QStringLiteral("it does not exist"));
        return refused(systemError(error));
    }
    if (S_ISDIR(info.st_mode)) {
        if (const QString problem = folderProblem(path, QStringLiteral("the folder"), verdicts); !problem.isEmpty())
            return refused(problem);
        return {{path, {}}, {}};
    }
    const qsizetype slash = path.lastIndexOf('/');
    // For "/a.mp3" the slash is at 0 and left(0) would be empty, so the root is given by hand.
    SongTarget target{slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
    // stat followed symbolic links, so a link to a regular file passes, but the suffix is tested
    // on the link's own name.
    if (!S_ISREG(info.st_mode) || !target.name.toLower().endsWith(kSongSuffix))
        return refused(QStringLiteral("it is not an .mp3 file"));
    if (const QString problem = folderProblem(target.folder, QStringLiteral("its folder"), verdicts);
        !problem.isEmpty())
        return refused(problem);
    return {target, {}};
}

QString ShownArgument(const QByteArray& argument)
{
    QString shown;
    // Bytes that fit no encoding are already escaped here; this loop adds the control characters,
    // so a line feed shows as \x0a and the message stays on one line.
    for (QChar c : ReadableFileName(argument)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QString::asprintf("\\x%02x", c.unicode());
        else
            shown += c;
    }
    return shown;
}
