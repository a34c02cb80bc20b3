/*
 * Drives the manual data update dialog through its own widgets and checks the location list, the
 * history file and the addresses it opens. A test prepares the history file and the server's
 * locations, creates the dialog, acts on it, and then reads the list or the saved file. Server
 * locations live in the global SiteLocations(), and opened addresses go to a replaced opener, so
 * the fixture resets both around each test. Tests of the saved history let the dialog go out of
 * scope before they read the file.
 */
#include "update/update_data_window.h"

#include "foundation/app_paths.h"
#include "foundation/open_url.h"
#include "update/download/tests/download_test_support.h"
#include "update/site_locations.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

namespace {

using namespace ferlio;

class UpdateDataWindowTest : public ferlio::test::DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        // The tests compare English captions, so the language must be fixed before a dialog is
        // created.
        SetCurLanguage("eng");
        SiteLocations() = {};
        // Records the address and reports success, so no browser or file manager starts during a
        // test.
        SetUrlOpenerForTesting([this](const std::string &location) {
            opened.push_back(location);
            return true;
        });
    }

    void TearDown() override
    {
        // The opener captures this fixture, so it must be removed before the fixture is destroyed.
        SetUrlOpenerForTesting({});
        SiteLocations() = {};
    }

    void writeHistory(const std::vector<std::string> &lines)
    {
        std::string text;
        for (const std::string &line : lines)
            text += line + "\r\n";
        write(UpdateSourcesFile(), text);
    }

    static std::vector<std::string> items(const QComboBox *box)
    {
        std::vector<std::string> list;
        for (int i = 0; i < box->count(); ++i)
            list.push_back(box->itemText(i).toStdString());
        return list;
    }

    // Splits at "\r\n" only, so a stray single "\r" or "\n" stays inside an item and makes the
    // comparison fail. The empty piece after the last line break is skipped.
    std::vector<std::string> savedHistory() const
    {
        std::vector<std::string> lines;
        for (const QString &line :
             QString::fromStdString(read(UpdateSourcesFile())).split("\r\n", Qt::SkipEmptyParts))
            lines.push_back(line.toStdString());
        return lines;
    }

    static void drop(QWidget &window, QMimeData &data)
    {
        // A file manager offers every action; the window takes links only.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(QPoint(5, 5), offered, &data, Qt::LeftButton, Qt::NoModifier);
        // Events are delivered directly and at once. The drop is sent even if the window refused
        // the enter event, so the drop handler must decide for itself what it takes.
        QApplication::sendEvent(&window, &enter);
        QDropEvent dropEvent(QPointF(5, 5), offered, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropEvent);
    }

    // Addresses passed to the opener, in call order.
    std::vector<std::string> opened;
};

