// The wildcard procedure as first written down: recursive, copying the rests at every star. Its
// cost grows exponentially with the stars; the tests and the fuzzer hold the real matcher to it.
#ifndef TESTS_WILDCARD_ORACLE_H
#define TESTS_WILDCARD_ORACLE_H

#include <string>

inline bool OracleMatch(const std::string& t, const std::string& p) {
    const size_t n = t.size(), m = p.size();
    if (n == 0 || m == 0) {
        return false;
    }
    size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (p[j] == '?') {
            ++i;
            ++j;
        } else if (p[j] == '*') {
            ++j;
            if (j == m) {
                return true;
            }
            bool found = false;
            for (size_t k = i; k < n; ++k) {
                if (OracleMatch(t.substr(k), p.substr(j))) {
                    i = k;
                    found = true;
                    break;
                }
            }
            if (!found) {
                i = n;
            }
        } else {
            if (p[j] != t[i]) {
                return false;
            }
            ++i;
            ++j;
        }
    }
    return (i == n && j == m) || (i == n && j + 1 == m && p[j] == '*');
}

#endif
