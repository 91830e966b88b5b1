// Two ways to the same archive, compared: the streamed writer over the archive's records, and
// reading the whole list, editing it and writing it. Shared by the differential test and the
// fuzz target, so that every archive either finds is checked the same way.
#ifndef TESTS_EDIT_ORACLE_H
#define TESTS_EDIT_ORACLE_H

#include <cstdint>
#include <string>
#include <vector>

enum class OracleEdit { None, RemoveFirst, ReplaceFirst, Add };

// Empty when both ways agree on success, on the library's lines and on every byte written;
// otherwise what differs.
std::string CompareEditWays(const std::vector<uint8_t>& archive, OracleEdit edit);

// An archive that verify passes without a note comes back byte for byte when read and written
// again, and when its records are streamed as stored. Empty when it holds (or does not apply).
std::string CheckRebuildInvariant(const std::vector<uint8_t>& archive);

#endif
