/*
 * Turns the archives of a catalog into the JSON and byte answers that the pages ask for: lists,
 * tables, single resources, comparisons, searches and downloads. A request names an archive; the
 * name is looked up in the catalog, the archive is opened and walked or taken from the kept walks,
 * and the result is cut to a page. Two things are shared between requests, the catalog and the map
 * of finished walks, each under its own lock, and no archive is opened while either is held. An
 * unknown name or folder gives an empty optional, while a failure in reading is told inside the
 * answer.
 */
#include "tools/browse/views.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "prx/game_folders.h"
#include "prx/search.h"
#include "tools/diff_text.h"
#include "tools/command_line.h"

namespace {

// A page of rows and a page of bytes are kept small, so that a request is answered at once
// whatever the archive's size.
constexpr int64_t kMostRows = 1000;
// 65536 bytes. A request for more is cut to this, not refused, so the caller has to go by the
// length it gets back.
constexpr int64_t kMostBytes = 64 * 1024;
// The start of an XPK resource's palette: 16-bit big-endian 5-5-5 values from data byte 16.
constexpr int64_t kPaletteStart = 16;
// At two bytes a colour, a full palette takes 512 bytes, which is what Views::Resource tries to
// read.
constexpr int64_t kPaletteColours = 256;
// The changes a folder comparison tells of each pair; the pair's own diff page has them all.
constexpr size_t kChangesShownPerPair = 10;

// A file's length and time of change: when either moves, what was walked is walked again.
struct Stamp {
    // Both members take part in the comparison: a rewrite of the same length shows in the time,
    // and a change of length shows even where the time was kept.
    std::uintmax_t length = 0;
    std::filesystem::file_time_type changed{};
    bool operator==(const Stamp& other) const { return length == other.length && changed == other.changed; }
};

// Uses the overloads that fill an error code, so a file that has gone missing does not throw here;
// the open that follows in Views::Walk is where the failure gets its words. The path is read as
// UTF-8 whatever the platform's own narrow encoding.
Stamp StampOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::u8path(path);
    Stamp stamp;
    stamp.length = std::filesystem::file_size(file, error);
    stamp.changed = std::filesystem::last_write_time(file, error);
    return stamp;
}

// Gives one "error" member, ready to be merged into a larger object with update(). Where only the
// text is wanted under another name, callers take ["error"] out of it. The plain sentence comes
// first when the error has one.
Json ErrorMembers(const prx::Error& error) {
    return {{"error", error.sentence.empty() ? error.Text() : error.sentence + " " + error.Text()}};
}

Json Texts(const std::vector<prx::Finding>& findings) {
    Json texts = Json::array();
    for (const prx::Finding& finding : findings) {
        texts.push_back(finding.text);
    }
    return texts;
}

// The members shared by table rows, the resource page and search hits, so that the pages can read
// all three alike. They come from the entry alone, without reading the record, which is why flags
// and agreement are added by the callers. The ID is given both as a number and in its listed form.
Json EntryMembers(const prx::Entry& entry) {
    Json row = {{"index", entry.index}};
    row.update(TypeMembers(entry.type));
    row["shown_type"] = prx::PrintableTypeText(entry.type);
    row["id"] = entry.id;
    row["id_hex"] = prx::ListedIDText(entry.id);
    row["length"] = entry.length;
    row["offset"] = entry.offset;
    row["file_name"] = prx::ExtractedFileName(entry);
    return row;
}

// Two lower-case digits a byte, high half first: 0x3f gives "3f". No bytes give an empty text.
std::string Hex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Splits as a shell splits words: spaces between them, quotes around a word that holds spaces.
bool Words(const std::string& typed, std::vector<std::string>& words, std::string& why) {
    // inWord is kept apart from the word's text so that an empty pair of quotes still counts as a
    // word: '' yields one empty word, while a run of spaces yields none.
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : typed) {
        // Inside quotes everything but the same quote is taken as it stands, spaces and the other
        // kind of quote included. A closing quote does not end the word, so a"b c"d is the single
        // word ab cd. A backslash has no special meaning, inside quotes or out.
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != 0) {
        why = std::string("a quote (") + quote + ") is not closed";
        return false;
    }
    // The last word has no space after it to push it, so it is added here.
    if (inWord) {
        words.push_back(word);
    }
    return true;
}

}  // namespace

