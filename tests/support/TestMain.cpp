#include <QApplication>
#include <gtest/gtest.h>

// Every test program gets a Qt application, so that widget, timer and
// event-loop code runs as it does in the player.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test plays to the machine's speakers: SDL's disk driver writes what
    // would be heard, faster than real time, to a file a test may name.
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIODELAY", "0");
        if (!qEnvironmentVariableIsSet("SDL_DISKAUDIOFILE"))
            qputenv("SDL_DISKAUDIOFILE", "/dev/null");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
