#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "foundation/threads_manager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace {

using ferlio::TJobThread;
using ferlio::TThreadsManager;
using ferlio::TUpdateFileRec;

// Stands in for the update job: reports a few steps, then ends, or waits for Stop.
class TestJob : public TJobThread {
public:
    enum class Kind { ReportAndEnd, WaitForStop, IgnoreStop };
    // IgnoreStop waits for *release, reports, and then sets *reported.
    explicit TestJob(Kind kind, std::atomic<bool> *release = nullptr, std::atomic<bool> *reported = nullptr)
        : kind_(kind), release_(release), reported_(reported)
    {
    }

protected:
    void Execute() override
    {
        switch (kind_) {
        case Kind::ReportAndEnd:
            for (int step = 0; step < 5; ++step) {
                TUpdateFileRec info;
                info.Mode = step;
                info.Ver = "1." + std::to_string(step);
                Report(static_cast<std::uint8_t>(JobId * 10 + step), info, 1);
            }
            break;
        case Kind::WaitForStop:
            while (!WaitForStop(10000)) {
            }
            Report(JobId, {}, 0);
            break;
        case Kind::IgnoreStop:
            while (!*release_)
                QThread::msleep(5);
            Report(JobId, {}, 0);
            *reported_ = true;
            break;
        }
    }

private:
    Kind kind_;
    std::atomic<bool> *release_;
    std::atomic<bool> *reported_;
};

struct Received {
    Qt::HANDLE thread;
    int jobId;
    int mode;
    std::string ver;
    int status;
};

std::vector<Received> received;
void *receivedUser = nullptr;

void collect(void *user, TJobThread *, std::uint8_t jobId, TUpdateFileRec &info, std::uint8_t status)
{
    receivedUser = user;
    received.push_back({QThread::currentThreadId(), jobId, info.Mode, info.Ver, status});
}

class ThreadsManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        received.clear();
        ferlio::SetAppPathForTesting(dir.path().toStdString() + "/");
        ferlio::ResetLogForTesting();
        manager.SetCallback(collect, &manager);
    }
    void useFactory(TestJob::Kind kind, std::atomic<bool> *release = nullptr,
                    std::atomic<bool> *reported = nullptr)
    {
        manager.SetJobFactory([kind, release, reported](std::uint8_t) {
            return std::make_unique<TestJob>(kind, release, reported);
        });
    }
    bool waitEmpty()
    {
        return QTest::qWaitFor([this] { return manager.Jobs().empty(); }, 5000);
    }

    QTemporaryDir dir;
    TThreadsManager manager;
};

TEST_F(ThreadsManagerTest, JobsReportInTheMainThreadInOrderAndLeaveTheList)
{
    useFactory(TestJob::Kind::ReportAndEnd);
    TJobThread *first = manager.StartUpdate(1, false);
    TJobThread *second = manager.StartUpdate(2, true);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->Force);
    EXPECT_TRUE(second->Force);
    EXPECT_EQ(manager.Jobs().size(), 2u);
    EXPECT_TRUE(received.empty()) << "never inside the call that started the job";
    ASSERT_TRUE(waitEmpty());
    ASSERT_EQ(received.size(), 10u);
    std::vector<int> firstSteps, secondSteps;
    for (const auto &r : received) {
        EXPECT_EQ(r.thread, QThread::currentThreadId());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.ver, "1." + std::to_string(r.mode));
        (r.jobId < 20 ? firstSteps : secondSteps).push_back(r.mode);
    }
    EXPECT_EQ(firstSteps, (std::vector<int> {0, 1, 2, 3, 4}));
    EXPECT_EQ(secondSteps, (std::vector<int> {0, 1, 2, 3, 4}));
    EXPECT_EQ(receivedUser, &manager);
}

TEST_F(ThreadsManagerTest, DownloadPackageIsAForcedJobTenWithItsLocation)
{
    useFactory(TestJob::Kind::WaitForStop);
    TJobThread *job = manager.DownloadPackage("/tmp/pkg.zip");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->JobId, 10);
    EXPECT_TRUE(job->Force);
    EXPECT_EQ(job->PackageLocation, "/tmp/pkg.zip");
    manager.StopAll();
    ASSERT_TRUE(waitEmpty());
}

TEST_F(ThreadsManagerTest, StopAllStopsEveryJobAndEachLeavesTheList)
{
    useFactory(TestJob::Kind::WaitForStop);
    manager.StopAll();
    manager.StartUpdate(1, false);
    manager.StartUpdate(1, false);
    EXPECT_EQ(manager.Jobs().size(), 2u) << "the same id twice is neither queued nor refused";
    manager.StopAll();
    ASSERT_TRUE(waitEmpty());
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(ThreadsManagerTest, UnknownThreadChangesNothing)
{
    useFactory(TestJob::Kind::WaitForStop);
    manager.StartUpdate(1, false);
    TestJob stranger(TestJob::Kind::ReportAndEnd);
    manager.ThreadTerminated(&stranger);
    EXPECT_EQ(manager.Jobs().size(), 1u);
    manager.StopAll();
    ASSERT_TRUE(waitEmpty());
}

TEST_F(ThreadsManagerTest, NoFactoryNoJob)
{
    EXPECT_EQ(manager.StartUpdate(1, false), nullptr);
    EXPECT_TRUE(manager.Jobs().empty());
}

TEST_F(ThreadsManagerTest, ShutdownJoinsWithinItsBoundAndNoCallbackRunsAfterIt)
{
    useFactory(TestJob::Kind::WaitForStop);
    manager.StartUpdate(1, false);
    manager.StartUpdate(2, false);
    manager.Shutdown(5000);
    EXPECT_TRUE(manager.Jobs().empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(manager.StartUpdate(1, false), nullptr) << "nothing starts after shutdown";
}

TEST_F(ThreadsManagerTest, JobThatIgnoresStopIsLeftBehindWithALogLine)
{
    static std::atomic<bool> release {false}, reported {false};
    useFactory(TestJob::Kind::IgnoreStop, &release, &reported);
    manager.StartUpdate(6, false);
    manager.Shutdown(50);
    EXPECT_TRUE(manager.Jobs().empty());
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([] { return reported.load(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());
    EXPECT_NE(std::ifstream(ferlio::ErrorLogFileName()).good(), false);
}

TEST(BaseThread, FlagsFollowStopPauseAndResume)
{
    class Idle : public TJobThread {
    protected:
        void Execute() override
        {
            while (!WaitForStop(10000)) {
            }
        }
    } thread;
    EXPECT_FALSE(thread.Started());
    thread.Pause();
    EXPECT_TRUE(thread.PausedFlag());
    thread.Resume(false);
    EXPECT_FALSE(thread.PausedFlag());
    EXPECT_FALSE(thread.WakeFlag());
    EXPECT_TRUE(thread.Started());
    thread.SetThirdFlag(true);
    thread.Resume(false);
    EXPECT_TRUE(thread.WakeFlag());
    thread.Stop();
    thread.Pause();
    EXPECT_FALSE(thread.PausedFlag()) << "Pause after Stop leaves the flag clear";
    EXPECT_TRUE(thread.Terminated());
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_TRUE(thread.Finished());
}

TEST(BaseThread, StopOfASuspendedThreadRunsItToItsEnd)
{
    class Body : public TJobThread {
    public:
        std::atomic<bool> ran {false};

    protected:
        void Execute() override { ran = true; }
    } thread;
    thread.Stop();
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_TRUE(thread.ran);
}

} // namespace
