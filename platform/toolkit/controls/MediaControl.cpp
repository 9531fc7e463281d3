#include "platform/toolkit/controls/MediaControl.h"

MediaControl::MediaControl(std::unique_ptr<MediaPlaybackService> service, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
{
}

// The service closes what is open when it is destroyed.
MediaControl::~MediaControl() = default;
