#include <QApplication>
#include <gtest/gtest.h>

// Every test program gets a Qt application, so that widget, timer and
// event-loop code runs as it does in the player.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
