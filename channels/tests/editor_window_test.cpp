// The channel editor on a user table of 10 000 records, a system table and real engines for Check.

#include "channels/editor_window.h"
#include "channels/location_list.h"
#include "channels/playlist_window.h"
#include "channels/tests/playlist_fake_host.h"
#include "channels/tests/tester_fixture.h"
#include "foundation/lang_strings.h"
#include "foundation/open_url.h"
#include "tests/support/opener_stand_in.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

namespace ferlio {
namespace {

constexpr int kRecords = 10000;

std::string userLine(int i)
{
    return std::to_string(100000 + i) + "\tStation " + std::to_string(i) +
           "\tJazz\tFrance\t\t\tFrench\t2\t3\t64K\t" + "\t\thttp://home/" + std::to_string(i) +
           "\t\thttp://s/" + std::to_string(i) + ".mp3";
}

class EditorTest : public ChannelToolsTest {
protected:
    void SetUp() override
    {
        ChannelToolsTest::SetUp();
        ResetLangStringsForTesting();
    }
    void TearDown() override
    {
        editor.reset();
        platform::setExtraMediaOptions({});
    }

    // Records 1..count with ids 100001.. written as a hand-made file; the first open indexes it.
    void writeUserTable(int count)
    {
        std::string text;
        for (int i = 1; i <= count; ++i)
            text += userLine(i) + "\r\n";
        ASSERT_TRUE(platform::writeFileAtomically(GetUserDataFile(), text));
    }
    void makeEditor()
    {
        EditorTreeActions actions;
        actions.addChannel = [this](int id, const std::string &caption) {
            calls.push_back("add:" + std::to_string(id) + ":" + caption);
            return true;
        };
        actions.renameChannel = [this](int id, const std::string &caption) {
            calls.push_back("rename:" + std::to_string(id) + ":" + caption);
        };
        actions.deleteChannel = [this](int id) { calls.push_back("delete:" + std::to_string(id)); };
        editor = std::make_unique<TfrmEditor>(std::move(actions));
        editor->ShowMessage = [this](const std::string &text) { messages.push_back(text); };
        editor->AskQuestion = [this](const std::string &text) {
            messages.push_back(text);
            return answer;
        };
        editor->Attempt().Clock = [this] { return nowMs; };
        editor->show();
    }
    int recordCount()
    {
        TRadioTable table;
        SelectTableForId(table, 100001);
        table.Open();
        int count = table.RecordCount();
        table.Close();
        return count;
    }
    std::string recordLine(int no)
    {
        TRadioTable table;
        SelectTableForId(table, 100001);
        table.Open();
        std::string line;
        table.ReadRecord(no, line);
        table.Close();
        return line;
    }
    std::string recNo() const { return editor->edtRecNo->text().toStdString(); }
    std::string name() const { return editor->edtStationName->text().toStdString(); }

