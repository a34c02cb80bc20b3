#pragma once

// TMySNTP, the SNTP client of the time-adjustment window: one request to Host on Port. The request
// runs on a worker thread while a nested event loop keeps every window painting and responding,
// as the message-pumping component did. Main thread.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ferlio {

class ESNTPError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMySNTP {
public:
    std::string Host;
    uint16_t Port = 123;
    int ReceiveTimeout = 5000; // ms

    // Asks the server: its time in seconds since 1970-01-01 UTC, or 0 when it answered without a
    // time. Throws ESNTPError when no usable answer came (unknown host, no answer, a refusal or a
    // bad reply).
    double GetDateTime();
    // Our clock when the last answer arrived (seconds since 1970-01-01 UTC).
    double LocalDateTime() const { return local_; }
    // Sets the computer's clock to the server's time of the last answer, moved on by the time
    // passed since it arrived. False when the clock could not be set, with a log line.
    bool SyncTime();

private:
    double server_ = 0;
    double local_ = 0;
    double arrivedMonotonic_ = 0;
};

} // namespace ferlio
