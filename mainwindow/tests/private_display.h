#pragma once

// An X server of the test's own, 1280x800, on a display number it chooses itself. It keeps its root
// window's properties when its last client leaves, so what a test sets there stays.

#include <QProcess>
#include <QTest>
#include <string>

namespace ferlio::testing {

class PrivateDisplay {
public:
    PrivateDisplay()
    {
        server_.start("Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
        const bool started = QTest::qWaitFor(
            [this] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; }, 30000);
        const QByteArray line = started ? server_.readLine().trimmed() : QByteArray();
        if (!line.isEmpty())
            name_ = ":" + line.toStdString();
    }
    ~PrivateDisplay() { end(); }
    const std::string &name() const { return name_; }
    qint64 pid() const { return server_.processId(); }
    void end()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.kill();
        server_.waitForFinished(30000);
    }

private:
    QProcess server_;
    std::string name_;
};

} // namespace ferlio::testing
