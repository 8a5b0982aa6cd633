// Runs the window tests inside one application object. Without a display (as
// when the tests are listed at build time) Qt draws off-screen.
#include <gtest/gtest.h>

#include "application/Application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    Application->Initialize();
    return RUN_ALL_TESTS();
}
