// The channel between a failed process and its crash helper, both ends real over a socket pair: each
// message arrives whole whatever its bytes, a cut or damaged one is told apart, requests are answered
// by the serving end, the choice is what the helper wrote (none when it wrote none), and an answer that
// comes after the helper gave up on it never stands for a later request's answer.

#include "crashreport/capture/exception_info.h"
#include "crashreport/capture/helper_channel.h"
#include "crashreport/process/crash_trap_events.h"
#include "crashreport/process/report_events.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace crashtrap {
namespace {

TEST(HelperChannelTest, MessagesArriveWholeAndCutOrDamagedOnesAreToldApart)
{
    const THelperMessage messages[] = {
        {"choice", {"1"}},
        {"request", {}},
        {"request", {"7", "files", "", "/tmp/a b\nc", std::string("\0\n9 x\n", 6)}},
        {"answer", {std::string(100000, 'r')}},
    };
    for (const THelperMessage &message : messages) {
        SCOPED_TRACE(message.Name + " " + std::to_string(message.Values.size()));
        const std::string bytes = EncodeHelperMessage(message);
        std::string buffer = bytes + bytes;
        THelperMessage first, second;
        ASSERT_EQ(TakeHelperMessage(buffer, first), THelperTake::Whole);
        ASSERT_EQ(TakeHelperMessage(buffer, second), THelperTake::Whole);
        EXPECT_EQ(first, message);
        EXPECT_EQ(second, message);
        EXPECT_TRUE(buffer.empty());
        for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 50) {
            std::string part = bytes.substr(0, cut);
            THelperMessage none;
            EXPECT_EQ(TakeHelperMessage(part, none), THelperTake::Partial) << cut;
            EXPECT_EQ(part, bytes.substr(0, cut)) << "nothing taken";
        }
    }
    struct Damaged {
        const char *name, *bytes;
    };
    const Damaged damaged[] = {{"count not a number", "choice x\n1\n1\n"},
                               {"size not a number", "choice 1\n-1\n1\n"},
                               {"value longer than its size", "choice 1\n1\n12\n"},
                               {"no blank in a long first line", "choice1111111111111111111111111111111111111"
                                                                 "111111111111111111111111111111111111\n"}};
    for (const Damaged &d : damaged) {
        SCOPED_TRACE(d.name);
        std::string buffer = d.bytes;
        THelperMessage none;
        EXPECT_EQ(TakeHelperMessage(buffer, none), THelperTake::Damaged);
    }
}

class HelperChannelPairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        parent.reset(ends[0]);
        helper = std::make_unique<THelperChannel>(ends[1]);
    }
    // The failed process's end, serving in a thread of its own until the helper's end closes.
    void serve(THelperAnswer answer)
    {
        server = std::thread([this, answer] { choice = ServeHelperChannel(parent.get(), 0, answer); });
    }
    std::optional<int> finish()
    {
        helper.reset();
        server.join();
        return choice;
    }

    ScopedFd parent;
    std::unique_ptr<THelperChannel> helper;
    std::thread server;
    std::optional<int> choice;
};

TEST_F(HelperChannelPairTest, TheChoiceIsWhatTheHelperWroteAndNoneWhenItWroteNone)
{
    const std::optional<int> cases[] = {0, 1, 2, std::nullopt};
    for (const std::optional<int> &written : cases) {
        SCOPED_TRACE(written ? std::to_string(*written) : "none");
        SetUp();
        serve({});
        if (written) {
            EXPECT_TRUE(helper->SendChoice(*written));
        }
        EXPECT_EQ(finish(), written);
    }
}