// Reads a selection typed in the page by the same reader that takes a list of words, after
// splitting it as a shell would. `chosen` is set only when both steps succeed; on false it is
// untouched and `why` holds the reason.
bool ReadTypedSelection(const std::string& typed, prx::Selection& chosen, std::string& why) {
    std::vector<std::string> words;
    if (!Words(typed, words, why)) {
        return false;
    }
    Selection selection;
    if (!ReadSelectionWords(words, selection, why)) {
        return false;
    }
    chosen = selection;
    return true;
}

// One finished walk of an archive. It is filled in by Views::Walk before it is put in the map and
// handed out only as const, so several requests can read the same one without a lock.
struct Views::Walked {
    prx::Archive archive;
    // Resources count from 1 and this vector from 0, so resource n is at n - 1. It may be shorter
    // than the archive's table; check the size before indexing.
    std::vector<prx::Record> records;  // as far as the walk came
    std::optional<prx::Error> stopped;  // why it came no further, if it did not reach the end
    Stamp stamp;
};

Views::Views(Catalog catalog) : catalog_(std::move(catalog)) {}

// Returns a copy, not the catalog's own pointer: once the lock is released another request may
// refresh the catalog and leave such a pointer dangling. For the same reason the name is looked up
// anew after the refresh. The folders are read again only when the first lookup fails, so a known
// name costs no refresh.
std::optional<BrowsedArchive> Views::Find(const std::string& name) const {
    std::lock_guard<std::mutex> held(catalogLock_);
    const BrowsedArchive* found = catalog_.Find(name);
    if (found == nullptr) {
        catalog_.Refresh();  // one added since the folder was last shown
        found = catalog_.Find(name);
    }
    return found != nullptr ? std::optional<BrowsedArchive>(*found) : std::nullopt;
}

// Gives the kept walk of an archive while its file's stamp is unchanged, else opens and walks it
// again. The result shares ownership, so a request that is still reading an old walk keeps it
// alive after a newer one has taken its place in the map. A failed open is not kept and is tried
// again on the next request.
prx::Result<std::shared_ptr<const Views::Walked>> Views::Walk(const BrowsedArchive& named) const {
    // Taken before the file is opened. If the file changes during the walk, the walk is kept under
    // the older stamp, the next request sees a different one and walks again; a stamp taken
    // afterwards would pass the old contents off as current.
    const Stamp stamp = StampOf(named.path);
    {
        // Held for the lookup only. Walking without the lock lets requests for other archives go
        // on meanwhile; the price is that two requests for the same changed file may both walk it,
        // and the later one to finish is kept.
        std::lock_guard<std::mutex> held(lock_);
        const auto kept = walked_.find(named.path);
        if (kept != walked_.end() && kept->second->stamp == stamp) {
            return kept->second;
        }
    }
    prx::Result<prx::Archive> opened = prx::Archive::Open(named.path);
    if (!opened) {
        return opened.error();
    }
    auto walked = std::make_shared<Walked>(Walked{*opened, {}, std::nullopt, stamp});
    walked->records.reserve(static_cast<size_t>(opened->size()));
    prx::RecordWalk walk = opened->Walk();
    for (prx::Record record; walk.Next(record);) {
        walked->records.push_back(record);
    }
    // A walk that stops early is still a result: the records read so far are kept along with the
    // reason, and callers show both.
    walked->stopped = walk.error();
    std::lock_guard<std::mutex> held(lock_);
    walked_[named.path] = walked;
    return std::shared_ptr<const Walked>(walked);
}

// The group is counted from 0 in the catalog and from 1 in the pages, so group 0 is shown as 1.
// Views::Folder and Views::CompareFolders take the number in the pages' form and subtract 1 again.
Json Views::ArchiveMembers(const BrowsedArchive& archive) {
    return {{"name", archive.name}, {"group", archive.group + 1}};
}

