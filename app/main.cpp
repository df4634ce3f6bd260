// The production entry point: the production environment record, then the
// program's start.
#include <cstdio>
#include <exception>

#include "app/core/env.h"
#include "app/program/program.h"

int main(int argc, char** argv) {
    try {
        return qrd::runProgram(argc, argv, []() -> const qrd::EnvValues& { return qrd::Env::useProd(); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
