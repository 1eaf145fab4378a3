// etranbench: compiles "r = (b4 - b3) / (b4 + b3) * 100 + 0.5" once and
// runs it for N settings of b4 and b3 (b4 = 1 + i mod 251, b3 = 1 + i mod
// 241); prints the sum of r, which the Tcl loop of bench/etran.sh must
// match.
//   etranbench N
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "etran/engine.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s N\n", argv[0]);
        return 2;
    }
    const long long n = std::atoll(argv[1]);
    quib::console::setSink([](int, std::string_view) {});  // no echo of the quadruples
    quib::etran::Engine engine;
    const int r = engine.compile("r = (b4 - b3) / (b4 + b3) * 100 + 0.5");
    if (r < 0)
        return 1;
    double *b4 = nullptr, *b3 = nullptr;
    for (int i = 0; i < engine.variableCount(); i++) {
        if (engine.variableName(i) == "b4")
            b4 = engine.value(i);
        if (engine.variableName(i) == "b3")
            b3 = engine.value(i);
    }
    const double *result = engine.value(r);
    double sum = 0;
    for (long long i = 0; i < n; i++) {
        *b4 = 1.0 + double(i % 251);
        *b3 = 1.0 + double(i % 241);
        engine.run();
        sum += *result;
    }
    std::printf("%.6f\n", sum);
    return 0;
}