TEST_F(HelperChannelPairTest, EventsOfTheHelpersDialogRunTheFailedProcessesHandlers)
{
    std::vector<std::string> seen;
    TReportEvents local;
    local.ButtonClick = [&] {
        seen.push_back("button");
        return true;
    };
    local.Action = [&](int action) {
        seen.push_back("action " + std::to_string(action));
        return action != 8;
    };
    local.Retry = [&](int code) {
        seen.push_back("error " + std::to_string(code));
        return code == 5;
    };
    local.AttachedFiles = [&](std::vector<std::string> &files) {
        seen.push_back("files " + std::to_string(files.size()));
        files.push_back("/var/log/ferlio/session.log");
    };
    local.WebFields = [&](TWebFields &fields) {
        seen.push_back("fields " + std::to_string(fields.size()));
        fields.emplace_back("channel", "Radio One\r\nline two");
    };
    serve([&local](const std::vector<std::string> &request) { return AnswerReportEvent(local, request); });
    const TReportEvents remote = ChannelReportEvents(*helper, kHelperAnswerLimit, {});
    EXPECT_TRUE(remote.ButtonClick());
    EXPECT_TRUE(remote.Action(0));
    EXPECT_FALSE(remote.Action(8));
    EXPECT_TRUE(remote.Retry(5));
    EXPECT_FALSE(remote.Retry(7));
    std::vector<std::string> files {"/tmp/BugReport.txt"};
    remote.AttachedFiles(files);
    EXPECT_EQ(files, (std::vector<std::string> {"/tmp/BugReport.txt", "/var/log/ferlio/session.log"}));
    TWebFields fields {{"user", "ann"}};
    remote.WebFields(fields);
    EXPECT_EQ(fields, (TWebFields {{"user", "ann"}, {"channel", "Radio One\r\nline two"}}));
    helper->SendChoice(0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(seen, (std::vector<std::string> {"button", "action 0", "action 8", "error 5", "error 7",
                                               "files 1", "fields 1"}));
}

TEST_F(HelperChannelPairTest, AHandlerThatHangsCannotKeepTheDialogAndItsLateAnswerIsDropped)
{
    std::mutex lock;
    std::condition_variable changed;
    bool gaveUp = false;
    int calls = 0;
    TReportEvents local;
    local.ButtonClick = [&] {
        std::unique_lock guard(lock);
        if (++calls == 1) // the first click's handler hangs until the helper went on without it
            changed.wait(guard, [&] { return gaveUp; });
        return calls == 1; // only the late answer would close the dialog
    };
    serve([&local](const std::vector<std::string> &request) { return AnswerReportEvent(local, request); });
    const TReportEvents remote = ChannelReportEvents(*helper, std::chrono::milliseconds(50), {});
    EXPECT_FALSE(remote.ButtonClick()) << "no answer in time: the dialog stays";
    {
        std::lock_guard guard(lock);
        gaveUp = true;
    }
    changed.notify_all();
    const TReportEvents patient = ChannelReportEvents(*helper, kHelperAnswerLimit, {});
    EXPECT_FALSE(patient.ButtonClick()) << "the second click's own answer, not the first one's";
    helper->SendChoice(2);
    EXPECT_EQ(finish(), 2);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace crashtrap

namespace crashtrap {
namespace {

// The lists go first to the exports of the module where the exception happened (a library loaded
// here, with a block of its own), then to the handlers registered here, also when the helper asks.
TEST_F(HelperChannelPairTest, TheListsPassThroughTheFailedModulesExportsFirst)
{
    void *library = ::dlopen(FERLIO_BINARY_DIR "/crashreport/libcrashtrap_list_handlers.so", RTLD_NOW);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto inLibrary =
        reinterpret_cast<std::uint64_t>(::dlsym(library, "CrashTrap_CustomDataRequestEventEx"));
    ASSERT_NE(inLibrary, 0u);
    struct Case {
        const char *name;
        std::uint64_t address;
        std::vector<std::string> files;
        TWebFields fields;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"in the library",
         inLibrary,
         {"/tmp/BugReport.txt", "/tmp/BugReport.txt.forwarded", "/var/tmp/forwarded-attachment.txt",
          "local 3"},
         {{"channel", "Radio One"},
          {"forwarded", "a=b"},
          {"EntriesGiven", "1"},
          {"flag", ""},
          {"local", "4"}},
         {"ForwardedClass=EAccessViolation", "EntriesGiven=0", "local=2"}},
        {"in a module without a block",
         reinterpret_cast<std::uint64_t>(&::socketpair),
         {"/tmp/BugReport.txt", "local 1"},
         {{"channel", "Radio One"}, {"local", "1"}},
         {"local=0"}},
    };
    const int owner = 0;
    CrashTrapEvents().AttachedFilesRequest.Register(&owner,
                                                    [](const TExceptionInfo *, std::vector<std::string> &f) {
                                                        f.push_back("local " + std::to_string(f.size()));
                                                    });
    CrashTrapEvents().CustomWebFieldsRequest.Register(&owner, [](const TExceptionInfo *, TWebFields &f) {
        f.emplace_back("local", std::to_string(f.size()));
    });
    CrashTrapEvents().CustomDataRequest.Register(&owner,
                                                 [](const TExceptionInfo *, std::vector<std::string> &l) {
                                                     l.push_back("local=" + std::to_string(l.size()));
                                                 });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TExceptionInfo info;
        info.ClassName = "EAccessViolation";
        info.Address = c.address;
        const TReportEvents local = LocalReportEvents(&info);
        serve(
            [&local](const std::vector<std::string> &request) { return AnswerReportEvent(local, request); });
        const TReportEvents remote = ChannelReportEvents(*helper, kHelperAnswerLimit, {});
        std::vector<std::string> files {"/tmp/BugReport.txt"};
        remote.AttachedFiles(files);
        EXPECT_EQ(files, c.files);
        TWebFields fields {{"channel", "Radio One"}};
        remote.WebFields(fields);
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(CustomDataLines(&info), c.lines);
        finish();
    }
    CrashTrapEvents().AttachedFilesRequest.Unregister(&owner);
    CrashTrapEvents().CustomWebFieldsRequest.Unregister(&owner);
    CrashTrapEvents().CustomDataRequest.Unregister(&owner);
}

// The notify events go first to the export of the exception's kind in the module where it happened;
// the handlers registered here see the flag it left.
TEST(NotifyForwardingTest, TheFailedModulesExportOfTheKindMayKeepTheReportBack)
{
    void *library = ::dlopen(FERLIO_BINARY_DIR "/crashreport/libcrashtrap_list_handlers.so", RTLD_NOW);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto inLibrary =
        reinterpret_cast<std::uint64_t>(::dlsym(library, "CrashTrap_ExceptionNotifyEvent"));
    const auto elsewhere = reinterpret_cast<std::uint64_t>(&::socketpair);
    ASSERT_NE(inLibrary, 0u);
    struct Case {
        const char *name;
        std::uint64_t address;
        bool unhandled;
        const char *message;
        bool reported;
    };
    const Case cases[] = {
        {"unhandled, quiet", inLibrary, true, "quiet", false},
        {"unhandled, quiet only when handled", inLibrary, true, "quiet when handled", true},
        {"handled, quiet when handled", inLibrary, false, "quiet when handled", false},
        {"handled, quiet", inLibrary, false, "quiet", true},
        {"a module without a block", elsewhere, true, "quiet", true},
    };
    const int owner = 0;
    std::vector<bool> seen;
    const auto record = [&seen](const TExceptionInfo *, bool &handle) { seen.push_back(handle); };
    CrashTrapEvents().ExceptionNotify.Register(&owner, record);
    CrashTrapEvents().HandledExceptionNotify.Register(&owner, record);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        TExceptionInfo info;
        info.Address = c.address;
        info.Unhandled = c.unhandled;
        info.Message = c.message;
        EXPECT_EQ(NotifyHandlers(&info), c.reported);
        EXPECT_EQ(seen, std::vector<bool> {c.reported});
    }
    CrashTrapEvents().ExceptionNotify.Unregister(&owner);
    CrashTrapEvents().HandledExceptionNotify.Unregister(&owner);
}

} // namespace
} // namespace crashtrap
