#include "foundation/main_thread_mailbox.h"

#include <QMetaObject>

namespace ferlio {

MainThreadMailbox::MainThreadMailbox() : receiver_(std::make_unique<QObject>()) {}

MainThreadMailbox::~MainThreadMailbox()
{
    Close();
}

bool MainThreadMailbox::Post(std::function<void()> call)
{
    std::lock_guard lock(mutex_);
    if (!receiver_)
        return false;
    // Queued calls to one receiver run in posting order; deleting the receiver discards them.
    QMetaObject::invokeMethod(receiver_.get(), std::move(call), Qt::QueuedConnection);
    return true;
}

void MainThreadMailbox::Close()
{
    std::unique_ptr<QObject> receiver;
    {
        std::lock_guard lock(mutex_);
        receiver = std::move(receiver_);
    }
}

} // namespace ferlio
