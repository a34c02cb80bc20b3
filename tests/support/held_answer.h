#pragma once

// A server's answer that waits until the test lets it go: a slow server without a clock. Its
// handler reports the request's arrival (on the connection's thread), then holds until release()
// or the destructor, and then answers with the given handler. Destroy it before its server.

#include "tests/support/http_test_server.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ferlio::test {

class HeldAnswer {
public:
    explicit HeldAnswer(HttpTestServer::Handler answer);
    ~HeldAnswer();
    HeldAnswer(const HeldAnswer &) = delete;
    HeldAnswer &operator=(const HeldAnswer &) = delete;

    // For HttpTestServer::on. arrived runs on the connection's thread when a request comes.
    HttpTestServer::Handler handler(std::function<void()> arrived);
    // Lets every held and later request be answered. Any thread.
    void release();

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    HttpTestServer::Handler answer_;
};

} // namespace ferlio::test
