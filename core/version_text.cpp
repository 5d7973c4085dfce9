/*
 * Parses, checks, ranks and formats the launcher's version texts, which are three numbers joined
 * by "_". ParseVersionTriple reads the numbers leniently and reorders them so that tuple
 * comparison gives the ranking CompareVersions relies on. IsVersionText and IsAcceptedMapVersion
 * check the strict form. ToDisplayVersion splits the first number into dotted groups for showing
 * to the player.
 */
#include "core/version_text.h"

#include <climits>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "util/strings.h"

namespace {

// Leading white space and a sign, then decimal digits up to the first other character; the rest is ignored.
bool ParseLeadingInt(const std::string& text, int& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t magnitude = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Stopping once the magnitude exceeds INT_MAX + 1 keeps the int64 from overflowing and
        // still lets "-2147483648" through; the range check below then rejects "+2147483648".
        if (magnitude > int64_t{INT_MAX} + 1) return false;
    }
    if (digits == 0) return false;
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX || signedValue < INT_MIN) return false;
    value = static_cast<int>(signedValue);
    return true;
}

// Three numbers joined by separator, each of 1 to 10 digits and at most INT_MAX; nothing else.
bool IsNumberTriple(const std::string& text, char separator) {
    size_t begin = 0;
    for (int part = 0; part < 3; ++part) {
        size_t end = part < 2 ? text.find(separator, begin) : text.size();
        // Ten digits stay below 10^10, so value cannot overflow its int64. The last part runs to
        // the end of the text, so "1_2_3_4" fails on the '_' in "3_4".
        if (end == std::string::npos || end == begin || end - begin > 10) return false;
        int64_t value = 0;
        for (size_t i = begin; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        if (value > INT_MAX) return false;
        begin = end + 1;
    }
    return true;
}

using Triple = std::tuple<int, int, int>;

bool ParseTriple(const std::string& text, Triple& triple) {
    int first = 0;
    int second = 0;
    int third = 0;
    bool ok = ParseVersionTriple(text, first, second, third);
    triple = {first, second, third};
    return ok;
}

}  // namespace

bool ParseVersionTriple(const std::string& text, int& first, int& second, int& third) {
    first = 0;
    second = 0;
    third = 0;
    std::vector<std::string> parts;
    if (SplitString(text, "_", parts) != 3) return false;
    int a = 0;
    int b = 0;
    int c = 0;
    // Unlike IsVersionText, each part only needs leading digits: "1x_2_3" parses as 1, 2, 3.
    if (!ParseLeadingInt(parts[0], a) || !ParseLeadingInt(parts[1], b) || !ParseLeadingInt(parts[2], c)) {
        return false;
    }
    first = a;
    // Storing c before b makes tuple order rank by a, then c, then b: "5_2_9" becomes (5, 9, 2).
    second = c;
    third = b;
    return true;
}

int CompareVersions(const std::string& candidate, const std::string& local, const std::string& remote) {
    if (candidate.empty()) return 0;
    if (local.empty()) return -1;
    Triple candidateVersion;
    Triple localVersion;
    Triple remoteVersion;
    if (!ParseTriple(candidate, candidateVersion)) return -2;
    if (!ParseTriple(local, localVersion)) return -3;
    if (!remote.empty()) {
        if (!ParseTriple(remote, remoteVersion)) return -4;
        // A remote equal to the local version adds nothing. Example: with local 1_0_1 and remote
        // 1_0_3, candidate 1_0_2 ranks (1, 2, 0) below (1, 3, 0) and gives -7. Candidate 1_0_3
        // equals the remote, passes on to the local check and gives 1.
        if (remoteVersion != localVersion) {
            if (candidateVersion < remoteVersion) return -7;
            if (candidateVersion > remoteVersion) return -5;
        }
    }
    if (candidateVersion <= localVersion) return -6;
    return 1;
}

void ToDisplayVersion(const std::string& text, std::string& out) {
    std::vector<std::string> parts;
    int n = 0;
    if (SplitString(text, "_", parts) != 3 || !ParseLeadingInt(parts[0], n)) {
        out = text;
        return;
    }
    std::string display;
    if (n > 1000000) {
        display += std::to_string(n / 1000000) + ".";
        n %= 1000000;
    }
    if (n <= 10000) {
        display += "0.";
    } else {
        display += std::to_string(n / 10000) + ".";
        n %= 10000;
    }
    if (n <= 100) {
        display += "0.";
    } else {
        display += std::to_string(n / 100) + ".";
        n %= 100;
    }
    display += std::to_string(n);
    // The two later numbers are appended as their raw text, third before second: "50_1_2" gives
    // 0.0.50.2.1.
    display += "." + parts[2] + "." + parts[1];
    out = display;
}

bool IsVersionText(const std::string& text) { return IsNumberTriple(text, '_'); }

bool IsAcceptedMapVersion(const std::string& version, bool launcherMap) {
    return version.empty() || IsVersionText(version) || (launcherMap && IsNumberTriple(version, '.'));
}
