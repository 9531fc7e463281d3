#include "player/Player.h"

#include "platform/files/Ini.h"
#include "platform/toolkit/Dialogs.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"

#include <QFile>
#include <QSet>

#include <algorithm>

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

// The whole scan of one folder, given as its path's bytes.
void scanFolder(ListBox* list, const QByteArray& folder, FoundName& name)
{
    FileSearch search;
    name = search.FindFirst(folder, kSongSuffix);
    appendFoundSongs(list, search, folder, name);
}

} // namespace

void Player::ScanSongFolder(const QString& folder, FoundName& name)
{
    scanFolder(m_c.列表框1, QFile::encodeName(folder), name);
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

int Player::listedSong(const SongTarget& target) const
{
    for (int i = 0; i < m_c.列表框1->GetListItemCount(); ++i) {
        const SongItem item = m_c.列表框1->GetListItemData(i).value<SongItem>();
        if (item.name == target.name && item.folder == target.folder)
            return i;
    }
    return -1;
}

void Player::OpenSongTargets(const std::vector<SongTarget>& targets)
{
    if (targets.empty())
        return;
    QSet<QByteArray> listed;
    for (int i = 0; i < m_c.列表框1->GetListItemCount(); ++i)
        listed.insert(m_c.列表框1->GetListItemData(i).value<SongItem>().folder);
    const auto song =
        std::find_if(targets.begin(), targets.end(), [](const SongTarget& t) { return !t.name.isEmpty(); });

    for (auto target = targets.begin(); target != targets.end(); ++target) {
        // A song put in its folder after the folder was listed lists the
        // folder again, so that it can be played.
        if (listed.contains(target->folder) && !(target == song && listedSong(*song) < 0))
            continue;
        FoundName name;
        scanFolder(m_c.列表框1, target->folder, name);
        listed.insert(target->folder);
    }
    WriteIniItem(iniFile(), kIniSection, kIniKeyFolder, QFile::decodeName(targets.back().folder));

    if (song == targets.end())
        return;
    const int index = listedSong(*song);
    // Gone between the look and the scan: nothing to play.
    if (index < 0)
        return;
    m_c.列表框1->setSelection(index);
    PlayCurrentSong();
}
