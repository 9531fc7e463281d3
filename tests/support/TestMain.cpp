#include <QApplication>
#include <gtest/gtest.h>

// Every test program gets a Qt application, so that widget, timer and
// event-loop code runs as it does in the player.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test plays to the machine's speakers: SDL's disk driver writes what
    // would be heard, some 95 times faster than real time, to a file a test
    // may name. (With no delay at all it writes silence without bound while
    // a busy machine keeps the decoder waiting.)
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIODELAY", "2");
        if (!qEnvironmentVariableIsSet("SDL_DISKAUDIOFILE"))
            qputenv("SDL_DISKAUDIOFILE", "/dev/null");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
