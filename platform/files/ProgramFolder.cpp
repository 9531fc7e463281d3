#include "platform/files/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether a file can be created in the folder. Permission bits say too
// little (root passes them; a read-only mount or /proc fails anyway), so
// this makes a nameless file and lets it go, or, where the file system
// cannot make nameless files, a named one that is removed again.
bool canCreateFilesIn(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    int fd = ::open(path.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    const QByteArray probe = path + "/.qingyou-probe-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

QString userConfigFolder()
{
    // Relative values are to be ignored, as the XDG base directory rules say.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/qingyou-player"));
}

// A program installed by the system's package manager lives under /usr;
// its folder is the system's, not the user's, even where root could write it.
bool isSystemInstall(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    return clean == QStringLiteral("/usr") || clean.startsWith(QStringLiteral("/usr/"));
}

} // namespace

QString GetProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString SettingsFilePath(const QString& fileName)
{
    return SettingsFilePath(fileName, GetProgramFolder());
}

QString SettingsFilePath(const QString& fileName, const QString& programFolder)
{
    if (!isSystemInstall(programFolder) && canCreateFilesIn(programFolder))
        return QDir(programFolder).filePath(fileName);
    const QString folder = userConfigFolder();
    // When the folder cannot be made, the path is given all the same: the
    // reads then find nothing and the writes fail, which the player ignores.
    QDir().mkpath(folder);
    return folder + u'/' + fileName;
}
