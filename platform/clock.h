// The time of day and the date, from the system or from a clock the tests set.
#pragma once

namespace lume {

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct CalendarDate {
    int month = 1, day = 1, year = 1980;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimeOfDay time() const = 0;
    virtual CalendarDate date() const = 0;
};

class SystemClock : public Clock {
public:
    TimeOfDay time() const override;
    CalendarDate date() const override;
};

class FixedClock : public Clock {
public:
    TimeOfDay now;
    CalendarDate today;
    TimeOfDay time() const override { return now; }
    CalendarDate date() const override { return today; }
};

}  // namespace lume