    TestStreams streams;
    std::unique_ptr<TfrmEditor> editor;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    bool answer = true;
    long long nowMs = 5000000;
};

TEST_F(EditorTest, NavigationStaysInsideBothEndsOfTenThousandRecords)
{
    writeUserTable(kRecords);
    makeEditor();
    editor->ShowUserRecord(100001);
    EXPECT_EQ(recNo(), "1/10000");
    EXPECT_EQ(name(), "Station 1");
    EXPECT_EQ(editor->IdEdit->text(), "100001");
    EXPECT_EQ(editor->cbbFormat->currentText(), "WMP");
    EXPECT_EQ(editor->cbbValidity->currentText(), "Better");
    EXPECT_EQ(editor->cbbStreamUrl->currentText(), "http://s/1.mp3");
    editor->btnPriorClick();
    EXPECT_EQ(recNo(), "1/10000");
    editor->btnLastClick();
    EXPECT_EQ(recNo(), "10000/10000");
    EXPECT_EQ(name(), "Station 10000");
    editor->btnNextClick();
    EXPECT_EQ(recNo(), "10000/10000");
    editor->btnPriorClick();
    EXPECT_EQ(name(), "Station 9999");
    editor->btnFirstClick();
    EXPECT_EQ(recNo(), "1/10000");
    editor->ShowUserRecord(105000);
    EXPECT_EQ(recNo(), "5000/10000");
    EXPECT_TRUE(editor->IdEdit->isReadOnly()) << "a record keeps its id";
}

TEST_F(EditorTest, AppendAsksAboutADuplicateNameOrLocationAndNoAppendsNothing)
{
    writeUserTable(kRecords);
    makeEditor();
    struct Case {
        std::string name, url, shown;
    };
    const Case cases[] = {
        {"STATION 9000", "http://new/a.mp3", "ID=109000\r\n[station 9000]"},
        {"Fresh", "http://s/42.mp3", "ID=100042\r\n[http://s/42.mp3]"},
        {"Station 7", "http://s/7.mp3", "ID=100007\r\n[station 7]\r\n[http://s/7.mp3]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor->OpenUserRecord(0);
        editor->edtStationName->setText(QString::fromStdString(c.name));
        editor->cbbStreamUrl->setEditText(QString::fromStdString(c.url));
        messages.clear();
        answer = false;
        editor->btnAppendClick();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.shown + "\r\n\r\nIt has existed, want to append a new record?");
        EXPECT_EQ(recordCount(), kRecords);
    }
    EXPECT_TRUE(calls.empty());

    answer = true;
    editor->btnAppendClick();
    EXPECT_EQ(recordCount(), kRecords + 1);
    EXPECT_EQ(calls, std::vector<std::string> {"add:110001:Station 7"});
    EXPECT_EQ(recNo(), "10001/10001");
    EXPECT_EQ(editor->IdEdit->text(), "110001");

    // A new name and location asks nothing; an empty name is refused.
    messages.clear();
    editor->OpenUserRecord(0);
    editor->btnAppendClick();
    EXPECT_EQ(messages, std::vector<std::string> {"Please inpute Station Name."});
    editor->edtStationName->setText("Brand new");
    editor->cbbStreamUrl->setEditText("http://brand/new.mp3");
    editor->btnAppendClick();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(recordCount(), kRecords + 2);
    EXPECT_EQ(recordLine(kRecords + 2).substr(0, 17), "110002\tBrand new\t");
}

TEST_F(EditorTest, TheDuplicateCheckLooksAtEveryLocation)
{
    writeUserTable(kRecords);
    makeEditor();
    editor->OpenUserRecord(0);
    editor->edtStationName->setText("Fresh");
    editor->btnMoreClick();
    ASSERT_TRUE(editor->pnlUrls->isVisible());
    editor->mmoUrls->setPlainText("http://new/a.mp3\nhttp://s/43.mp3\n");
    messages.clear();
    answer = false;
    editor->btnAppendClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "ID=100043\r\n[http://s/43.mp3]\r\n\r\nIt has existed, want to append a new record?");
    EXPECT_EQ(recordCount(), kRecords);
}

TEST_F(EditorTest, AddressButtonsHandTheDesktopWebAddressesOnly)
{
    writeUserTable(3);
    makeEditor();
    test::OpenerStandIn desktop;
    struct Case {
        QLineEdit *edit;
        QPushButton *button;
        const char *field;
        const char *opened; // nullptr: refused
    } cases[] = {
        {editor->edtHomepage, editor->btnHomepage, "/etc/hostname", nullptr},
        {editor->edtSchedule, editor->btnSchedule, "/etc/hostname", nullptr},
        {editor->edtHomepage, editor->btnHomepage, "mailto:someone@example.org", nullptr},
        {editor->edtSchedule, editor->btnSchedule, "file:///etc/hostname", nullptr},
        {editor->edtHomepage, editor->btnHomepage, "ftp://127.0.0.1/pub/", nullptr},
        {editor->edtSchedule, editor->btnSchedule, "smb://127.0.0.1/share", nullptr},
        {editor->edtHomepage, editor->btnHomepage, "HTTPS://127.0.0.1/radio", "HTTPS://127.0.0.1/radio"},
        {editor->edtSchedule, editor->btnSchedule, "127.0.0.1/plan", "http://127.0.0.1/plan"},
    };
    std::vector<std::string> expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        c.edit->setText(c.field);
        c.button->click();
        if (c.opened) {
            expected.push_back(c.opened);
            EXPECT_TRUE(desktop.waitUntilOpened(c.opened));
        }
    }
    // The last case opened after every refused one: nothing else came.
    EXPECT_EQ(desktop.opened(), expected);
}

