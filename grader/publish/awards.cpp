/*
 * Reads the organiser's --awards text into a list of levels, best award first, and words each
 * level's rule for the sheets. parse_awards splits the text at commas, parse_level reads each item
 * as a share or as points, and in_order then judges the list as a whole. The first problem ends
 * the parsing with its reason in why.
 */
#include "grader/publish/awards.h"

#include <cmath>
#include <cstdlib>

namespace {

// Goes through the same parser as typed text, so it must keep its rules. The shares are
// cumulative: silver's 1/4 includes gold's 1/12.
const char* const medals = "gold=1/12,silver=1/4,bronze=1/2";

// A share, "1/12" or "8.5%", into (0, 1]; false when it is none.
bool share_of(const std::string& v, double& share)
{
    char* end = nullptr;
    std::size_t slash = v.find('/');
    if (slash != std::string::npos) {
        // The number must end exactly at the slash, so "1x/12" fails. For "/12" nothing is read
        // and end already equals the slash, hence the separate test for slash == 0.
        long a = std::strtol(v.c_str(), &end, 10);
        if (end != v.c_str() + slash || slash == 0)
            return false;
        const char* b_text = v.c_str() + slash + 1;
        long b = std::strtol(b_text, &end, 10);
        if (end == b_text || *end != 0 || a <= 0 || b <= 0)
            return false;
        share = static_cast<double>(a) / static_cast<double>(b);
    } else if (!v.empty() && v.back() == '%') {
        // "8.5%" gives 0.085, with the parse ending just before the sign. A lone "%" would pass
        // that test too, so an empty number is refused separately.
        share = std::strtod(v.c_str(), &end) / 100;
        if (end != v.c_str() + v.size() - 1 || end == v.c_str() || !(share > 0))
            return false;
    } else {
        // A bare number is not a share: "300" is left to points_of, and "0.5" is refused by both.
        return false;
    }
    return share > 0 && share <= 1;
}

// Accepts 1 to 999999 without a sign. On overflow strtol returns its limit, which the upper bound
// refuses, so errno need not be looked at.
bool points_of(const std::string& v, double& points)
{
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    points = static_cast<double>(n);
    return !v.empty() && end == v.c_str() + v.size() && v[0] != '-' && v[0] != '+' && n > 0 && n < 1000000;
}

// The level as the organiser wrote it, NAME=VALUE.
bool parse_level(const std::string& item, award_level& l, std::string& why)
{
    // Splits at the last equals sign, so a name may contain one but a value may not.
    std::size_t eq = item.rfind('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) {
        why = "--awards takes NAME=SHARE (1/12, 8%) or NAME=POINTS, separated by commas, not " + item;
        return false;
    }
    l.name = item.substr(0, eq);
    l.given = item.substr(eq + 1);
    if (share_of(l.given, l.value)) {
        l.rule = award_rule::share;
    } else if (points_of(l.given, l.value)) {
        l.rule = award_rule::points;
    } else {
        why = "--awards: " + l.given + " is neither a share (1/12, 8%, at most all) nor a positive whole number of points";
        return false;
    }
    return true;
}

// Whether every level is of one rule, each later one reaching further than the one before.
bool in_order(const std::vector<award_level>& levels, std::string& why)
{
    for (std::size_t i = 1; i < levels.size(); ++i) {
        const award_level& a = levels[i - 1];
        const award_level& b = levels[i];
        // Must come before the values are compared, as a share and a number of points have no
        // common scale. Comparing neighbours is enough to cover the whole list.
        if (a.rule != b.rule) {
            why = "--awards: give every award by shares or every award by points, not both";
            return false;
        }
        // Strict in both directions: shares must grow (1/12, 1/4, 1/2) and points must fall (300,
        // 200), so equal neighbours are refused.
        bool further = a.rule == award_rule::share ? b.value > a.value : b.value < a.value;
        if (!further) {
            why = a.rule == award_rule::share
                      ? "--awards: the shares are cumulative, best award first: each larger than the one before (" +
                            b.name + "=" + b.given + " after " + a.name + "=" + a.given + ")"
                      : "--awards: best award first, each for fewer points than the one before (" + b.name + "=" +
                            b.given + " after " + a.name + "=" + a.given + ")";
            return false;
        }
        for (std::size_t j = 0; j < i; ++j)
            if (levels[j].name == b.name) {
                why = "--awards: " + b.name + " is named twice";
                return false;
            }
    }
    return true;
}

} // namespace

// levels is emptied first, and after a false return may hold the items read so far; use it only on
// true.
bool parse_awards(const std::string& text, std::vector<award_level>& levels, std::string& why)
{
    std::string list = text == "medals" ? medals : text;
    levels.clear();
    // The <= lets the empty item after a trailing comma through to parse_level, which refuses it:
    // for "gold=1/4," at becomes 9, the size of the text. An empty text is refused in the same
    // way.
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t comma = list.find(',', at);
        std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        award_level l;
        if (!parse_level(item, l, why))
            return false;
        levels.push_back(std::move(l));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return in_order(levels, why);
}

// Quotes level.given, not the computed value, so 1/12 reads "at most 1/12 of the ranked" and not a
// rounded decimal.
std::string award_rule_text(const award_level& level, sheet_language lang)
{
    if (level.rule == award_rule::points)
        return lang == sheet_language::ro ? "cel puțin " + level.given + " puncte" : level.given + " points or more";
    return said({"at most ", "cel mult "}, lang) + level.given +
           said({" of the ranked, this award or a better one", " din cei clasați, acest premiu sau unul mai bun"}, lang);
}