// Lists names only and opens no archive, so a damaged one is listed like the others. The catalog
// is refreshed on each call, and the lock is held throughout because the groups are read in place
// rather than copied.
Json Views::Overview() const {
    std::lock_guard<std::mutex> held(catalogLock_);
    catalog_.Refresh();
    Json groups = Json::array();
    size_t count = 0;
    for (size_t g = 0; g < catalog_.groups.size(); ++g) {
        const BrowsedGroup& group = catalog_.groups[g];
        Json archives = Json::array();
        for (const BrowsedArchive& archive : group.archives) {
            archives.push_back(ArchiveMembers(archive));
        }
        count += group.archives.size();
        groups.push_back({{"number", g + 1}, {"name", group.name}, {"archives", archives}, {"error", group.error}});
    }
    return {{"groups", groups}, {"archives", count}};
}

// Sums up every archive of one folder, numbered from 1, and verifies each. A number outside the
// catalog gives an empty optional; an archive that cannot be opened still gets its item, with the
// error and a verdict.
std::optional<Json> Views::Folder(int groupNumber) const {
    BrowsedGroup group;
    {
        std::lock_guard<std::mutex> held(catalogLock_);
        if (groupNumber < 1 || static_cast<size_t>(groupNumber) > catalog_.groups.size()) {
            return std::nullopt;
        }
        catalog_.Refresh();
        // Copied so that the opening and verifying below, which can take long, run without the
        // catalog's lock.
        group = catalog_.groups[static_cast<size_t>(groupNumber - 1)];
    }
    Json archives = Json::array();
    for (const BrowsedArchive& named : group.archives) {
        const std::string& path = named.path;
        Json item = ArchiveMembers(named);
        const prx::Result<prx::Archive> opened = prx::Archive::Open(path);
        if (opened) {
            std::map<std::string, std::pair<int64_t, int64_t>> byType;  // resources and bytes
            int64_t bytes = 0;
            // The totals come from the table's entries; the records themselves are not read for
            // them. For lengths 10 and 30 of one type and 5 of another, byType holds {2, 40} and
            // {1, 5}, and bytes is 45.
            for (int32_t index = 1; index <= opened->size(); ++index) {
                const prx::Entry entry = opened->EntryAt(index).value();  // within the table
                auto& totals = byType[prx::PrintableTypeText(entry.type)];
                ++totals.first;
                totals.second += entry.length;
                bytes += entry.length;
            }
            Json types = Json::array();
            for (const auto& [type, totals] : byType) {
                types.push_back({{"type", type}, {"resources", totals.first}, {"bytes", totals.second}});
            }
            // The map gave the types in order of their text; the page gets them by bytes, largest
            // first. Types with equal bytes come in no fixed order, since std::sort is not stable.
            std::sort(types.begin(), types.end(),
                      [](const Json& x, const Json& y) { return x["bytes"].get<int64_t>() > y["bytes"].get<int64_t>(); });
            item["resources"] = opened->size();
            item["bytes"] = bytes;
            item["types"] = types;
        } else {
            item.update(ErrorMembers(opened.error()));
        }
        // verify tells what is wrong with a damaged archive, one that cannot be opened included.
        const prx::Result<prx::Verification> verified = prx::Verify(path);
        if (verified) {
            // Problems outweigh notes: an archive with both is "not consistent", and "ok" needs
            // both lists to be empty.
            item["verdict"] = !verified->problems.empty() ? "not consistent" : !verified->notes.empty() ? "notes" : "ok";
            item["problems"] = Texts(verified->problems);
            item["notes"] = Texts(verified->notes);
        } else {
            item["verdict"] = "cannot verify";
            // The reason goes in as the only problem, so the page finds the same three members
            // whether or not the archive could be verified.
            item["problems"] = Json::array({ErrorMembers(verified.error())["error"]});
            item["notes"] = Json::array();
        }
        archives.push_back(item);
    }
    return Json{{"number", groupNumber}, {"name", group.name}, {"error", group.error}, {"archives", archives}};
}

