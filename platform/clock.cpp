/*
 * Gives the host's local time and date, with microseconds cut down to hundredths: 987654 / 10000
 * is 98.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>

namespace lume {

TimeOfDay SystemClock::time() const {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    localtime_r(&tv.tv_sec, &tm);
    return {tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(tv.tv_usec / 10000)};
}

CalendarDate SystemClock::date() const {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts months from 0 and years from 1900.
    return {tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900};
}

}  // namespace lume
