/*
 * Turns one difference between two archives into the words and JSON numbers that tell it.
 * TellDifference looks up the records on both sides and picks the wording by kind, building text
 * and details from the same values so that the two agree. ChangedInPlace sorts the same kinds into
 * changes where a resource stands and the rest.
 */
#include "tools/diff_text.h"

std::string DiffName(const prx::Record& record) {
    return prx::PrintableTypeText(record.type) + " " + prx::ListedIDText(record.id);
}

bool ChangedInPlace(const prx::Difference& difference) {
    switch (difference.kind) {
        case prx::DifferenceKind::Removed:
        case prx::DifferenceKind::Added:
        case prx::DifferenceKind::Moved:
            return false;
        case prx::DifferenceKind::Data:
        case prx::DifferenceKind::Flags:
        case prx::DifferenceKind::Reserved:
        case prx::DifferenceKind::Layout:
            return true;
    }
    // Reached only by a value outside the enumerators; with no default above, a compiler can warn
    // when a kind is added.
    return false;
}

ToldDifference TellDifference(const prx::ArchiveComparison& comparison, const prx::Difference& difference) {
    // Positions count from 1, so 3 means a[2]; 0 means that side has no such record and leaves the
    // pointer null.
    const prx::Record* before = difference.before > 0 ? &comparison.a[static_cast<size_t>(difference.before - 1)] : nullptr;
    const prx::Record* after = difference.after > 0 ? &comparison.b[static_cast<size_t>(difference.after - 1)] : nullptr;
    switch (difference.kind) {
        case prx::DifferenceKind::Removed:
        case prx::DifferenceKind::Added: {
            const prx::Record& record = before != nullptr ? *before : *after;
            return {&record, "index " + std::to_string(record.index) + ", " + std::to_string(record.length) + " bytes",
                    {{"index", record.index}, {"bytes", record.length}}};
        }
        // Moved, Data and Flags read both records, so the comparison must give both positions for
        // them.
        case prx::DifferenceKind::Moved:
            return {before, "index " + std::to_string(before->index) + " -> " + std::to_string(after->index),
                    {{"from", before->index}, {"to", after->index}}};
        case prx::DifferenceKind::Data:
            return {before,
                    "data (" + std::to_string(before->length) + " bytes -> " + std::to_string(after->length) + " bytes)",
                    {{"from", before->length}, {"to", after->length}}};
        case prx::DifferenceKind::Flags:
            return {before,
                    "flags (" + std::to_string(prx::ListedFlags(*before)) + " -> " +
                        std::to_string(prx::ListedFlags(*after)) + ")",
                    {{"from", prx::ListedFlags(*before)}, {"to", prx::ListedFlags(*after)}}};
        case prx::DifferenceKind::Reserved:
            return {before, "reserved bytes", Json::object()};
        case prx::DifferenceKind::Layout:
            break;
    }
    return {nullptr, "layout (bytes outside the resources)", Json::object()};
}
