// The application object as the only owner of what lives as long as the Qt application: the
// boxes, the help viewer with its window and the single-instance object go with it, and
// the defaults are back afterwards.
#include "app/shell/windows/application.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include "app/core/help.h"
#include "app/core/messages.h"
#include "helpers/support.h"

namespace {

TEST(ApplicationObject, OwnsItsBoxesHelpAndSingleInstanceAndLeavesTheDefaultsBehind) {
    tav_test::TempDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);  // the single instance's name and lock live here
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "application_test";
    char* argv[] = {name, nullptr};
    tav::MessageBoxes* console = &tav::message_boxes();
    tav::HelpViewer* silent = &tav::help_viewer();
    {
        tav::Application app(argc, argv, true);
        ASSERT_NE(QCoreApplication::instance(), nullptr);
        // The window class and the desktop entry's name are one (the install test checks the
        // entry's StartupWMClass against it).
        EXPECT_TRUE(QGuiApplication::desktopFileName().contains('.'));
        EXPECT_EQ(QCoreApplication::applicationName(), QGuiApplication::desktopFileName());
        EXPECT_NE(&tav::message_boxes(), console);
        EXPECT_NE(&tav::help_viewer(), silent);
        EXPECT_EQ(app.check_single_instance(), 0);
        tav::help_viewer().help_on_help();  // the help window exists when the application ends
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(&tav::message_boxes(), console);
    EXPECT_EQ(&tav::help_viewer(), silent);
    {
        // The first instance's name and lock went with it: the next start is first again.
        tav::Application again(argc, argv, false);
        EXPECT_EQ(&tav::message_boxes(), console);
        EXPECT_EQ(again.check_single_instance(), 0);
    }
    unsetenv("TMPDIR");
}

}  // namespace
