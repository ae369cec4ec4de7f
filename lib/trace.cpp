/*
 * Writes trace values to the platform's console, which must be set up first. A number below zero
 * brings its own sign: 5 prints as " 5 ", -5 as "-5 ".
 */
#include "lib/trace.h"

#include "platform/console.h"
#include "platform/platform.h"

namespace lume {

void traceLine(std::initializer_list<TraceValue> values) {
    Console& con = *platform().console;
    for (const auto& v : values) {
        if (const Str* s = std::get_if<Str>(&v)) {
            con.traceWrite(*s);
        } else {
            long n = std::get<long>(v);
            con.traceWrite((n < 0 ? "" : " ") + std::to_string(n) + " ");
        }
    }
    con.traceNewLine();
}

void traceWait() { platform().console->traceReadLine(); }

}  // namespace lume
