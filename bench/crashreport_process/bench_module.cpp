// One small library, loaded under 100 names by the processing benchmark.
extern "C" int crashreport_bench_module_value(int x)
{
    return x * 3 + 1;
}
