// Reads doubles (native binary) from standard input and writes round2 of each, in the
// same form, to standard output, for comparison with the interpreter's round(x, 2).
#include <cstdio>
#include <vector>

#include "engine/round2.hpp"

int main() {
    std::vector<double> values(1 << 16);
    for (;;) {
        const std::size_t count = std::fread(values.data(), sizeof(double), values.size(), stdin);
        for (std::size_t i = 0; i < count; ++i) values[i] = varnel::engine::round2(values[i]);
        if (std::fwrite(values.data(), sizeof(double), count, stdout) != count) return 1;
        if (count < values.size()) break;
    }
    return std::ferror(stdin) ? 1 : 0;
}
