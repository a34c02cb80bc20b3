#pragma once

// A fixture whose application folder is a temporary one holding the built default skin, the
// language files and Ferlio.ini: what a main window needs to start.

#include "foundation/app_paths.h"
#include "foundation/shared_routines.h"
#include "mainwindow/tests/test_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace ferlio::testing {

class AppFolderTest : public ::testing::Test {
protected:
    // Fixtures that add steps call it through ASSERT_NO_FATAL_FAILURE.
    void SetUp() override
    {
        app_ = dir_.path().toStdString() + "/";
        const std::string built = FERLIO_BINARY_DIR "/app/";
        ASSERT_TRUE(CopyDirTree(built + "Skins/default", app_ + "Skins/default"));
        ASSERT_TRUE(CopyDirTree(built + "Language", app_ + "Language"));
        putFile(app_ + "Ferlio.ini", fileText(built + "Ferlio.ini"));
        SetAppPathForTesting(app_);
    }

    QTemporaryDir dir_;
    std::string app_;
};

} // namespace ferlio::testing
