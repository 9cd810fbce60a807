// The name order of one entry's listing of 100,000 names, added in a shuffled order as a
// directory gives them: to the first name and to the last, beside a sort of the same names
// with the order's comparison. Three shapes of names: numbered ones that share their start
// and end, photos with two runs of digits, and hexadecimal stamps (runs of digits and letters).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/search/search.h"

namespace {

constexpr int kNames = 100000;

std::vector<std::string> names_of_shape(int shape) {
    std::mt19937 random(7);
    std::vector<std::string> names;
    char name[64];
    for (int i = 1; i <= kNames; ++i) {
        if (shape == 0)
            std::snprintf(name, sizeof name, "f%06d.txt", i);
        else if (shape == 1)
            std::snprintf(name, sizeof name, "IMG_%04d_%03u.JPG", i % 10000,
                          static_cast<unsigned>(random() % 1000));
        else
            std::snprintf(name, sizeof name, "report-%08x.dat", static_cast<unsigned>(random()));
        names.push_back(name);
    }
    std::shuffle(names.begin(), names.end(), random);
    return names;
}

void fill(veda1::NameList& list, const std::vector<std::string>& names) {
    for (const std::string& name : names) list.add(name);
    list.start_name_order();
}

void BM_NameListFirstName(benchmark::State& state) {
    const std::vector<std::string> names = names_of_shape(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        veda1::NameList list;
        fill(list, names);
        benchmark::DoNotOptimize(list.take_next());
    }
}

void BM_NameListAllNames(benchmark::State& state) {
    const std::vector<std::string> names = names_of_shape(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        veda1::NameList list;
        fill(list, names);
        while (const char* name = list.take_next()) benchmark::DoNotOptimize(name);
    }
}

void BM_SortWithTheComparison(benchmark::State& state) {
    const std::vector<std::string> names = names_of_shape(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
            return veda1::name_order_less(a, b);
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}

BENCHMARK(BM_NameListFirstName)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameListAllNames)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortWithTheComparison)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
