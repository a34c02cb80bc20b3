#include "channels/rename_dialog.h"
#include "platform/fs/files.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace ferlio;

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class RenameDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::writeFileAtomically(oldPath, "old bytes"));
        RenameDialogActions actions;
        actions.setSelectedEntry = [this](const std::string &path) { entries.push_back(path); };
        dialog = std::make_unique<TfrmRename>(std::move(actions), nullptr);
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::string oldPath = root + "/a.mp3";
    std::string newPath = root + "/b.mp3";
    std::vector<std::string> entries;
    std::unique_ptr<TfrmRename> dialog;
};

TEST_F(RenameDialogTest, ShowsThePathInBothFields)
{
    dialog->ShowFor(oldPath);
    EXPECT_EQ(dialog->windowTitle(), "Rename");
    EXPECT_EQ(dialog->OldEdit->text().toStdString(), oldPath);
    EXPECT_EQ(dialog->NewEdit->text().toStdString(), oldPath);
}

TEST_F(RenameDialogTest, EnterMovesTheFileAndUpdatesTheEntry)
{
    dialog->ShowFor(oldPath);
    dialog->NewEdit->setText(QString::fromStdString(newPath));
    QTest::keyClick(dialog->NewEdit, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(std::filesystem::exists(oldPath));
    EXPECT_EQ(readAll(newPath), "old bytes");
    EXPECT_EQ(entries, std::vector<std::string> {newPath});
}

TEST_F(RenameDialogTest, AnExistingTargetKeepsTheEntryAndBothFiles)
{
    ASSERT_TRUE(platform::writeFileAtomically(newPath, "new bytes"));
    dialog->ShowFor(oldPath);
    dialog->NewEdit->setText(QString::fromStdString(newPath));
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(readAll(oldPath), "old bytes");
    EXPECT_EQ(readAll(newPath), "new bytes");
}

TEST_F(RenameDialogTest, AMissingSourceOrFolderFailsWithoutChange)
{
    EXPECT_FALSE(MoveFileNoReplace(root + "/missing.mp3", newPath));
    EXPECT_FALSE(MoveFileNoReplace(oldPath, root + "/no/such/dir/b.mp3"));
    EXPECT_FALSE(MoveFileNoReplace(oldPath, oldPath));
    EXPECT_FALSE(MoveFileNoReplace("", newPath));
    EXPECT_EQ(readAll(oldPath), "old bytes");
    EXPECT_FALSE(std::filesystem::exists(newPath));
}

TEST_F(RenameDialogTest, MovesAcrossFileSystems)
{
    // /dev/shm is a tmpfs, normally another file system than the temporary folder.
    std::error_code ec;
    if (!std::filesystem::is_directory("/dev/shm", ec))
        GTEST_SKIP() << "no /dev/shm";
    QTemporaryDir other("/dev/shm/ferlio-rename-XXXXXX");
    ASSERT_TRUE(other.isValid());
    std::string target = other.path().toStdString() + "/c.mp3";
    ASSERT_TRUE(MoveFileNoReplace(oldPath, target));
    EXPECT_FALSE(std::filesystem::exists(oldPath));
    EXPECT_EQ(readAll(target), "old bytes");

    ASSERT_TRUE(platform::writeFileAtomically(oldPath, "again"));
    EXPECT_FALSE(MoveFileNoReplace(oldPath, target));
    EXPECT_EQ(readAll(oldPath), "again");
    EXPECT_EQ(readAll(target), "old bytes");
}

} // namespace
