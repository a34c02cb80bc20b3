#include "tests/support/private_sound_output.h"

#include <QProcess>
#include <unistd.h>

namespace ferlio::testing {
namespace {

// pactl's standard output, or nothing when it failed.
std::optional<QString> pactl(const QStringList &arguments)
{
    QProcess process;
    process.start("pactl", arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

PrivateSoundOutput::PrivateSoundOutput()
{
    static int count = 0;
    name_ = "ferlio_test_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
    const QString name = QString::fromStdString(name_);
    const auto module = pactl({"load-module", "module-null-sink", "rate=44100", "channels=2",
                               "sink_name=" + name, "sink_properties=device.description=" + name});
    bool number = false;
    const int index = module ? module->toInt(&number) : -1;
    if (number) {
        module_ = index;
        env_.emplace("PULSE_SINK", name_.c_str());
    }
}

PrivateSoundOutput::~PrivateSoundOutput()
{
    env_.reset();
    if (module_ >= 0)
        pactl({"unload-module", QString::number(module_)});
}

} // namespace ferlio::testing
