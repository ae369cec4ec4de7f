/*
 * Formats a number by a PRINT USING style picture. It finds the one number field, reads its
 * options, rounds the value to the field's decimals, builds the digits with commas, dollar and
 * sign in that order, and fits the result to the field's width. Text around the field is kept.
 */
#include "lib/numtext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/files/numbers.h"

namespace lume {

namespace {

// "-" is left out because it belongs to the field only as the picture's last character.
bool isFieldChar(char c) { return c == '#' || c == '.' || c == ',' || c == '*' || c == '$' || c == '+'; }

}  // namespace

Str formatUsing(const Str& picture, Dbl value) {
    if (picture.empty()) {
        // No picture: the number as PRINT shows it, without the leading blank.
        char buf[64];
        // Whole numbers below 1e15 show all their digits; others get 7 significant ones, so
        // 3.14159265 becomes 3.141593.
        if (value == std::floor(value) && std::fabs(value) < 1e15)
            std::snprintf(buf, sizeof buf, "%.0f", value);
        else
            std::snprintf(buf, sizeof buf, "%.7g", value);
        return buf;
    }
    // Find the number field: the first run of picture characters holding a "#".
    std::size_t start = picture.find_first_of("#");
    if (start == Str::npos) return picture;
    while (start > 0 && isFieldChar(picture[start - 1])) --start;
    std::size_t end = start;
    while (end < picture.size() && (isFieldChar(picture[end]) || (picture[end] == '-' && end + 1 == picture.size())))
        ++end;
    Str field = picture.substr(start, end - start);

    bool leadPlus = !field.empty() && field[0] == '+';
    bool trailPlus = field.size() > 1 && field.back() == '+';
    bool trailMinus = !field.empty() && field.back() == '-';
    bool stars = field.find("**") != Str::npos;
    bool dollar = field.find("$$") != Str::npos;
    bool commas = field.find(',') != Str::npos;
    std::size_t point = field.find('.');
    int decimals = 0;
    if (point != Str::npos)
        for (std::size_t k = point + 1; k < field.size(); ++k)
            if (field[k] == '#') ++decimals;
    // Signs, commas and dollars in the picture count as places too.
    int width = static_cast<int>(field.size());

    // Halves go upward, as everywhere in the system.
    double scale = std::pow(10.0, decimals);
    double rounded = roundHalfUp(value * scale) / scale;
    // The sign is taken after rounding, so -0.001 in "##.##" shows as " 0.00" without a minus.
    bool negative = rounded < 0;
    double mag = std::fabs(rounded);
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, mag);
    Str body = digits;
    if (commas) {
        std::size_t dot = body.find('.');
        std::size_t intLen = dot == Str::npos ? body.size() : dot;
        Str grouped;
        for (std::size_t k = 0; k < intLen; ++k) {
            grouped += body[k];
            std::size_t left = intLen - k - 1;
            // A comma follows wherever a multiple of three digits remains: 1234567 becomes
            // 1,234,567.
            if (left > 0 && left % 3 == 0) grouped += ',';
        }
        body = grouped + body.substr(intLen);
    }
    if (decimals == 0 && point != Str::npos) body += '.';
    // A field that starts with its point has no place for the zero: ".##" shows 0.5 as ".50".
    if (body.rfind("0.", 0) == 0 && point != Str::npos && point == 0) body = body.substr(1);
    // The dollar goes on before a leading sign, giving "-$5".
    if (dollar) body = "$" + body;
    if (leadPlus) body = (negative ? "-" : "+") + body;
    else if (negative && !trailMinus && !trailPlus) body = "-" + body;
    if (trailPlus) body += negative ? "-" : "+";
    else if (trailMinus) body += negative ? "-" : " ";

    Str shown;
    if (static_cast<int>(body.size()) > width) {
        // A number too wide is shown whole behind a "%", never cut: 123 in "##" gives "%123" and
        // pushes the following text right.
        shown = "%" + body;
    } else {
        // Filling is on the left: 5 in "**##" gives "***5".
        shown = Str(static_cast<std::size_t>(width) - body.size(), stars ? '*' : ' ') + body;
    }
    return picture.substr(0, start) + shown + picture.substr(end);
}

}  // namespace lume