// Builds one page of an archive's table in a fixed order: select, sort, reverse, then cut. Since
// the cut comes last, "matched" counts the whole selection and the page is a window on the sorted
// whole. A selection that cannot be read gives an empty table with its reason, not a failure.
std::optional<Json> Views::Table(const std::string& name, const TableQuery& query) const {
    const std::optional<BrowsedArchive> named = Find(name);
    if (!named) {
        return std::nullopt;
    }
    Json document = {{"archive", ArchiveMembers(*named)}};
    const prx::Result<std::shared_ptr<const Walked>> walked = Walk(*named);
    if (!walked) {
        document.update(ErrorMembers(walked.error()));
        return document;
    }
    // Refers into the walk that `walked` shares ownership of, so it holds for the rest of the
    // method even if another request replaces the kept walk.
    const Walked& seen = **walked;
    document["resources"] = seen.archive.size();
    if (seen.stopped) {
        document["walk_error"] = ErrorMembers(*seen.stopped)["error"];
    }
    prx::Selection selection;
    std::string why;
    if (!ReadTypedSelection(query.selection, selection, why)) {
        document["selection_error"] = why;
        document["matched"] = 0;
        document["rows"] = Json::array();
        return document;
    }
    std::vector<int32_t> chosen = seen.archive.Select(selection);
    // Null means the walk did not come as far as this resource: with 7 records walked, index 7
    // gives the last of them and index 8 gives null.
    const auto record = [&](int32_t index) -> const prx::Record* {
        return static_cast<size_t>(index) <= seen.records.size() ? &seen.records[static_cast<size_t>(index - 1)] : nullptr;
    };
    // Every key is a pair of text and number so that one comparison serves all columns: a sort by
    // type fills only the text, the others only the number. A column name not known here leaves
    // the value at the index, which sorts by index.
    const auto key = [&](int32_t index) {
        const prx::Entry entry = seen.archive.EntryAt(index).value();
        const prx::Record* found = record(index);
        int64_t value = index;
        if (query.sortBy == "type") return std::make_tuple(prx::TypeText(entry.type), int64_t{0});
        // Compared as unsigned, so ID -1 counts as 4294967295 and comes after every positive ID,
        // in step with its hexadecimal form.
        if (query.sortBy == "id") value = static_cast<uint32_t>(entry.id);  // as the hexadecimal reads
        if (query.sortBy == "length") value = entry.length;
        if (query.sortBy == "offset") value = entry.offset;
        // Resources past the end of the walk have no flags at hand and sort below any real value.
        // The next line does the same for agreement: -1 for not walked, 0 for disagreeing, 1 for
        // agreeing.
        if (query.sortBy == "flags") value = found != nullptr ? found->flags : INT64_MIN;
        if (query.sortBy == "agrees") value = found == nullptr ? -1 : found->agrees ? 1 : 0;
        return std::make_tuple(std::string(), value);
    };
    if (query.sortBy != "index") {
        // Each key is worked out once and carried with its index, rather than again in every
        // comparison of the sort.
        std::vector<std::pair<std::tuple<std::string, int64_t>, int32_t>> keyed;
        keyed.reserve(chosen.size());
        for (const int32_t index : chosen) {
            keyed.push_back({key(index), index});
        }
        // Stable, so rows with equal keys keep the order in which Select gave them. The reversal
        // below turns the whole list round, equal rows included.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (size_t i = 0; i < keyed.size(); ++i) {
            chosen[i] = keyed[i].second;
        }
    }
    if (query.descending) {
        std::reverse(chosen.begin(), chosen.end());
    }
    const int64_t total = static_cast<int64_t>(chosen.size());
    // Both numbers come from the request and are clamped before they are added, so the sum in the
    // loop cannot overflow. With 1200 matches, first 1100 and count 5000, count becomes 1000 and
    // rows 1100 to 1199 are given; a first beyond the end gives no rows.
    const int64_t first = std::clamp<int64_t>(query.first, 0, total);
    const int64_t count = std::clamp<int64_t>(query.count, 0, kMostRows);
    Json rows = Json::array();
    for (int64_t i = first; i < total && i < first + count; ++i) {
        const int32_t index = chosen[static_cast<size_t>(i)];
        Json row = EntryMembers(seen.archive.EntryAt(index).value());
        // Past where the walk stopped, each record is read on its own: its row tells its own
        // state, never the reason of the one that stopped the walk.
        std::optional<prx::Record> alone;
        // `found` points either into the walk or at `alone`, which is declared outside the branch
        // so that it outlives it. Only rows of this page are read singly, at most kMostRows of
        // them.
        const prx::Record* found = record(index);
        if (found == nullptr) {
            prx::Result<prx::Record> read = seen.archive.At(index);
            if (read) {
                alone = std::move(*read);
                found = &*alone;
            } else {
                // Null rather than a missing member or false: the record could not be read, which
                // is not the same as one that was read and disagrees.
                row["flags"] = nullptr;
                row["agrees"] = nullptr;
                row["disagreements"] = Json::array({ErrorMembers(read.error())["error"]});
            }
        }
        if (found != nullptr) {
            row["flags"] = found->flags;
            row["agrees"] = found->agrees;
            row["disagreements"] = Texts(found->disagreements);
        }
        rows.push_back(row);
    }
    document["selection"] = prx::Describe(selection);
    document["matched"] = total;
    document["first"] = first;
    document["rows"] = rows;
    return document;
}