TEST_F(EditorTest, AddressButtonsOpenABareAddressAsTheWebAndSendLooksDisabledWhenItIs)
{
    writeUserTable(3);
    makeEditor();
    std::vector<std::string> opened;
    SetUrlOpenerForTesting([&opened](const std::string &location) {
        opened.push_back(location);
        return true;
    });
    struct Case {
        QLineEdit *edit;
        QPushButton *button;
        QString typed;
        std::vector<std::string> opened;
    } cases[] = {
        {editor->edtHomepage,
         editor->btnHomepage,
         " www.example.org/radio ",
         {"http://www.example.org/radio"}},
        {editor->edtHomepage, editor->btnHomepage, "https://example.org/", {"https://example.org/"}},
        {editor->edtSchedule, editor->btnSchedule, "example.org/plan", {"http://example.org/plan"}},
        {editor->edtSchedule, editor->btnSchedule, "  ", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        opened.clear();
        c.edit->setText(c.typed);
        c.button->click();
        EXPECT_EQ(opened, c.opened);
    }
    SetUrlOpenerForTesting({});

    // Its blue is for the enabled button only; disabled, its text is drawn as any disabled button's.
    editor->ShowUserRecord(100001);
    editor->btnSend->setEnabled(true);
    EXPECT_EQ(editor->btnSend->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::blue));
    editor->btnSend->setEnabled(false);
    EXPECT_EQ(editor->btnSend->palette().color(QPalette::Disabled, QPalette::ButtonText),
              editor->btnClose->palette().color(QPalette::Disabled, QPalette::ButtonText));
    const auto bluePixels = [](QWidget *button) {
        const QImage shot = button->grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                count += c.blue() > 150 && c.red() < 90 && c.green() < 90;
            }
        return count;
    };
    EXPECT_EQ(bluePixels(editor->btnSend), 0);
    editor->btnSend->setEnabled(true);
    EXPECT_GT(bluePixels(editor->btnSend), 0);
}

TEST_F(EditorTest, InsertPutsTheNewRecordBeforeTheCurrentOne)
{
    writeUserTable(kRecords);
    makeEditor();
    editor->ShowUserRecord(100005);
    editor->edtStationName->setText("Inserted");
    editor->cbbStreamUrl->setEditText("http://inserted/x.mp3");
    editor->btnInsertClick();
    EXPECT_EQ(recordCount(), kRecords + 1);
    EXPECT_EQ(recordLine(5).substr(0, 16), "110001\tInserted\t");
    EXPECT_EQ(recordLine(6), userLine(5));
    EXPECT_EQ(recNo(), "5/10001");
    EXPECT_EQ(calls, std::vector<std::string> {"add:110001:Inserted"});
}

TEST_F(EditorTest, ModifyStoresTabsAndLineBreaksAsBlanksAndRenamesTheTreeNodes)
{
    writeUserTable(kRecords);
    makeEditor();
    editor->ShowUserRecord(100300);
    editor->edtStationName->setText("New\tname");
    editor->edtStationName->textEdited(editor->edtStationName->text());
    EXPECT_TRUE(editor->btnModify->isEnabled());
    editor->btnMoreClick();
    ASSERT_TRUE(editor->pnlUrls->isVisible());
    editor->mmoUrls->setPlainText("http://a/1.mp3\nhttp://b/2\t.mp3\n");
    editor->edtHomepage->setText("http://home\r\npage");
    editor->btnModifyClick();
    EXPECT_FALSE(editor->btnModify->isEnabled());
    const std::string line = recordLine(300);
    EXPECT_EQ(line.substr(0, 16), "100300\tNew name\t");
    EXPECT_NE(line.find("\thttp://home  page\t"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.rfind('\t') + 1), "http://a/1.mp3||http://b/2 .mp3");
    EXPECT_EQ(recordCount(), kRecords);
    EXPECT_EQ(calls, std::vector<std::string> {"rename:100300:New name"});
    EXPECT_EQ(recordLine(301), userLine(301));

    // The same name renames nothing.
    calls.clear();
    editor->edtFrequency->setText("99.5");
    editor->btnModifyClick();
    EXPECT_TRUE(calls.empty());
}

TEST_F(EditorTest, AWebPageFormatShowsAutoAndIsKeptUnlessAnotherFormatIsChosen)
{
    writeTable(false, {{100001, "Page", "", "", "5", "0", "http://x/page"}});
    makeEditor();
    editor->ShowUserRecord(100001);
    EXPECT_EQ(editor->cbbFormat->currentText(), "Auto");
    editor->edtStationName->setText("Page two");
    editor->btnModifyClick();
    TRadioTable table;
    SelectTableForId(table, 100001);
    table.Open();
    table.LoadByID(100001);
    EXPECT_EQ(table.VFormat, "5");
    editor->cbbFormat->setCurrentIndex(2);
    editor->cbbFormat->activated(2);
    editor->btnModifyClick();
    table.LoadByID(100001);
    EXPECT_EQ(table.VFormat, "2");
    table.Close();
}

