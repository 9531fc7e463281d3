#pragma once

#include "app/PlayerApp.h"
#include "tests/fakes/FakeDialogs.h"
#include "tests/fakes/FakeHotkeys.h"
#include "tests/fakes/FakeMediaPlaybackService.h"

#include <QTemporaryDir>
#include <memory>

class ListBox;
class ScrollBar;
class Slider;
class Timer;
class TransparentLabel;

// The real main window and player with fake media, dialogs and hotkeys, and
// a temporary program folder that holds the settings file.
class PlayerFixture {
public:
    enum class Media { Fake, Engine };

    // start: raise the build's events (OnWindowCreated) and show the window.
    // Media::Engine plays through the real engine instead of the fake.
    explicit PlayerFixture(bool start = true, Media media = Media::Fake);
    ~PlayerFixture();

    // Builds and starts again over the same settings file, as a restart does.
    void restart();

    QString iniPath() const;
    // Writes the settings file's whole text.
    void writeIni(const QByteArray& text) const;
    QString readIniText() const;

    PlayerApp& app() { return *m_app; }
    Player& player() { return m_app->player(); }
    MainWindow* window() { return m_app->window(); }
    // The fake, with Media::Fake only.
    FakeMediaPlaybackService& media() { return *m_media; }
    // The service of the window's media-playback control, fake or real.
    MediaPlaybackService& service();
    FakeDialogs& dialogs() { return *m_dialogs; }
    FakeHotkeys& hotkeys() { return *m_hotkeys; }

    // A control of the window by its name; nullptr when it is not of kind T.
    template <typename T>
    T* control(const char* name)
    {
        return m_app->built().control<T>(QString::fromUtf8(name));
    }
    ListBox* list();
    TransparentLabel* songLabel();
    TransparentLabel* modeLabel();
    Slider* slider();
    ScrollBar* volumeBar();
    Timer* timer();

    // Items of the list as texts.
    QStringList items();

    QTemporaryDir folder;

private:
    void build(bool start);

    Media m_kind;
    std::unique_ptr<PlayerApp> m_app;
    FakeMediaPlaybackService* m_media = nullptr;
    FakeDialogs* m_dialogs = nullptr;
    FakeHotkeys* m_hotkeys = nullptr;
};
