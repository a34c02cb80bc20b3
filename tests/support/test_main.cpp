#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

// Every test executable shares this main: a real QApplication (offscreen unless the test run
// chose a platform) so that widgets, timers and queued events behave as in the program.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // libmpv refuses to start under a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
