// The unit linked before testee.cpp. Its last function is named like the first function of testee.cpp,
// so two units meet between functions of one name, as cold parts of functions often do.

namespace testee {
static long fibonacci(int n);
}

int secondUnit(int x)
{
    return static_cast<int>(testee::fibonacci(x)) + 1;
}

namespace testee {
static __attribute__((noinline)) long fibonacci(int n)
{
    return n * 5L - 2;
}
} // namespace testee
