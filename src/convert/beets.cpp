// beets' library read through SQLite, never written: a running beets is
// not disturbed.
#include "convert/beets.h"

#include <chrono>
#include <memory>
#include <set>

#include <sqlite3.h>

namespace {

// How long a read waits for a beets that is writing its library.
constexpr std::chrono::milliseconds BUSY_PATIENCE{5000};

// Called by unique_ptr only for a non-null handle, so a Database or Statement that was never
// filled closes nothing.
struct CloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct EndStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, EndStatement>;

// A path as a file: URI, so that "?" and "#" in a name stay part of it.
std::string uri_of(const std::string& path)
{
    // Each byte outside the plain set becomes "%" and two hex digits: "?" is 0x3F, so 63 >> 4
    // gives 3, 63 & 15 gives 15, and "%3F" is written. "%" itself is escaped too, or SQLite would
    // decode a "%41" in a name to "A".
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char byte : path) {
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                     (byte >= '0' && byte <= '9') ||
                     std::string_view("/-._~").find(byte) != std::string_view::npos;
        if (plain) {
            uri += static_cast<char>(byte);
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 15];
        }
    }
    // Added after the escaping, so this is the one "?" SQLite sees as the start of the parameters.
    return uri + "?mode=ro";
}

std::string text_of(sqlite3_stmt* statement, int column)
{
    // Null for an SQL NULL, which becomes an empty string. The byte count is asked for after the
    // text, so that it measures the UTF-8 form just fetched.
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// A text without the blanks at its ends.
std::string trimmed_text(std::string text)
{
    std::size_t first = text.find_first_not_of(" \t\r\n");
    // A text of blanks alone must leave here: substr throws when it starts at npos.
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::uint16_t discs_of(sqlite3_int64 count)
{
    // Clamped before the cast, which would otherwise wrap: 65536 would turn into 0 and look like a
    // missing count.
    return static_cast<std::uint16_t>(count < 0 ? 0 : count > 65535 ? 65535 : count);
}

// The columns of a table, none for a table the file lacks.
std::set<std::string> columns_of(sqlite3* database, const char* table, std::string& fault)
{
    std::set<std::string> columns;
    sqlite3_stmt* raw = nullptr;
    // The name is pasted into the query unquoted, so callers pass fixed names only.
    std::string query = std::string("PRAGMA table_info(") + table + ")";
    if (sqlite3_prepare_v2(database, query.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        fault = sqlite3_errmsg(database);
        return columns;
    }
    Statement statement(raw);
    int step;
    // Column 1 of a table_info row is the column's name.
    while ((step = sqlite3_step(raw)) == SQLITE_ROW)
        columns.insert(text_of(raw, 1));
    if (step != SQLITE_DONE)
        fault = sqlite3_errmsg(database);
    return columns;
}

} // namespace

std::vector<Entry> entries_of_beets(const std::string& path, Report& report)
{
    sqlite3* raw = nullptr;
    int opened = sqlite3_open_v2(uri_of(path).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                 nullptr);
    // Owned before the result is checked, since SQLite usually hands back a handle even when
    // opening fails, and that one needs closing too.
    Database database(raw);
    if (opened != SQLITE_OK) {
        report.error(std::string("can't open it: ") +
                     (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));
        return {};
    }
    sqlite3_busy_timeout(raw, static_cast<int>(BUSY_PATIENCE.count()));

    std::string fault;
    std::set<std::string> albums = columns_of(raw, "albums", fault);
    // SQLite reads the file's header only when first queried, so a file of another kind opens
    // without complaint and is found out here.
    if (!fault.empty()) {
        report.error("is no SQLite database, so no beets library (" + fault + ")");
        return {};
    }
    if (albums.empty()) {
        report.error("has no albums table, so it is no beets library");
        return {};
    }
    for (const char* column : {"id", "album", "albumartist"})
        if (!albums.contains(column)) {
            report.error(std::string("its albums table has no ") + column +
                         " column, so it is no beets library");
            return {};
        }
    bool items = !columns_of(raw, "items", fault).empty();
    // A column or table the library lacks is replaced by a constant, so the result has six columns
    // in a fixed order and the indexes 0 to 5 below hold.
    std::string query =
        std::string("SELECT id, albumartist, album, ") +
        (albums.contains("label") ? "label" : "''") + ", " +
        (albums.contains("disctotal") ? "disctotal" : "0") + ", " +
        (items ? "(SELECT MAX(disc) FROM items WHERE items.album_id = albums.id)" : "0") +
        " FROM albums ORDER BY rowid";
    sqlite3_stmt* statement_raw = nullptr;
    if (sqlite3_prepare_v2(raw, query.c_str(), -1, &statement_raw, nullptr) != SQLITE_OK) {
        report.error(std::string("can't read its albums: ") + sqlite3_errmsg(raw));
        return {};
    }
    // Declared after the database and so finalized before it; sqlite3_close refuses a connection
    // that still has statements.
    Statement statement(statement_raw);
    std::vector<Entry> entries;
    std::size_t count = 0;
    int step;
    while ((step = sqlite3_step(statement_raw)) == SQLITE_ROW) {
        Entry entry;
        entry.line = static_cast<long>(sqlite3_column_int64(statement_raw, 0));
        entry.artist = trimmed_text(text_of(statement_raw, 1));
        entry.title = trimmed_text(text_of(statement_raw, 2));
        entry.label = trimmed_text(text_of(statement_raw, 3));
        entry.discs = discs_of(sqlite3_column_int64(statement_raw, 4));
        // A NULL reads as 0, as does MAX over no items. So disctotal 0 with a highest disc of 2
        // gives 2, and with no items gives 1.
        if (entry.discs == 0)
            entry.discs = discs_of(sqlite3_column_int64(statement_raw, 5));
        if (entry.discs == 0)
            entry.discs = 1;
        if (entry.title.empty()) {
            report.warning(entry.line, "an album without a title; left out");
            continue;
        }
        // Counting goes on past the limit without storing, so that the error below can tell the
        // full number of titled albums.
        if (++count > MAX_RECORDS)
            continue;
        entries.push_back(std::move(entry));
    }
    // The loop also ends on a failed step; the albums read so far are then dropped, while too many
    // albums still return the first MAX_RECORDS beside the error.
    if (step != SQLITE_DONE) {
        report.error(std::string("can't read its albums: ") + sqlite3_errmsg(raw));
        return {};
    }
    if (count > MAX_RECORDS)
        report.error(more_than_a_library_holds(counted(count, "album", "albums")));
    return entries;
}