// Tells what is known of one resource, adding to the document step by step. A failure ends it
// there and leaves what was already found, so a record that cannot be read still shows its entry
// from the table.
std::optional<Json> Views::Resource(const std::string& name, int32_t index) const {
    const std::optional<BrowsedArchive> named = Find(name);
    if (!named) {
        return std::nullopt;
    }
    Json document = {{"archive", ArchiveMembers(*named)}, {"index", index}};
    const prx::Result<std::shared_ptr<const Walked>> walked = Walk(*named);
    if (!walked) {
        document.update(ErrorMembers(walked.error()));
        return document;
    }
    const prx::Archive& archive = (*walked)->archive;
    document["resources"] = archive.size();
    const prx::Result<prx::Entry> entry = archive.EntryAt(index);
    if (!entry) {
        document.update(ErrorMembers(entry.error()));
        return document;
    }
    document.update(EntryMembers(*entry));
    // Read on its own and not taken from the walk's records, so a resource past the point where
    // the walk stopped can still be shown.
    const prx::Result<prx::Record> record = archive.At(index);
    if (!record) {
        document.update(ErrorMembers(record.error()));
        return document;
    }
    std::array<char, 4> headerType = record->recordType;
    // What the record itself holds, set beside the entry's values added above, so that the page
    // can show both where they differ.
    document["header"] = {{"type", prx::PrintableTypeText(headerType)},
                          {"id_hex", prx::ListedIDText(record->recordID)},
                          {"flags", record->flags},
                          {"reserved", Hex(record->reserved.data(), record->reserved.size())}};
    document["agrees"] = record->agrees;
    document["disagreements"] = Texts(record->disagreements);
    if (prx::TypeText(entry->type) == "XPK") {
        // A palette that cannot be read gives only its own error; the rest of the page stands.
        std::vector<uint8_t> bytes(static_cast<size_t>(kPaletteColours * 2));
        const prx::Result<int64_t> read =
            archive.ReadPart(index, kPaletteStart, bytes.data(), static_cast<int64_t>(bytes.size()));
        if (!read) {
            document["palette_error"] = ErrorMembers(read.error())["error"];
        } else {
            Json colours = Json::array();
            // Goes by the bytes really read, which may be fewer than asked for, and drops an odd
            // one at the end: 7 bytes give 3 colours. Each colour is its three 5-bit parts, from 0
            // to 31, followed by the whole value: bytes 7c 00 give 31, 0, 0 and 31744.
            for (int64_t i = 0; i + 1 < *read; i += 2) {
                const unsigned value = static_cast<unsigned>(bytes[static_cast<size_t>(i)]) << 8 | bytes[static_cast<size_t>(i) + 1];
                colours.push_back({(value >> 10) & 31, (value >> 5) & 31, value & 31, value});
            }
            document["palette"] = colours;
        }
    }
    return document;
}

