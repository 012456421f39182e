// The in-process benchmarks' entry: the plug-in's progress lines go to
// /dev/null (still written and flushed line by line, as in the field), the
// benchmark's own table to the real standard output.
#include <fstream>
#include <iostream>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    std::ostream table(std::cout.rdbuf());
    std::ofstream discarded("/dev/null");
    std::cout.rdbuf(discarded.rdbuf());

    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&table);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::cout.rdbuf(table.rdbuf());
    return 0;
}
