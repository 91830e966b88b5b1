// Wildcard matching, the white-space test and base names.
#include <vector>

#include "util/text.h"

bool AnyNonWhitespace(const std::string& text) {
    for (char c : text) {
        const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        if (!white) {
            return true;
        }
    }
    return false;
}

// The matcher's answers are those of a scan that, at a star, tries each later text position
// against the rest of the pattern and, when none fits, still accepts a text that ran out with a
// single star left. Its outcome from a text position i and pattern position j depends on (i, j)
// alone, so it is computed once per pair, from the ends backwards: O(n * m) time, O(m) memory.
//   f(i, j), i < n, j < m:  '?'   -> f(i+1, j+1)
//                           '*'   -> true when j is the last position, else any of f(k, j+1), k >= i
//                           other -> P[j] == T[i] && f(i+1, j+1)
//   f(n, j) = j == m || (j == m - 1 && P[j] == '*');  f(i, m) = false for i < n.
bool MatchWithWildcards(const std::string& text, const std::string& pattern) {
    const size_t n = text.size();
    const size_t m = pattern.size();
    if (n == 0 || m == 0) {
        return false;
    }
    // Row i + 1 of f and of its suffix "any k >= i + 1", then row i built from them.
    std::vector<char> nextF(m + 1), nextAny(m + 1), curF(m + 1), curAny(m + 1);
    for (size_t j = 0; j <= m; ++j) {
        nextF[j] = j == m || (j == m - 1 && pattern[j] == '*');
        nextAny[j] = nextF[j];
    }
    for (size_t i = n; i-- > 0;) {
        curF[m] = false;
        curAny[m] = nextAny[m];
        for (size_t j = m; j-- > 0;) {
            const char p = pattern[j];
            bool f;
            if (p == '?') {
                f = nextF[j + 1];
            } else if (p == '*') {
                f = j + 1 == m || curAny[j + 1];
            } else {
                f = p == text[i] && nextF[j + 1];
            }
            curF[j] = f;
            curAny[j] = f || nextAny[j];
        }
        nextF.swap(curF);
        nextAny.swap(curAny);
    }
    return nextF[0];
}

std::string GetFileBasename(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return name;
}
