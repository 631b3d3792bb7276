/*
 * Writes instants as the classic locale's dates and times and converts Windows file ticks to
 * seconds. It also finds the instant of a local midnight from DaysFromCivil and ToLocal.
 */
#include "CTime.h"

namespace {

char* PutTwoDigits(char* out, int64_t value) {
    // Only the last two digits are written: 2024 gives "24".
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

const int64_t kFileTicksAt1970 = 116444736000000000LL;
const int64_t kFileTicksPerSecond = 10000000LL;

}  // namespace

size_t CTime::FormatCalendarDate(int64_t year, int month, int day, char* out) {
    char* p = PutTwoDigits(out, month);
    *p++ = '/';
    p = PutTwoDigits(p, day);
    *p++ = '/';
    int64_t yy = year % 100;
    // In C++ a negative year gives a negative remainder, so -1 gives -1, which becomes 99.
    PutTwoDigits(p, yy < 0 ? yy + 100 : yy);
    return 8;
}

CTime CTime::FromFileTicks(int64_t ticks) {
    int64_t delta = ticks - kFileTicksAt1970;
    int64_t seconds = delta / kFileTicksPerSecond;
    // Division truncates toward zero, so a negative remainder takes one second off: a delta of -1
    // tick gives -1, not 0.
    return CTime(seconds - (delta % kFileTicksPerSecond < 0));
}

size_t CTime::FormatDate(char* out) const {
    LocalTime local;
    if (!ToLocal(local))
        return 0;
    return FormatCalendarDate(local.year, local.month, local.day, out);
}

size_t CTime::FormatDateTime(char* out) const {
    LocalTime local;
    if (!ToLocal(local))
        return 0;
    // The date takes 8 characters, so the whole text is 17.
    char* p = out + FormatCalendarDate(local.year, local.month, local.day, out);
    *p++ = ' ';
    p = PutTwoDigits(p, local.hour);
    *p++ = ':';
    p = PutTwoDigits(p, local.minute);
    *p++ = ':';
    p = PutTwoDigits(p, local.second);
    return p - out;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (H. Hinnant's algorithm).
int64_t CTime::DaysFromCivil(int64_t year, int month, int day) {
    // January and February count as the end of the year before, so a leap day falls at the end of
    // a year.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01: for 1970-01-01, era 4 and
    // dayOfEra 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// The local midnight is found from the UTC one by the offset there, asked twice so that a change
// of offset between the two instants is followed.
bool CTime::FromLocalDate(int year, int month, int day, CTime& time) {
    const int64_t midnight = DaysFromCivil(year, month, day) * 86400;
    int64_t guess = midnight;
    for (int i = 0; i < 2; i++) {
        LocalTime local;
        if (!CTime(guess).ToLocal(local))
            return false;
        const int64_t shown = DaysFromCivil(local.year, local.month, local.day) * 86400 +
                              local.hour * 3600 + local.minute * 60 + local.second;
        // At UTC+2 the first guess shows 02:00, so the guess moves back two hours. The second pass
        // changes nothing unless the offset differs there.
        guess += midnight - shown;
    }
    time = CTime(guess);
    return true;
}
