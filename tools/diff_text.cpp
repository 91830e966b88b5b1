#include "tools/diff_text.h"

std::string DiffName(const prx::Record& record) {
    return prx::PrintableTypeText(record.type) + " " + prx::ListedIDText(record.id);
}

ToldDifference TellDifference(const prx::ArchiveComparison& comparison, const prx::Difference& difference) {
    const prx::Record* before = difference.before > 0 ? &comparison.a[static_cast<size_t>(difference.before - 1)] : nullptr;
    const prx::Record* after = difference.after > 0 ? &comparison.b[static_cast<size_t>(difference.after - 1)] : nullptr;
    if (difference.change == "removed" || difference.change == "added") {
        const prx::Record& record = before != nullptr ? *before : *after;
        return {&record, "index " + std::to_string(record.index) + ", " + std::to_string(record.length) + " bytes",
                {{"index", record.index}, {"bytes", record.length}}};
    }
    if (difference.change == "moved") {
        return {before, "index " + std::to_string(before->index) + " -> " + std::to_string(after->index),
                {{"from", before->index}, {"to", after->index}}};
    }
    if (difference.what == "data") {
        return {before, "data (" + std::to_string(before->length) + " bytes -> " + std::to_string(after->length) + " bytes)",
                {{"from", before->length}, {"to", after->length}}};
    }
    if (difference.what == "flags") {
        return {before,
                "flags (" + std::to_string(prx::ListedFlags(*before)) + " -> " + std::to_string(prx::ListedFlags(*after)) +
                    ")",
                {{"from", prx::ListedFlags(*before)}, {"to", prx::ListedFlags(*after)}}};
    }
    if (difference.what == "reserved") {
        return {before, "reserved bytes", Json::object()};
    }
    return {nullptr, "layout (bytes outside the resources)", Json::object()};
}
