/*
 * Wraps an answer handler so that requests wait at a shared gate until release() opens it for
 * good.
 */
#include "tests/support/held_answer.h"

namespace ferlio::test {

HeldAnswer::HeldAnswer(HttpTestServer::Handler answer) : answer_(std::move(answer)) {}

HeldAnswer::~HeldAnswer()
{
    release();
}

HttpTestServer::Handler HeldAnswer::handler(std::function<void()> arrived)
{
    // The handler shares the gate and copies the answer, so it stays usable after this object is
    // gone.
    return [gate = gate_, answer = answer_, arrived = std::move(arrived)](
               const HttpTestServer::Request &request, HttpTestServer::Connection &c) {
        if (arrived)
            arrived();
        {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
        }
        answer(request, c);
    };
}

void HeldAnswer::release()
{
    {
        std::lock_guard lock(gate_->mutex);
        gate_->open = true;
    }
    gate_->opened.notify_all();
}

} // namespace ferlio::test
