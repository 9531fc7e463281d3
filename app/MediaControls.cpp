/*
 * Carries out media requests by checking that the window's controls still exist and then calling
 * the player's own handlers, and builds a new State from those controls at each query. A query
 * also notices a changed song: state() calls followTags, which reads the tags on a worker thread,
 * and takeTags stores the result on the GUI thread and notifies the service. A generation number
 * ties each result to its song. stop() leaves the file's name in m_stoppedFile, from which state()
 * tells stopped from paused.
 */
#include "app/MediaControls.h"

#include "app/CoverCache.h"
#include "app/PlayerApp.h"
#include "platform/desktop/dbus/MprisService.h"
#include "platform/media/tags/SongTags.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "platform/toolkit/controls/MediaControl.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/controls/Timer.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "player/Player.h"

#include <QFile>
#include <QMetaObject>

MediaControls::MediaControls(PlayerApp& app)
    : m_player(app.player())
    , m_window(app.window())
    , m_list(app.controls().列表框1)
    , m_songLabel(app.controls().透明标签_歌曲名称)
    , m_progress(app.controls().滑块条1)
    , m_volume(app.controls().横向滚动条1)
    , m_media(app.controls().媒体播放1)
{
    m_tagsReader.setMaxThreadCount(1);
    if (!alive())
        return;
    m_service =
        std::make_unique<MprisService>(*this, QStringLiteral("青柚MP3播放器"), QStringLiteral("cn.qingyou.Player"));
    // Without a session bus the player runs as it always did.
    if (!m_service->start(QStringLiteral("qingyou_player"))) {
        // A null m_service also tells state() to skip reading tags, which nobody would see without
        // a bus.
        m_service.reset();
        return;
    }
    // The player's clock reads the engine every second once a song played;
    // the controls read it on the same tick, so the player wakes once.
    if (Timer* clock = app.controls().时钟1)
        QObject::connect(clock, &Timer::tick, m_service.get(), &MprisService::notifyChanged);
}

// Defined here, where MprisService is a complete type; the header only declares it, and the
// unique_ptr's destructor needs the whole class.
MediaControls::~MediaControls() = default;

// The QPointers turn null as their controls are destroyed, so a single missing control is enough
// to make this false.
bool MediaControls::alive() const
{
    return m_window && m_list && m_songLabel && m_progress && m_volume && m_media;
}

// Uses m_media unchecked, so the caller must have made sure of alive() first.
QString MediaControls::openFile() const
{
    return QFile::decodeName(QByteArray::fromStdString(m_media->service().OpenPath()));
}

void MediaControls::followTags(const std::string& file)
{
    // state() comes here at each query with a song open, so an unchanged path must cost no new
    // read.
    if (file == m_tagsFile)
        return;
    m_tagsFile = file;
    // Cleared at once, so the last song's artist and cover are never reported with the new song;
    // until the read is done, state() takes the title from the label.
    m_tags = {};
    // Raising the number outdates the reads before it. With read 1 running and 2 and 3 queued, 2
    // ends at its first check, 3 reads its file, and the result of 1 is dropped in takeTags.
    const quint64 generation = ++*m_tagsGeneration;
    const std::shared_ptr<std::atomic<quint64>> latest = m_tagsGeneration;
    QObject* receiver = &m_tagsReceiver;
    MediaControls* self = this;
    m_tagsReader.start([file, generation, latest, receiver, self] {
        // Songs skipped through faster than their tags are read need none.
        if (latest->load() != generation)
            return;
        const SongTags tags = ReadSongTags(file);
        Details details;
        details.title = QString::fromStdString(tags.title);
        for (const std::string& artist : tags.artists)
            details.artists << QString::fromStdString(artist);
        details.album = QString::fromStdString(tags.album);
        details.trackNumber = tags.trackNumber;
        // StoreCover blocks on the disk, so it belongs on this thread and not in takeTags.
        details.artUrl = StoreCover(tags.cover, tags.coverType, CoverFolder());
        QMetaObject::invokeMethod(
            receiver, [self, generation, details] { self->takeTags(generation, details); }, Qt::QueuedConnection);
    });
}

void MediaControls::takeTags(quint64 generation, const Details& details)
{
    // Checked a second time because the song may have changed during the read or while the result
    // waited in the event queue.
    if (generation != m_tagsGeneration->load())
        return;
    m_tags = details;
    if (m_service)
        m_service->notifyChanged();
}

