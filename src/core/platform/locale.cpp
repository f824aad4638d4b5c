#include "core/platform/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <clocale>

#include "core/app_state.h"

namespace zv {

namespace {

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
std::size_t SequenceLength(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

// Expands the composite conversions that stand for whole formats.
std::string ExpandDate(const std::string& f) {
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size()) {
            std::size_t j = i + 1;
            while (j < f.size() && (f[j] == 'E' || f[j] == 'O' || f[j] == '-' || f[j] == '_' ||
                                    f[j] == '0' || f[j] == '^' || f[j] == '#'))
                ++j;
            if (j < f.size() && f[j] == 'D') {
                out += "%m/%d/%y";
                i = j;
                continue;
            }
            if (j < f.size() && f[j] == 'F') {
                out += "%Y-%m-%d";
                i = j;
                continue;
            }
        }
        out += f[i];
    }
    return out;
}

struct Conversion {
    char kind = 0;        // the conversion letter, flags and modifiers skipped
    std::size_t end = 0;  // index just after it
};

bool NextConversion(const std::string& f, std::size_t from, std::size_t& at, Conversion& c) {
    for (std::size_t i = from; i + 1 < f.size(); ++i) {
        if (f[i] != '%') continue;
        std::size_t j = i + 1;
        if (f[j] == '%') {
            i = j;
            continue;
        }
        while (j < f.size() && (f[j] == 'E' || f[j] == 'O' || f[j] == '-' || f[j] == '_' ||
                                f[j] == '0' || f[j] == '^' || f[j] == '#'))
            ++j;
        if (j >= f.size()) return false;
        at = i;
        c.kind = f[j];
        c.end = j + 1;
        return true;
    }
    return false;
}

// The first character of the literal text that follows a conversion, if any.
std::string SeparatorAfter(const std::string& f, std::size_t end) {
    if (end >= f.size() || f[end] == '%') return "";
    return FirstCharacters(f.substr(end), 1);
}

}  // namespace

std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n)
        i += SequenceLength(static_cast<unsigned char>(text[i]));
    return text.substr(0, std::min(i, text.size()));
}

DateFormatInfo ParseDateFormat(const std::string& dFmt) {
    DateFormatInfo info;
    std::string f = ExpandDate(dFmt);
    std::size_t at = 0, from = 0;
    Conversion c;
    while (NextConversion(f, from, at, c)) {
        from = c.end;
        char k = c.kind;
        int order = -1;
        if (k == 'm' || k == 'b' || k == 'B' || k == 'h') order = 0;
        if (k == 'd' || k == 'e') order = 1;
        if (k == 'y' || k == 'Y' || k == 'C' || k == 'G' || k == 'g') order = 2;
        if (order < 0) continue;  // a weekday or other decoration before the date proper
        info.order = order;
        std::string sep = SeparatorAfter(f, c.end);
        if (!sep.empty() && sep != " ") info.separator = sep;
        break;
    }
    return info;
}

TimeFormatInfo ParseTimeFormat(const std::string& tFmt, const std::string& tFmtAmPm) {
    TimeFormatInfo info;
    std::string f = tFmt;
    // Composite conversions: %r is the locale's 12-hour format, %T and %R are 24-hour.
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        if (f[i] != '%') continue;
        if (f[i + 1] == 'r') {
            f = f.substr(0, i) + (tFmtAmPm.empty() ? "%I:%M:%S %p" : tFmtAmPm) + f.substr(i + 2);
            break;
        }
        if (f[i + 1] == 'T' || f[i + 1] == 'R') {
            f = f.substr(0, i) + "%H:%M" + f.substr(i + 2);
            break;
        }
        if (f[i + 1] == '%') ++i;
    }
    std::size_t at = 0, from = 0;
    Conversion c;
    while (NextConversion(f, from, at, c)) {
        from = c.end;
        if (c.kind == 'I' || c.kind == 'l') {
            info.clock24 = 0;
        } else if (c.kind != 'H' && c.kind != 'k') {
            continue;
        }
        std::string sep = SeparatorAfter(f, c.end);
        if (!sep.empty() && sep != " ") info.separator = sep;
        break;
    }
    return info;
}

namespace {

// What the program uses where the locale says nothing.
void FillFallbacks(AppState& state) {
    state.DateOrder = 0;
    state.Clock24 = 1;
    state.AmText.clear();
    state.PmText.clear();
    state.ThousandsSep = ",";
    state.DateSep = "/";
    state.TimeSep = ":";
    state.LogoDisplayTime = kLogoDisplayMs;
}

void FillFrom(AppState& state, locale_t loc) {
    DateFormatInfo date = ParseDateFormat(::nl_langinfo_l(D_FMT, loc));
    state.DateOrder = date.order;
    state.DateSep = date.separator;
    TimeFormatInfo time =
        ParseTimeFormat(::nl_langinfo_l(T_FMT, loc), ::nl_langinfo_l(T_FMT_AMPM, loc));
    state.Clock24 = time.clock24;
    state.TimeSep = time.separator;
    state.AmText = FirstCharacters(::nl_langinfo_l(AM_STR, loc), 2);
    state.PmText = FirstCharacters(::nl_langinfo_l(PM_STR, loc), 2);
    // The value localeconv() gives as thousands_sep; an empty one (the C
    // locale) falls back to ",".
    std::string thousands = FirstCharacters(::nl_langinfo_l(THOUSEP, loc), 1);
    if (!thousands.empty()) state.ThousandsSep = thousands;
}

}  // namespace

bool ReadNationalSettings(AppState& state, const std::string& localeName) {
    FillFallbacks(state);
    locale_t loc = ::newlocale(LC_ALL_MASK, localeName.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    FillFrom(state, loc);
    ::freelocale(loc);
    return true;
}

void ReadNationalSettings(AppState& state) {
    FillFallbacks(state);
    std::setlocale(LC_ALL, "");
    // The process locale may be a composite (categories set differently),
    // which newlocale cannot take by name; a copy of it reads the same.
    locale_t loc = ::duplocale(LC_GLOBAL_LOCALE);
    if (loc == static_cast<locale_t>(0)) return;
    FillFrom(state, loc);
    ::freelocale(loc);
}

}  // namespace zv
