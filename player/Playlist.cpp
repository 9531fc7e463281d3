#include "player/Player.h"

#include "platform/files/Ini.h"
#include "platform/toolkit/Dialogs.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"

#include <QFile>

namespace {

const QString kSongSuffix = QStringLiteral(".mp3");

// The scan's loop and close: appends name and every further name of the
// search to the list, each with the folder it was found in.
void appendFoundSongs(ListBox* list, FileSearch& search, const QByteArray& folder, FoundName& name)
{
    while (!name.isEmpty()) {
        list->AddListItem(name.text, QVariant::fromValue(SongItem{folder, name.bytes}));
        name = search.FindNext();
    }
    search.Close();
}

} // namespace

void Player::ScanSongFolder(const QString& folder, FoundName& name)
{
    const QByteArray folderBytes = QFile::encodeName(folder);
    FileSearch search;
    name = search.FindFirst(folderBytes, kSongSuffix);
    appendFoundSongs(m_c.列表框1, search, folderBytes, name);
}

void Player::ChooseSongFolder()
{
    const QString path = m_services.dialogs->BrowseForFolder(m_c.window, QStringLiteral("寻找MP3文件"));
    // A cancelled dialog changes nothing: no key is written, nothing listed.
    if (path.isEmpty())
        return;

    const QByteArray folderBytes = QFile::encodeName(path);
    FileSearch search;
    FoundName name = search.FindFirst(folderBytes, kSongSuffix);
    const QString ini = iniFile();
    WriteIniItem(ini, kIniSection, kIniKeyFolder, path);
    WriteIniItem(ini, kIniSection, kIniKeyVolume, QStringLiteral("30"));
    appendFoundSongs(m_c.列表框1, search, folderBytes, name);
}

std::string Player::SongPath(int index) const
{
    // Each item plays from the folder it was listed from. Outside the list
    // the path is the folder and a lone separator, which opens nothing.
    const QVariant data = m_c.列表框1->GetListItemData(index);
    if (!data.canConvert<SongItem>())
        return (QFile::encodeName(SongFolder) + '/').toStdString();
    const SongItem item = data.value<SongItem>();
    return (item.folder + '/' + item.name).toStdString();
}
