// Fuzz target of the expression engine: the bytes as statement text,
// through the tokenizer, the quadruples of `etran parser` and a compiled
// program that is run once.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "etran/engine.h"
#include "etran/quadruple.h"
#include "etran/token.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        quib::console::setSink([](int, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    quib::etran::Tokenizer tokens(text);
    quib::etran::Token t;
    while (tokens.next(t)) {
    }
    std::vector<quib::etran::Quadruple> quadruples;
    quib::etran::parseQuadruples(text, quadruples);
    quib::etran::Engine engine;
    if (engine.compile(text) >= 0)
        engine.run();
    return 0;
}