TEST_F(UpdateDataWindowTest, AnEleventhLocationPushesTheOldestOut)
{
    std::vector<std::string> history;
    for (int i = 0; i < 10; ++i)
        history.push_back("http://old.test/" + std::to_string(i) + ".zip");
    writeHistory(history);
    {
        // The block ends the dialog's life before the file is read, so the check sees the final
        // saved state.
        TfrmUpdateData form;
        EXPECT_EQ(form.windowTitle(), "Manually update data");
        EXPECT_EQ(items(form.cbbUrl), history);
        form.cbbUrl->setEditText("http://new.test/data.zip");
        form.btnOk->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    std::vector<std::string> expected = {"http://new.test/data.zip"};
    // Ten old locations less the last one, 9.zip, leave room for the new one within the limit of
    // ten.
    expected.insert(expected.end(), history.begin(), history.end() - 1);
    EXPECT_EQ(savedHistory(), expected);
}

TEST_F(UpdateDataWindowTest, EnterMovesAChosenLocationToTheTop)
{
    writeHistory({"a.zip", "b.zip", "c.zip"});
    TfrmUpdateData form;
    form.show();
    form.cbbUrl->setEditText("c.zip");
    // The key goes to the edit field inside the combo box, where a user's Enter would arrive.
    QTest::keyClick(form.cbbUrl->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.cbbUrl->currentText(), "c.zip");
    // c.zip was moved, not copied: the list still has three entries, and the others keep their
    // order.
    EXPECT_EQ(items(form.cbbUrl), (std::vector<std::string> {"c.zip", "a.zip", "b.zip"}));
}

// A history that lists a location more than once keeps it once, on top, after it is chosen.
TEST_F(UpdateDataWindowTest, AChosenLocationListedTwiceIsKeptOnce)
{
    writeHistory({"a.zip", "c.zip", "b.zip", "c.zip", "c.zip"});
    {
        TfrmUpdateData form;
        form.show();
        form.cbbUrl->setEditText("c.zip");
        QTest::keyClick(form.cbbUrl->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(items(form.cbbUrl), (std::vector<std::string> {"c.zip", "a.zip", "b.zip"}));
    }
    EXPECT_EQ(savedHistory(), (std::vector<std::string> {"c.zip", "a.zip", "b.zip"}));
}

TEST_F(UpdateDataWindowTest, ALoneCarriageReturnInTheHistoryFileEndsALine)
{
    // One file mixes both line endings. Read with "\r\n" alone, the two addresses would merge into
    // one.
    write(UpdateSourcesFile(), "http://data.test/eng.zip\rhttp://data.test/chs.zip\r\n");
    const std::vector<std::string> expected {"http://data.test/eng.zip", "http://data.test/chs.zip"};
    {
        TfrmUpdateData form;
        EXPECT_EQ(items(form.cbbUrl), expected);
        form.show();
        form.btnCancel->click();
    }
    // The first dialog saved the list on cancel, so this one shows that the two entries also
    // survive being written and read back.
    TfrmUpdateData reopened;
    EXPECT_EQ(items(reopened.cbbUrl), expected);
}

TEST_F(UpdateDataWindowTest, ALocationWithALineBreakStaysOneHistoryEntry)
{
    // The break is removed and the parts are joined, so "eng\r\n.zip" becomes "eng.zip". In the
    // second case the cleaned server location equals the typed one, and the two must end as one
    // entry.
    const struct {
        const char *name;
        QString typed;
        std::string source; // the server's list
    } cases[] = {
        {"typed", "http://data.test/eng\r\n.zip", ""},
        {"from the server", "http://data.test/eng.zip", "http://data.test/eng\n.zip"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case saved, which would otherwise hide a location that was not
        // stored.
        std::filesystem::remove(UpdateSourcesFile());
        SiteLocations().Source = c.source;
        {
            TfrmUpdateData form;
            form.show();
            form.cbbUrl->setEditText(c.typed);
            form.btnOk->click();
            EXPECT_EQ(form.cbbUrl->currentText(), "http://data.test/eng.zip");
        }
        EXPECT_EQ(savedHistory(), std::vector<std::string> {"http://data.test/eng.zip"});
        TfrmUpdateData reopened;
        EXPECT_EQ(items(reopened.cbbUrl), std::vector<std::string> {"http://data.test/eng.zip"});
        // Saves a picture of the dialog only when this variable names a folder; otherwise the test
        // leaves no image.
        if (const char *folder = std::getenv("FERLIO_SCREENSHOTS")) {
            reopened.show();
            reopened.grab().save(QString(folder) + "/data_update_history.png");
        }
    }
}

TEST_F(UpdateDataWindowTest, AnEmptyLocationDoesNothing)
{
    TfrmUpdateData form;
    form.show();
    // Spaces alone count as empty: the dialog stays open and the list gains no entry.
    form.cbbUrl->setEditText("  ");
    form.btnOk->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.cbbUrl->count(), 0);
}

TEST_F(UpdateDataWindowTest, ServerLocationsGoOnTopInTheServersOrderWithoutDuplicates)
{
    writeHistory({"b.zip", "x.zip"});
    // "||" separates the locations, and the one at the end must not produce an empty entry.
    SiteLocations().Source = "a.zip||b.zip||c.zip||";
    TfrmUpdateData form;
    // b.zip is already in the history and keeps its place there, so only a.zip and c.zip are put
    // on top.
    EXPECT_EQ(items(form.cbbUrl), (std::vector<std::string> {"a.zip", "c.zip", "b.zip", "x.zip"}));
    EXPECT_EQ(form.cbbUrl->currentText(), "a.zip");

    // Without a history file the server's first location must still be preselected.
    std::filesystem::remove(UpdateSourcesFile());
    TfrmUpdateData fresh;
    EXPECT_EQ(fresh.cbbUrl->currentText(), "a.zip");
}

TEST_F(UpdateDataWindowTest, CancelStillSavesTheTrimmedHistory)
{
    std::vector<std::string> history;
    for (int i = 0; i < 12; ++i)
        history.push_back("l" + std::to_string(i));
    writeHistory(history);
    {
        TfrmUpdateData form;
        form.show();
        form.btnCancel->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    // Of the twelve lines, l0 to l9 stay and the last two drop off, although the dialog was
    // cancelled.
    EXPECT_EQ(savedHistory(), std::vector<std::string>(history.begin(), history.begin() + 10));
}

TEST_F(UpdateDataWindowTest, DropsTakeALinkOrTheLastZipFile)
{
    TfrmUpdateData form;
    form.cbbUrl->setEditText("before");

    QMimeData capitals;
    // Only the name matters here, as the file does not exist. The ".zip" ending is matched with
    // letter case, so DATA.ZIP changes nothing.
    capitals.setUrls({QUrl::fromLocalFile(QString::fromStdString(path("DATA.ZIP")))});
    drop(form, capitals);
    EXPECT_EQ(form.cbbUrl->currentText(), "before");

    QMimeData files;
    // Two of the three names end in .zip; the later one wins and the text file is passed over.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(path("one.zip"))),
                   QUrl::fromLocalFile(QString::fromStdString(path("notes.txt"))),
                   QUrl::fromLocalFile(QString::fromStdString(path("two.zip")))});
    drop(form, files);
    EXPECT_EQ(form.cbbUrl->currentText().toStdString(), path("two.zip"));

    QMimeData link;
    // Plain text without any file addresses is taken as the location itself.
    link.setText("http://data.test/eng.zip");
    drop(form, link);
    EXPECT_EQ(form.cbbUrl->currentText(), "http://data.test/eng.zip");
}

TEST_F(UpdateDataWindowTest, SearchOpensTheSearchPageAndTakesNewServerLocations)
{
    SiteLocations().SearchData = "http://search.test/";
    TfrmUpdateData form;
    // Set after the dialog was created, so the location can only get into the list through the
    // search button.
    SiteLocations().Source = "found.zip";
    form.btnSearch->click();
    EXPECT_EQ(opened, std::vector<std::string> {"http://search.test/"});
    EXPECT_TRUE(form.btnSearch->isEnabled());
    EXPECT_EQ(items(form.cbbUrl), std::vector<std::string> {"found.zip"});
    // The box was empty before, so the new top location is filled in.
    EXPECT_EQ(form.cbbUrl->currentText(), "found.zip");

    // A typed location stays while new server locations arrive.
    form.cbbUrl->setEditText("typed.zip");
    // found.zip is already listed and must not appear twice; later.zip goes above it.
    SiteLocations().Source = "later.zip||found.zip";
    form.btnSearch->click();
    EXPECT_EQ(items(form.cbbUrl), (std::vector<std::string> {"later.zip", "found.zip"}));
    EXPECT_EQ(form.cbbUrl->currentText(), "typed.zip");
}

TEST_F(UpdateDataWindowTest, DataFolderLabelOpensTheFolderAndLightsUp)
{
    std::filesystem::create_directories(GetDataPath());
    TfrmUpdateData form;
    form.show();
    EXPECT_EQ(form.lblDataPath->text().toStdString(), GetDataPath());
    EXPECT_TRUE(form.lblDataPath->styleSheet().contains("blue"));
    // The hover events are sent by hand, so the colours do not depend on where the real pointer
    // is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(form.lblDataPath, &enter);
    EXPECT_TRUE(form.lblDataPath->styleSheet().contains("red"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form.lblDataPath, &leave);
    EXPECT_TRUE(form.lblDataPath->styleSheet().contains("blue"));
    QTest::mouseClick(form.lblDataPath, Qt::LeftButton);
    // The label passes the folder path to the same opener as the search button, without turning it
    // into another form.
    EXPECT_EQ(opened, std::vector<std::string> {GetDataPath()});
}

TEST_F(UpdateDataWindowTest, LocateTakesTheChosenFile)
{
    const std::string package = path("pkg/eng.zip");
    write(package, "zip");
    TfrmUpdateData form;
    form.show();
    QTimer chooser;
    // The click on Locate does not return while the file dialog is open. This timer runs in the
    // dialog's own event loop and looks every 10 ms until the dialog is the active modal window.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            // The name box, not selectFile(): that leaves the box alone while it has the focus.
            chooser.stop();
            EXPECT_EQ(dialog->windowTitle(), "Open File(s)");
            EXPECT_EQ(dialog->nameFilters(), QStringList {"(*.zip)"});
            // This is the object name of the name box in Qt's own file dialog. If it is not found,
            // the dialog is rejected, since otherwise the click would never return.
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            if (!name) {
                ADD_FAILURE() << "no file name box";
                dialog->reject();
                return;
            }
            name->setText(QString::fromStdString(package));
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    // Must start before the click, because the next line blocks until the dialog closes.
    chooser.start(10);
    form.btnLocate->click();
    EXPECT_EQ(form.cbbUrl->currentText().toStdString(), package);
}

} // namespace