// Compares two archives by their catalog names. The comparison is worked out in full on each
// request, and only the telling of the differences is paged; the two walks behind it are kept
// between requests.
std::optional<Json> Views::Diff(const std::string& nameA, const std::string& nameB, int64_t first, int64_t count) const {
    const std::optional<BrowsedArchive> namedA = Find(nameA);
    const std::optional<BrowsedArchive> namedB = Find(nameB);
    if (!namedA || !namedB) {
        return std::nullopt;
    }
    Json document = {{"a", ArchiveMembers(*namedA)}, {"b", ArchiveMembers(*namedB)}};
    const prx::Result<std::shared_ptr<const Walked>> walkedA = Walk(*namedA);
    // When the first walk failed the second is not tried and takes on the same error, so the loop
    // below reports the first archive's failure.
    const prx::Result<std::shared_ptr<const Walked>> walkedB = walkedA ? Walk(*namedB) : walkedA;
    for (const auto* walked : {&walkedA, &walkedB}) {
        if (!*walked) {
            document.update(ErrorMembers(walked->error()));
            return document;
        }
    }
    const prx::Result<prx::ArchiveComparison> compared = prx::Compare((*walkedA)->archive, (*walkedB)->archive);
    if (!compared) {
        document.update(ErrorMembers(compared.error()));
        return document;
    }
    // A page of the changes, with how many there are of each kind: a diff of any length is
    // told at once.
    const int64_t total = static_cast<int64_t>(compared->differences.size());
    const int64_t from = std::clamp<int64_t>(first, 0, total);
    const int64_t to = std::min(total, from + std::clamp<int64_t>(count, 0, kMostRows));
    Json counts = Json::object();
    // Counts over all the differences, not only those of the page, so the counts add up to "total"
    // whichever page is asked for.
    for (const prx::Difference& difference : compared->differences) {
        counts[difference.change] = counts.value(difference.change, 0) + 1;
    }
    Json differences = Json::array();
    for (int64_t k = from; k < to; ++k) {
        const prx::Difference& difference = compared->differences[static_cast<size_t>(k)];
        const ToldDifference told = TellDifference(*compared, difference);
        // The number is the difference's place in the whole list, counted from 0, and so stays the
        // same whatever the size of the page.
        Json item = {{"number", k}, {"change", difference.change}, {"what", difference.what}, {"text", told.text},
                     {"before", difference.before}, {"after", difference.after}};
        // Some differences belong to no single record; those items go without a name, type and ID.
        if (told.record != nullptr) {
            item["name"] = DiffName(*told.record);
            item.update(TypeMembers(told.record->type));
            item["id"] = told.record->id;
        }
        differences.push_back(item);
    }
    document["same"] = compared->differences.empty();
    document["total"] = total;
    document["first"] = from;
    document["counts"] = counts;
    document["differences"] = differences;
    return document;
}

// Two layers of failure: an empty optional means the catalog has no such archive, an error inside
// means that it could not be opened or read. A negative position is read as 0, and a length
// outside 0 to kMostBytes is brought within it.
std::optional<prx::Result<std::string>> Views::Bytes(const std::string& name, int32_t index, int64_t position,
                                                     int64_t length) const {
    const std::optional<BrowsedArchive> named = Find(name);
    if (!named) {
        return std::nullopt;
    }
    const prx::Result<std::shared_ptr<const Walked>> walked = Walk(*named);
    if (!walked) {
        return prx::Result<std::string>(walked.error());
    }
    std::string bytes(static_cast<size_t>(std::clamp<int64_t>(length, 0, kMostBytes)), '\0');
    const prx::Result<int64_t> read =
        (*walked)->archive.ReadPart(index, std::max<int64_t>(position, 0), bytes.data(), static_cast<int64_t>(bytes.size()));
    if (!read) {
        return prx::Result<std::string>(read.error());
    }
    // The buffer was made for the length asked for; near the resource's end fewer bytes may come,
    // and without this cut the rest would be passed on as zeros.
    bytes.resize(static_cast<size_t>(*read));
    return prx::Result<std::string>(bytes);
}

