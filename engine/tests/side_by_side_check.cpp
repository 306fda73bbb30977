// Runs the worker pool through cases named on the command line and writes, for each, a
// line of figures for the tests to hold against what the pool promises:
//   every:    pieces run, pieces run more than once, threads started
//   capacity: the largest load of the pieces at once, the capacity
//   order:    1 where the pieces started in the order given
//   stop:     pieces started, pieces that saw the stop, threads
//   failure:  the failures kept, by the index of the piece that threw them
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/side_by_side.hpp"

namespace {

using varnel::engine::SideBySide;
using varnel::engine::Stopped;

std::vector<std::size_t> in_order(std::size_t count) {
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

void every() {
    constexpr std::size_t pieces = 200;
    std::vector<std::atomic<int>> ran(pieces);
    std::size_t threads = 0;
    {
        SideBySide work(in_order(pieces), std::vector<double>(pieces, 1.0), 1e9,
                        [&](std::size_t i, const std::atomic<bool>&) { ++ran[i]; });
        threads = work.threads();
        for (std::size_t i = 0; i < pieces; ++i)
            while (!work.wait_for(i, std::chrono::microseconds(500))) {
            }
    }
    int once = 0, more = 0;
    for (const auto& count : ran) {
        once += count >= 1;
        more += count > 1;
    }
    std::printf("%d %d %zu\n", once, more, threads);
}

void capacity() {
    constexpr std::size_t pieces = 64;
    std::vector<double> weight(pieces);
    for (std::size_t i = 0; i < pieces; ++i) weight[i] = 1.0 + static_cast<double>(i % 3);
    std::mutex mutex;
    double load = 0.0, largest = 0.0;
    {
        SideBySide work(in_order(pieces), weight, 4.0, [&](std::size_t i, const std::atomic<bool>&) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                load += weight[i];
                largest = std::max(largest, load);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const std::lock_guard<std::mutex> lock(mutex);
            load -= weight[i];
        });
        for (std::size_t i = 0; i < pieces; ++i)
            while (!work.wait_for(i, std::chrono::microseconds(500))) {
            }
    }
    std::printf("%g %g\n", largest, 4.0);
}

void order() {
    // One piece at a time (each of weight 1, the capacity 1), so that the pieces start,
    // and are noted, exactly in the order the pool takes them.
    constexpr std::size_t pieces = 100;
    std::vector<std::size_t> order = in_order(pieces);
    std::reverse(order.begin(), order.end());
    std::mutex mutex;
    std::vector<std::size_t> started;
    {
        SideBySide work(order, std::vector<double>(pieces, 1.0), 1.0,
                        [&](std::size_t i, const std::atomic<bool>&) {
                            const std::lock_guard<std::mutex> lock(mutex);
                            started.push_back(i);
                        });
        for (std::size_t i = 0; i < pieces; ++i)
            while (!work.wait_for(i, std::chrono::microseconds(500))) {
            }
    }
    std::printf("%d\n", started == order ? 1 : 0);
}

void stop() {
    constexpr std::size_t pieces = 1000;
    std::atomic<int> started{0}, saw_stop{0};
    std::size_t threads = 0;
    {
        SideBySide work(in_order(pieces), std::vector<double>(pieces, 1.0), 1e9,
                        [&](std::size_t, const std::atomic<bool>& stop) {
                            ++started;
                            while (!stop) std::this_thread::sleep_for(std::chrono::microseconds(50));
                            ++saw_stop;
                            throw Stopped{};
                        });
        threads = work.threads();
        while (started < 1) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    std::printf("%d %d %zu\n", started.load(), saw_stop.load(), threads);
}

void failure() {
    constexpr std::size_t pieces = 10;
    SideBySide work(in_order(pieces), std::vector<double>(pieces, 1.0), 1e9,
                    [](std::size_t i, const std::atomic<bool>&) {
                        if (i % 3 == 0) throw std::runtime_error(std::to_string(i));
                    });
    for (std::size_t i = 0; i < pieces; ++i) {
        while (!work.wait_for(i, std::chrono::microseconds(500))) {
        }
        if (const std::exception_ptr failed = work.failure(i)) {
            try {
                std::rethrow_exception(failed);
            } catch (const std::runtime_error& error) {
                std::printf("%zu:%s ", i, error.what());
            }
        }
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "every")) every();
        else if (!std::strcmp(argv[a], "capacity")) capacity();
        else if (!std::strcmp(argv[a], "order")) order();
        else if (!std::strcmp(argv[a], "stop")) stop();
        else if (!std::strcmp(argv[a], "failure")) failure();
        else return 2;
    }
    return 0;
}