TEST_F(EditorTest, DeleteAsksAndTheTreeLosesTheChannel)
{
    writeUserTable(kRecords);
    makeEditor();
    editor->ShowUserRecord(110000);
    answer = false;
    editor->btnDeleteClick();
    EXPECT_EQ(messages, std::vector<std::string> {"Really Delete \"Station 10000\" ?"});
    EXPECT_EQ(recordCount(), kRecords);
    answer = true;
    editor->btnDeleteClick();
    EXPECT_EQ(recordCount(), kRecords - 1);
    EXPECT_EQ(calls, std::vector<std::string> {"delete:110000"});
    EXPECT_EQ(recNo(), "9999/9999") << "the current number is clamped";
}

TEST_F(EditorTest, FindByNameAndByLocationFromTheRecordAfterTheCurrentOne)
{
    writeUserTable(kRecords);
    makeEditor();
    editor->ShowUserRecord(100001);
    editor->edtStationName->setText("station 999");
    editor->btnFindNameClick();
    EXPECT_EQ(recNo(), "999/10000");
    editor->edtStationName->setText("station 999");
    editor->btnFindNameClick();
    EXPECT_EQ(recNo(), "9990/10000") << "the next hit after the current record";
    editor->edtStationName->setText("nowhere");
    editor->btnFindNameClick();
    EXPECT_EQ(editor->CurrentNo(), 0);
    EXPECT_EQ(name(), "nowhere");
    EXPECT_EQ(editor->IdEdit->text(), "");

    editor->cbbStreamUrl->setEditText("http://s/7777.mp3");
    editor->btnFindUrlClick();
    EXPECT_EQ(recNo(), "7777/10000");
    editor->cbbStreamUrl->setEditText("http://none/");
    editor->btnFindUrlClick();
    EXPECT_EQ(name(), "");
    EXPECT_EQ(editor->cbbStreamUrl->currentText(), "http://none/");
}

TEST_F(EditorTest, ASystemRecordShowsNoLocationsAndCannotBeEdited)
{
    writeTable(true, {{7, "System one", "Pop", "Spain", "2", "4", "http://secret/live.mp3"}});
    makeEditor();
    editor->OpenSystemRecord(7);
    EXPECT_FALSE(editor->UserMode());
    EXPECT_EQ(name(), "System one");
    EXPECT_EQ(editor->cbbGenre->currentText(), "Pop");
    EXPECT_EQ(editor->cbbValidity->currentText(), "Best");
    EXPECT_EQ(editor->cbbStreamUrl->count(), 0);
    EXPECT_EQ(editor->cbbStreamUrl->currentText(), "");
    EXPECT_EQ(editor->mmoUrls->toPlainText(), "");
    for (QPushButton *b : {editor->btnAppend, editor->btnInsert, editor->btnDelete, editor->btnModify,
                           editor->btnFindName, editor->btnFindUrl, editor->btnMore, editor->btnCheck})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    editor->btnModifyClick();
    editor->btnDeleteClick();
    EXPECT_TRUE(calls.empty());
}

TEST_F(EditorTest, CheckPlaysTheLocationsUntilOneStartsAndPutsItFirst)
{
    writeTable(false, {{100001, "Checked", "", "", "0", "0", ""}});
    makeEditor();
    editor->ShowUserRecord(100001);
    const std::vector<std::string> list = {streams.url("/dead.mp3"), streams.url("/garbage.mp3"),
                                           streams.url("/good.mp3")};
    editor->btnMoreClick();
    editor->mmoUrls->setPlainText(QString::fromStdString(list[0] + "\n" + list[1] + "\n" + list[2]));
    const std::string before = recordLine(1);
    editor->btnCheckClick();
    EXPECT_TRUE(editor->Busy());
    EXPECT_FALSE(editor->btnClose->isEnabled());
    EXPECT_FALSE(editor->btnNext->isEnabled());
    EXPECT_FALSE(editor->btnAppend->isEnabled());
    editor->close();
    EXPECT_TRUE(editor->isVisible()) << "no closing while checking";
    ASSERT_TRUE(runUntil([&] { return !editor->Busy(); }));
    EXPECT_EQ(editor->cbbValidity->currentText(), "Best");
    EXPECT_EQ(editor->cbbStreamUrl->itemText(0).toStdString(), list[2]);
    EXPECT_EQ(editor->mmoUrls->toPlainText().toStdString(), list[2] + "\n" + list[0] + "\n" + list[1]);
    EXPECT_TRUE(editor->btnClose->isEnabled());
    EXPECT_TRUE(editor->btnModify->isEnabled());
    EXPECT_EQ(recordLine(1), before) << "a check writes nothing";
}