MediaControlsTarget::State MediaControls::state()
{
    State state;
    if (!alive())
        return state;
    MediaPlaybackService& media = m_media->service();
    const int position = media.GetPosition();
    const int length = media.GetLength();
    state.volume = m_volume->position();
    switch (m_player.CurrentPlayMode()) {
    case Player::PlayMode::SingleLoop: state.loop = Loop::Track; break;
    case Player::PlayMode::ListLoop: state.loop = Loop::Playlist; break;
    case Player::PlayMode::Sequential:
    // Other is reported as None too, so a client that sets None while Other is in use switches the
    // player to Sequential.
    case Player::PlayMode::Other: state.loop = Loop::None; break;
    }
    state.canGoNext = state.canGoPrevious = m_list->GetListItemCount() > 0;
    state.canPlay = position >= 0 || m_list->selection() >= 0;
    // A negative position is taken as nothing open: volume, loop and the can-flags are already
    // filled in, the rest keeps its defaults.
    if (position < 0) {
        m_stoppedFile.clear();
        return state;
    }
    const std::string& file = media.OpenPath();
    state.filePath = QFile::decodeName(QByteArray::fromStdString(file));
    // Tags are read only for the desktop's media controls.
    if (m_service)
        followTags(file);
    state.title = m_tags.title.isEmpty() ? m_songLabel->caption() : m_tags.title;
    state.artists = m_tags.artists;
    state.album = m_tags.album;
    state.trackNumber = m_tags.trackNumber;
    state.artUrl = m_tags.artUrl;
    state.lengthMs = length;
    state.positionMs = position;
    const bool paused = media.IsPaused();
    // Must run before playback is chosen. After stop() on a.mp3 the engine is paused with the same
    // file, so Stopped is reported; once it plays, the mark is cleared and a later pause reports
    // Paused.
    if (!paused || state.filePath != m_stoppedFile)
        m_stoppedFile.clear();
    if (paused)
        state.playback = m_stoppedFile.isEmpty() ? Playback::Paused : Playback::Stopped;
    else
        state.playback = m_player.IsPlaying() ? Playback::Playing : Playback::Stopped;
    return state;
}

void MediaControls::next()
{
    if (alive())
        m_player.PlayNextSong();
}

void MediaControls::previous()
{
    if (alive())
        m_player.PlayPreviousSong();
}

void MediaControls::playPause()
{
    if (alive())
        m_player.TogglePausePlayback();
}

void MediaControls::play()
{
    if (!alive() || m_player.IsPlaying())
        return;
    MediaPlaybackService& media = m_media->service();
    if (media.GetPosition() >= 0 && media.IsPaused())
        m_player.ResumePlayback();
    else
        m_player.PlayCurrentSong();
}

void MediaControls::pause()
{
    // The handler is a toggle, so without the IsPlaying check a second pause request would start
    // the song again.
    if (alive() && m_player.IsPlaying())
        m_player.TogglePausePlayback();
}

void MediaControls::stop()
{
    if (!alive() || m_media->service().GetPosition() < 0)
        return;
    m_player.StopPlayback();
    m_stoppedFile = openFile();
}

void MediaControls::seekTo(qint64 positionMs)
{
    if (!alive())
        return;
    // As a seek with the slider: whole seconds, held within its range.
    m_progress->setPosition(int(positionMs / 1000));
    m_player.OnProgressSeek();
}

void MediaControls::setVolume(int level)
{
    if (!alive() || m_volume->position() == level)
        return;
    // As if the user had moved the bar: OnVolumeChanged applies and stores it.
    m_volume->setPosition(level);
    m_player.OnVolumeChanged();
}

void MediaControls::setLoop(Loop loop)
{
    if (!alive())
        return;
    switch (loop) {
    case Loop::Track: m_player.SelectSingleLoopMode(); break;
    case Loop::Playlist: m_player.SelectListLoopMode(); break;
    case Loop::None: m_player.SelectSequentialMode(); break;
    }
}

void MediaControls::raise()
{
    if (!alive())
        return;
    // ToggleMainWindow is called for a hidden window only; on a shown one it would hide it.
    if (!m_window->shown()) {
        m_player.ToggleMainWindow();
        return;
    }
    if (m_window->state() == MainWindow::WindowState::Minimised)
        m_window->setState(MainWindow::WindowState::Normal);
    m_window->raise();
    m_window->activateWindow();
}

QString MediaControls::openUri(const QString& uri)
{
    if (!alive())
        return QStringLiteral("the player is ending");
    // Without this check a plain "music/a.mp3" would be resolved against "/" as a path. An empty
    // return means the song was handed to the player, other text is the reason it was not.
    if (!uri.contains(QLatin1Char(':')))
        return QStringLiteral("cannot open '%1': it is not a URI").arg(ShownArgument(uri.toUtf8()));
    const SongArgument argument = ResolveSongArgument(uri.toUtf8(), QByteArrayLiteral("/"));
    if (!argument.taken())
        return QStringLiteral("cannot open '%1': %2").arg(ShownArgument(uri.toUtf8()), argument.problem);
    m_player.OpenSongTargets({argument.target});
    return {};
}

void MediaControls::quit()
{
    if (alive())
        m_player.ExitPlayer();
}
