/*
 * Stores cover pictures under names made from their content, so songs with the same picture and
 * type share one file, and hands back a URL to it.
 */
#include "app/CoverCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

QString CoverFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset variable reads as an empty text, which is not absolute, so it leads to the home
    // folder too.
    const QString base = QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/qingyou-player/covers");
}

QString StoreCover(const std::vector<unsigned char>& bytes, const std::string& type, const QString& folder)
{
    if (bytes.empty() || type.empty() || folder.isEmpty())
        return {};
    const QByteArrayView data(bytes.data(), qsizetype(bytes.size()));
    const QString name = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()) +
                         QLatin1Char('.') + QString::fromStdString(type);
    const QString path = folder + QLatin1Char('/') + name;
    const QFileInfo existing(path);
    if (!(existing.isFile() && existing.size() == data.size())) {
        if (!QDir().mkpath(folder))
            return {};
        QSaveFile file(path);
        // With the fallback on, QSaveFile would write straight into the target where it cannot
        // make a temporary file, and a reader could see half a picture.
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly) || file.write(data.data(), data.size()) != data.size() || !file.commit())
            return {};
    }
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