// Checks the record and describes the download without reading its bytes into the answer: the
// Download carries the archive, index, length and file name needed to give them. The two layers of
// failure are those of Views::Bytes.
std::optional<prx::Result<Download>> Views::Downloading(const std::string& name, int32_t index) const {
    const std::optional<BrowsedArchive> named = Find(name);
    if (!named) {
        return std::nullopt;
    }
    const prx::Result<std::shared_ptr<const Walked>> walked = Walk(*named);
    if (!walked) {
        return prx::Result<Download>(walked.error());
    }
    const prx::Archive& archive = (*walked)->archive;
    const prx::Result<prx::Record> record = archive.At(index);
    if (!record) {
        return prx::Result<Download>(record.error());
    }
    // extract writes such a record's file and then fails; a download cannot take back what it
    // began to give, so it gives the reason instead.
    if (!record->agrees) {
        std::string reason;
        for (const prx::Finding& disagreement : record->disagreements) {
            // All the findings go into one reason, with a space between them and none before the
            // first.
            reason += (reason.empty() ? "" : " ") + disagreement.text;
        }
        return prx::Result<Download>(prx::Error(archive.path(), "cannot read resource " + std::to_string(index), reason));
    }
    return prx::Result<Download>(Download{archive, index, record->length, prx::ExtractedFileName(*record)});
}

// Searches the archives of all groups in catalog order and gives one page of hits. There is no
// total, only "more", because the search ends as soon as it knows that another hit exists. An
// archive that fails is listed under "troubles" and the others are still searched.
Json Views::Search(const std::string& typed, const std::string& data, int64_t first, int64_t count) const {
    Json document = {{"hits", Json::array()}, {"troubles", Json::array()}, {"more", false}};
    prx::FindRequest request;
    std::string why;
    if (!ReadTypedSelection(typed, request.selection, why)) {
        document["selection_error"] = why;
        document["first"] = 0;
        return document;
    }
    // Left unset when nothing was typed, so that the search goes by the selection alone.
    if (!data.empty()) {
        request.data = data;
    }
    std::vector<BrowsedArchive> archives;
    {
        std::lock_guard<std::mutex> held(catalogLock_);
        catalog_.Refresh();
        for (const BrowsedGroup& group : catalog_.groups) {
            archives.insert(archives.end(), group.archives.begin(), group.archives.end());
        }
    }
    const int64_t from = std::max<int64_t>(first, 0);
    // At least 1, unlike the other pages, where a count of 0 is let through.
    const size_t most = static_cast<size_t>(std::clamp<int64_t>(count, 1, kMostRows));
    // Counted across archives, so it has to stay outside the loop: a page may begin in the middle
    // of one archive and end in another.
    int64_t passed = 0;  // hits before the page
    bool more = false;
    Json& hits = document["hits"];
    for (const BrowsedArchive& named : archives) {
        if (more) {
            break;
        }
        const prx::Result<prx::Archive> opened = prx::Archive::Open(named.path);
        const prx::Status searched =
            !opened ? prx::Status(opened.error())
                    : prx::FindInArchive(*opened, request, [&](const prx::Hit& hit) {
                          // For first 2 and count 3, hits one and two are passed over, three to
                          // five are kept, and the sixth only sets `more`, which also keeps the
                          // loop from opening further archives. When there are just five hits,
                          // `more` stays false.
                          if (passed < from) {
                              ++passed;
                              return true;
                          }
                          if (hits.size() == most) {
                              more = true;
                              return false;
                          }
                          Json item = EntryMembers(hit.entry);
                          item["archive"] = named.name;
                          // Replaces the name that EntryMembers gave with the one the search
                          // reports for this hit.
                          item["file_name"] = hit.fileName;
                          if (hit.offset) {
                              item["offset_found"] = *hit.offset;
                          }
                          hits.push_back(item);
                          return true;
                      });
        if (!searched) {
            Json trouble = ErrorMembers(searched.error());
            trouble["archive"] = named.name;
            document["troubles"].push_back(trouble);
        }
    }
    document["selection"] = prx::Describe(request.selection);
    document["first"] = from;
    document["more"] = more;
    return document;
}

