// Work the program does itself, timed with and without the crash reporter installed: 100 000
// exceptions thrown and caught, 10 000 threads created and joined.

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <stdexcept>

namespace {

__attribute__((noinline)) void thrower(int i)
{
    throw std::runtime_error("handled by the program");
    benchmark::DoNotOptimize(i);
}

void ThrownAndCaught(benchmark::State &state)
{
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i) {
            try {
                thrower(i);
            } catch (const std::exception &error) {
                benchmark::DoNotOptimize(error.what());
            }
        }
}
BENCHMARK(ThrownAndCaught)->Unit(benchmark::kMillisecond)->Iterations(5);

void *nothing(void *argument)
{
    return argument;
}

void ThreadsCreated(benchmark::State &state)
{
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            pthread_t thread;
            pthread_create(&thread, nullptr, nothing, nullptr);
            pthread_join(thread, nullptr);
        }
}
BENCHMARK(ThreadsCreated)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
