/*
 * Turns instants into local date text while asking the platform for an offset only a few times per
 * span. SpanOf first tries the kept spans (Find). Failing that, it converts the instant once and
 * probes outward to the span's two edges (Learn, Edge), then keeps the span in a vector sorted by
 * its first second. The span's offset is added to the instant, days and time of day come from
 * division rounded down, and the civil-date arithmetic gives the year, month and day.
 */
#include "CLocalCalendar.h"

#include <algorithm>
#include <cstring>

namespace {

const int64_t kDay = 86400;
// Offsets are probed a week apart, then the change is found by halving.
const int64_t kProbeStep = 7 * kDay;
// How far one span reaches at most from the instant that made it.
const int64_t kReach = 400 * kDay;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so a leap day falls last in its year: January and February
    // belong to the year before.
    y -= m <= 2;
    // Rounds toward minus infinity into 400-year eras of 146097 days: y = -1 gives era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year counted from March 1: March gives 0, January gives (153*10+2)/5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Removes the leap days at the ends of 4-, 100- and 400-year cycles before dividing by 365.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// The platform's offset from UTC at an instant; false when it cannot convert the instant.
bool OffsetAt(int64_t seconds, int64_t& offset) {
    CTime::LocalTime t;
    if (!CTime(seconds).ToLocal(t))
        return false;
    // The local fields, read back as if they were UTC, minus the instant give the offset: local
    // 10:00 for 08:00 UTC gives 7200.
    int64_t local =
        DaysFromCivil(t.year, t.month, t.day) * kDay + t.hour * 3600 + t.minute * 60 + t.second;
    offset = local - seconds;
    return true;
}

bool SameOffset(int64_t seconds, int64_t offset) {
    int64_t other;
    return OffsetAt(seconds, other) && other == offset;
}

char* PutDigits(char* out, int64_t value, int count) {
    // Fills count digits from the right, zero-padded, dropping higher ones: 7 with count 2 gives
    // "07".
    for (int i = count; i-- > 0; value /= 10) out[i] = static_cast<char>('0' + value % 10);
    return out + count;
}

}  // namespace

const CLocalCalendar::Span* CLocalCalendar::SpanOf(int64_t seconds) {
    const Span* span = Find(seconds);
    return span ? span : Learn(seconds);
}

size_t CLocalCalendar::FormatDate(CTime time, char* out) {
    const int64_t seconds = time.GetTime();
    const Span* span = SpanOf(seconds);
    if (!span)
        return 0;
    int64_t local = seconds + span->offset;
    // Rounds down for instants before 1970: local -1 is day -1, not 0.
    int64_t days = local / kDay - (local % kDay < 0);
    // Instants on the same local day reuse the 8 characters written last.
    if (days != m_lastDay) {
        int64_t year;
        int month, day;
        CivilFromDays(days, year, month, day);
        CTime::FormatCalendarDate(year, month, day, m_lastText);
        m_lastDay = days;
    }
    std::memcpy(out, m_lastText, sizeof m_lastText);
    return sizeof m_lastText;
}

size_t CLocalCalendar::FormatTimestamp(CTime time, char* out) {
    const int64_t seconds = time.GetTime();
    const Span* span = SpanOf(seconds);
    if (!span)
        return 0;
    // An offset not a whole number of minutes becomes 0: the time is then written in UTC and ends
    // in 'Z'.
    const int64_t offset = span->offset % 60 == 0 ? span->offset : 0;
    const int64_t local = seconds + offset;
    const int64_t days = local / kDay - (local % kDay < 0);
    const int64_t timeOfDay = local - days * kDay;
    int64_t year;
    int month, day;
    CivilFromDays(days, year, month, day);
    if (year < 0 || year > 9999)
        return 0;
    char* p = PutDigits(out, year, 4);
    *p++ = '-';
    p = PutDigits(p, month, 2);
    *p++ = '-';
    p = PutDigits(p, day, 2);
    *p++ = 'T';
    p = PutDigits(p, timeOfDay / 3600, 2);
    *p++ = ':';
    p = PutDigits(p, timeOfDay / 60 % 60, 2);
    *p++ = ':';
    p = PutDigits(p, timeOfDay % 60, 2);
    if (offset != span->offset) {
        *p++ = 'Z';
        return p - out;
    }
    // An offset of -19800 gives 330 minutes, written "-05:30".
    const int64_t minutes = (offset < 0 ? -offset : offset) / 60;
    *p++ = offset < 0 ? '-' : '+';
    p = PutDigits(p, minutes / 60, 2);
    *p++ = ':';
    p = PutDigits(p, minutes % 60, 2);
    return p - out;
}

const CLocalCalendar::Span* CLocalCalendar::Find(int64_t seconds) const {
    // The span used last is tried first, then a binary search finds the last span starting at or
    // before seconds.
    if (m_recent < m_spans.size() && m_spans[m_recent].first <= seconds &&
        seconds <= m_spans[m_recent].last)
        return &m_spans[m_recent];
    auto after = std::upper_bound(m_spans.begin(), m_spans.end(), seconds,
                                  [](int64_t s, const Span& span) { return s < span.first; });
    if (after == m_spans.begin() || (after - 1)->last < seconds)
        return nullptr;
    const_cast<CLocalCalendar*>(this)->m_recent = static_cast<size_t>(after - 1 - m_spans.begin());
    return &*(after - 1);
}

// Finds the stretch of time around an instant that has the instant's offset, and keeps it.
const CLocalCalendar::Span* CLocalCalendar::Learn(int64_t seconds) {
    int64_t offset;
    if (!OffsetAt(seconds, offset))
        return nullptr;
    Span span{Edge(seconds, offset, -1), Edge(seconds, offset, +1), offset};
    auto at = std::upper_bound(m_spans.begin(), m_spans.end(), span.first,
                               [](int64_t s, const Span& other) { return s < other.first; });
    // Insertion keeps m_spans sorted by first, which Find's binary search needs.
    auto inserted = m_spans.insert(at, span);
    m_recent = static_cast<size_t>(inserted - m_spans.begin());
    return &*inserted;
}

// The farthest instant in a direction, within reach, up to which the offset stays the same.
int64_t CLocalCalendar::Edge(int64_t from, int64_t offset, int64_t direction) const {
    int64_t good = from, bad = from;
    bool changed = false;
    // Probes a week at a time up to kReach; without a change the edge is the last probe, about 400
    // days away.
    for (int64_t travelled = kProbeStep; travelled <= kReach; travelled += kProbeStep) {
        int64_t probe = from + direction * travelled;
        if (!SameOffset(probe, offset)) {
            bad = probe;
            changed = true;
            break;
        }
        good = probe;
    }
    if (!changed)
        return good;
    // Halves between the last instant with the offset and the first without, down to one second;
    // an instant the platform cannot convert also ends the span.
    while ((bad - good) * direction > 1) {
        int64_t middle = good + (bad - good) / 2;
        if (SameOffset(middle, offset))
            good = middle;
        else
            bad = middle;
    }
    return good;
}
