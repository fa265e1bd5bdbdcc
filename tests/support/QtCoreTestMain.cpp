#include "support/PrivateHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of code that needs no window system at all: a core application only (no widgets, no
// screen), in a private home.
int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/kelvane-test-XXXXXX");
    usePrivateHome(home);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