// Pairs the archives of two folders and compares each pair. The answer is an empty optional when a
// number is out of range, when both are the same, or when a group has no folder path of its own.
std::optional<Json> Views::CompareFolders(int numberA, int numberB) const {
    BrowsedGroup groups[2];
    {
        std::lock_guard<std::mutex> held(catalogLock_);
        const auto folder = [&](int number) {
            return number >= 1 && static_cast<size_t>(number) <= catalog_.groups.size() &&
                   !catalog_.groups[static_cast<size_t>(number - 1)].path.empty();
        };
        if (!folder(numberA) || !folder(numberB) || numberA == numberB) {
            return std::nullopt;
        }
        catalog_.Refresh();
        groups[0] = catalog_.groups[static_cast<size_t>(numberA - 1)];
        groups[1] = catalog_.groups[static_cast<size_t>(numberB - 1)];
    }
    // Each side's archives by their names below the folder, as the library pairs them; the pages
    // name each by its catalog name, looked up by its path.
    std::vector<prx::FolderArchive> sides[2];
    // The way back from a paired archive to its catalog entry. Both sides are entered before the
    // pairing, so the at() calls below find each path that the pairing hands back; an archive left
    // out here would make them throw.
    std::map<std::string, BrowsedArchive> byPath;
    Json errors = Json::array();
    for (int side = 0; side < 2; ++side) {
        for (const BrowsedArchive& archive : groups[side].archives) {
            sides[side].push_back({archive.path, archive.inFolder});
            byPath[archive.path] = archive;
        }
        if (!groups[side].error.empty()) {
            errors.push_back(groups[side].error);
        }
    }
    const auto shownName = [&](const std::optional<prx::FolderArchive>& archive) {
        return archive ? Json(byPath.at(archive->path).name) : Json(nullptr);
    };
    const prx::FolderPairing pairing = prx::PairByGameName(sides[0], sides[1]);
    Json shared = Json::array();
    for (const std::vector<prx::FolderArchive>& names : pairing.sharedNames) {
        Json group = Json::array();
        for (const prx::FolderArchive& archive : names) {
            group.push_back(byPath.at(archive.path).name);
        }
        shared.push_back(group);
    }
    Json archives = Json::array();
    // Starts false when either folder could not be fully listed, since archives may then be absent
    // from the comparison. After that it can only turn false: through an archive without a
    // partner, a pair that cannot be compared, or any difference.
    bool same = errors.empty();
    for (const prx::PairedArchive& pair : pairing.archives) {
        Json item = {{"a", shownName(pair.a)}, {"b", shownName(pair.b)}};
        if (!pair.a || !pair.b) {
            same = false;
            archives.push_back(item);
            continue;
        }
        // Goes through the kept walks, so opening a pair's own diff page afterwards does not walk
        // the two files again unless they have changed.
        const prx::Result<std::shared_ptr<const Walked>> walkedA = Walk(byPath.at(pair.a->path));
        const prx::Result<std::shared_ptr<const Walked>> walkedB = walkedA ? Walk(byPath.at(pair.b->path)) : walkedA;
        const prx::Result<prx::ArchiveComparison> compared =
            !walkedA ? prx::Result<prx::ArchiveComparison>(walkedA.error())
            : !walkedB ? prx::Result<prx::ArchiveComparison>(walkedB.error())
                       : prx::Compare((*walkedA)->archive, (*walkedB)->archive);
        if (!compared) {
            same = false;
            item.update(ErrorMembers(compared.error()));
            archives.push_back(item);
            continue;
        }
        Json counts = Json::object();
        Json changes = Json::array();
        for (const prx::Difference& difference : compared->differences) {
            counts[difference.change] = counts.value(difference.change, 0) + 1;
            // Only the telling stops at the limit; the counting goes on. A pair with 25
            // differences gives a total of 25, counts that add up to 25, and 10 changes.
            if (changes.size() < kChangesShownPerPair) {
                const ToldDifference told = TellDifference(*compared, difference);
                changes.push_back({{"change", difference.change},
                                   {"name", told.record != nullptr ? DiffName(*told.record) : ""},
                                   {"text", told.text}});
            }
        }
        same = same && compared->differences.empty();
        item["same"] = compared->differences.empty();
        item["total"] = compared->differences.size();
        item["counts"] = counts;
        item["changes"] = changes;
        archives.push_back(item);
    }
    const auto members = [](int number, const BrowsedGroup& group) { return Json{{"number", number}, {"name", group.name}}; };
    return Json{{"a", members(numberA, groups[0])}, {"b", members(numberB, groups[1])}, {"same", same},
                {"errors", errors}, {"shared_names", shared}, {"archives", archives}};
}
