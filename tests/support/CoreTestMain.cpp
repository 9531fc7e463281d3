#include <QCoreApplication>
#include <gtest/gtest.h>

// The main of the tests of rules that need no window and no sound: a Qt
// core application, so that code asking for the program's folder or running
// Qt's event loop runs as it does in the player, without a window system.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
