/*
 * Builds the real PlayerApp on fakes and hands tests its controls by name. The app takes ownership
 * of the fakes while the fixture keeps plain pointers to them, so a restart replaces the app and
 * its fakes together, and references taken earlier must be fetched again. Only the settings file
 * in the temporary folder carries over.
 */
#include "tests/fakes/PlayerFixture.h"

#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "platform/toolkit/controls/MediaControl.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/controls/Timer.h"
#include "platform/toolkit/controls/TransparentLabel.h"

#include <QFile>

PlayerFixture::PlayerFixture(bool start, Media media) : m_kind(media)
{
    build(start);
}

PlayerFixture::~PlayerFixture() = default;

void PlayerFixture::build(bool start)
{
    PlayerApp::Options options;
    auto dialogs = std::make_unique<FakeDialogs>();
    auto hotkeys = std::make_unique<FakeHotkeys>();
    m_dialogs = dialogs.get();
    m_hotkeys = hotkeys.get();
    options.dialogs = std::move(dialogs);
    options.hotkeys = std::move(hotkeys);
    // m_media is set when the app calls this, so it points to the fake made last; with
    // Media::Engine it stays null.
    options.makeMediaService = [this]() -> std::unique_ptr<MediaPlaybackService> {
        if (m_kind == Media::Engine)
            return createMediaPlaybackService();
        auto media = std::make_unique<FakeMediaPlaybackService>();
        m_media = media.get();
        return media;
    };
    const QString ini = iniPath();
    options.settingsFile = [ini] { return ini; };
    // Assigning alone would construct the new app before destroying the old one; the reset keeps
    // two apps from sharing the settings file.
    m_app.reset();
    m_app = std::make_unique<PlayerApp>(std::move(options));
    if (!m_app->build())
        qFatal("the window cannot be built: %s", qPrintable(m_app->error()));
    if (start)
        m_app->start();
}

void PlayerFixture::restart()
{
    build(true);
}

MediaPlaybackService& PlayerFixture::service()
{
    return control<MediaControl>("媒体播放1")->service();
}

QString PlayerFixture::iniPath() const
{
    return folder.filePath(QStringLiteral("目录.ini"));
}

void PlayerFixture::writeIni(const QByteArray& text) const
{
    QFile file(iniPath());
    // Truncate drops the old text, so a shorter one leaves no tail. The file is closed on return,
    // ready for a restart to read.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the settings file");
    file.write(text);
}

QString PlayerFixture::readIniText() const
{
    QFile file(iniPath());
    // A file that cannot be opened, such as one not yet written, reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

ListBox* PlayerFixture::list()
{
    return control<ListBox>("列表框1");
}

TransparentLabel* PlayerFixture::songLabel()
{
    return control<TransparentLabel>("透明标签_歌曲名称");
}

TransparentLabel* PlayerFixture::modeLabel()
{
    return control<TransparentLabel>("透明标签_模式");
}

Slider* PlayerFixture::slider()
{
    return control<Slider>("滑块条1");
}

ScrollBar* PlayerFixture::volumeBar()
{
    return control<ScrollBar>("横向滚动条1");
}

Timer* PlayerFixture::timer()
{
    return control<Timer>("时钟1");
}

QStringList PlayerFixture::items()
{
    QStringList texts;
    // Reads back from the control itself, so the texts are what the window holds, in list order.
    for (int i = 0; i < list()->GetListItemCount(); ++i)
        texts << list()->GetListItemText(i);
    return texts;
}
