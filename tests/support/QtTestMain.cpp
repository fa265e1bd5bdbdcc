#include "support/PrivateHome.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Qt tests run without a display unless the caller chose a platform, and in a private home.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home(QDir::tempPath() + "/kelvane-test-XXXXXX");
    usePrivateHome(home);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
