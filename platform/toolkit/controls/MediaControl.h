#pragma once

#include "platform/media/MediaPlaybackService.h"

#include <QObject>
#include <memory>

// The window's media-playback control: it owns the one playback service and
// closes the song when it is destroyed with the window.
class MediaControl : public QObject {
    Q_OBJECT
public:
    MediaControl(std::unique_ptr<MediaPlaybackService> service, QObject* parent = nullptr);
    ~MediaControl() override;

    MediaPlaybackService& service() { return *m_service; }

private:
    std::unique_ptr<MediaPlaybackService> m_service;
};
