#include "crashreport/capture/thread_block.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace crashtrap {

namespace {
thread_local TThreadBlock block __attribute__((tls_model("initial-exec")));
}

TThreadBlock &ThreadBlock()
{
    return block;
}

std::uint32_t CurrentTid()
{
    if (block.ThreadId == 0)
        block.ThreadId = static_cast<std::uint32_t>(syscall(SYS_gettid));
    return block.ThreadId;
}

std::uint64_t KnownStackTop()
{
    if (block.StackTop != 0)
        return block.StackTop;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0)
            block.StackTop = reinterpret_cast<std::uint64_t>(low) + size;
        pthread_attr_destroy(&attr);
    }
    return block.StackTop;
}

int FrameChain(std::uint64_t frame, std::uint64_t low, std::uint64_t top, std::uint64_t *out, int max)
{
    int count = 0;
    while (count < max && frame >= low && frame % 8 == 0 && top >= 16 && frame <= top - 16) {
        const auto *slot = reinterpret_cast<const std::uint64_t *>(frame);
        const std::uint64_t next = slot[0];
        const std::uint64_t ret = slot[1];
        if (ret < 0x1000)
            break;
        out[count++] = ret;
        if (next <= frame)
            break;
        frame = next;
    }
    return count;
}

} // namespace crashtrap