TEST_F(EditorTest, ACheckOfALocationThatNeverAnswersEndsAfterTheTimeOutOrOnEscape)
{
    writeTable(false, {{100001, "Mute", "", "", "0", "0", streams.url("/silent.mp3")}});
    makeEditor();
    editor->ShowUserRecord(100001);
    editor->btnCheckClick();
    ASSERT_TRUE(runUntil([&] { return streams.server.requestCount("/silent.mp3") > 0; }));
    nowMs += (TfrmEditor::kCheckTimeoutSeconds + 1) * 1000;
    ASSERT_TRUE(runUntil([&] { return !editor->Busy(); }));
    EXPECT_EQ(editor->cbbValidity->currentText(), "Unknown");

    editor->btnCheckClick();
    ASSERT_TRUE(editor->Busy());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.get(), &escape);
    EXPECT_FALSE(editor->Busy());
    EXPECT_TRUE(editor->btnClose->isEnabled());
}

TEST_F(EditorTest, AnEmptyEntryCountsAsAFailedLocationAndNeverLeavesTheEditorBusy)
{
    // A doubled "||" leaves an empty entry between the two locations.
    writeTable(false, {{100001, "Holes", "", "", "0", "0",
                        "http://127.0.0.1:1/refused.mp3||||" + streams.url("/good2.mp3")}});
    makeEditor();
    editor->ShowUserRecord(100001);
    ASSERT_EQ(editor->cbbStreamUrl->count(), 3);
    editor->btnCheckClick();
    ASSERT_TRUE(runUntil([&] { return !editor->Busy(); }));
    EXPECT_EQ(editor->cbbStreamUrl->itemText(0).toStdString(), streams.url("/good2.mp3"));
}

// The playlist window owns the editor: its menu opens it and the selection follows into it.
TEST_F(EditorTest, ThePlaylistWindowOpensItsEditorAndKeepsItOnTheSelection)
{
    ASSERT_TRUE(WriteSampleTree(GetDataPath()));
    writeTable(false, {{100001, "Mine one", "", "", "0", "0", "http://m/1.mp3"}});
    writeTable(true, {{1, "Alpha", "", "", "0", "0", "http://a/1.mp3"}});
    FakePlaylistHost host;
    TfrmPlayList window(host);
    window.LoadTree(-1, -1);
    window.Tree().LoadAllGroups();
    ChannelNode *mineOne = window.Tree().FindGroupByKey(-101)->children.at(0).get();
    window.rtvRadio->Select(mineOne);
    window.nModifyRadio->trigger();
    TfrmEditor *shown = window.Tools().Editor();
    ASSERT_TRUE(shown && shown->isVisible());
    EXPECT_EQ(shown->parent(), &window);
    EXPECT_TRUE(shown->UserMode());
    EXPECT_EQ(shown->edtStationName->text(), "Mine one");

    window.rtvRadio->Select(window.Tree().FindGroupByKey(5)->children.at(0).get());
    window.Commands().SyncSelection();
    EXPECT_FALSE(shown->UserMode());
    EXPECT_EQ(shown->edtStationName->text(), "Alpha");

    window.nAddRadio->trigger();
    EXPECT_TRUE(shown->UserMode());
    EXPECT_EQ(shown->edtStationName->text(), "");
    shown->edtStationName->setText("From the menu");
    shown->cbbStreamUrl->setEditText("http://menu/x.mp3");
    shown->btnAppendClick();
    ChannelNode *news = window.Tree().FindGroupByKey(5);
    ASSERT_EQ(news->children.size(), 3u);
    EXPECT_EQ(news->children[0]->caption, "From the menu") << "placed before the selected channel";
    EXPECT_GT(news->children[0]->value, 100000);
}

} // namespace
} // namespace ferlio
