// The printer's paper, learnt through libcups's destination API in a child
// process, so that a print server that is slow to answer holds nothing but
// that child. Only the child loads libcups: the program itself starts
// without it and the thirty libraries it brings.
#include "printer/paper.h"

#include "console/console.h"
#include "console/terminal.h"
#include "printer/spooler.h"
#include "text/case_fold.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double HUNDREDTHS_MM_PER_INCH = 2540;
constexpr double POINTS_PER_INCH = 72;
// CUPS gives a driver's margins, which are whole points, in hundredths of
// a millimetre, rounded; back in points they may lie up to half a
// hundredth of a millimetre above the whole point they were.
constexpr double ROUNDING_TO_HUNDREDTHS_MM = 0.5 * POINTS_PER_INCH / HUNDREDTHS_MM_PER_INCH;

// The IPP orientations (orientation-requested) other than upright.
constexpr int IPP_LANDSCAPE = 4;
constexpr int IPP_REVERSE_LANDSCAPE = 5;
constexpr int IPP_REVERSE_PORTRAIT = 6;

// The few calls of libcups the lookup makes, found once it is loaded.
struct Cups {
    decltype(&cupsGetNamedDest) get_named_dest;
    decltype(&cupsCopyDestInfo) copy_dest_info;
    decltype(&cupsFreeDestInfo) free_dest_info;
    decltype(&cupsFreeDests) free_dests;
    decltype(&cupsGetOption) get_option;
    decltype(&cupsFindDestDefault) find_dest_default;
    decltype(&cupsGetDestMediaBySize) get_dest_media_by_size;
    decltype(&ippGetCollection) get_collection;
    decltype(&ippFindAttribute) find_attribute;
    decltype(&ippGetInteger) get_integer;
    decltype(&ippGetCount) get_count;
    decltype(&ippGetString) get_string;
    decltype(&cupsFindDestSupported) find_dest_supported;
    decltype(&pwgMediaForPWG) media_for_pwg;
    decltype(&pwgMediaForPPD) media_for_ppd;
    decltype(&pwgMediaForLegacy) media_for_legacy;
    decltype(&httpConnect2) connect;
    decltype(&httpSetTimeout) set_timeout;
    decltype(&httpClose) close;
    decltype(&cupsServer) server;
    decltype(&ippPort) port;
    decltype(&cupsEncryption) encryption;
};
Cups cups;
// The child's own connection to the print server, for every request.
http_t* server = nullptr;

template <typename Function>
bool find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// False where libcups is not installed (printing then goes unpaged).
bool load_cups()
{
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr && find(library, "cupsGetNamedDest", cups.get_named_dest) &&
           find(library, "cupsCopyDestInfo", cups.copy_dest_info) &&
           find(library, "cupsFreeDestInfo", cups.free_dest_info) &&
           find(library, "cupsFreeDests", cups.free_dests) &&
           find(library, "cupsGetOption", cups.get_option) &&
           find(library, "cupsFindDestDefault", cups.find_dest_default) &&
           find(library, "cupsGetDestMediaBySize", cups.get_dest_media_by_size) &&
           find(library, "ippGetCollection", cups.get_collection) &&
           find(library, "ippFindAttribute", cups.find_attribute) &&
           find(library, "ippGetInteger", cups.get_integer) &&
           find(library, "ippGetCount", cups.get_count) &&
           find(library, "ippGetString", cups.get_string) &&
           find(library, "cupsFindDestSupported", cups.find_dest_supported) &&
           find(library, "pwgMediaForPWG", cups.media_for_pwg) &&
           find(library, "pwgMediaForPPD", cups.media_for_ppd) &&
           find(library, "pwgMediaForLegacy", cups.media_for_legacy) &&
           find(library, "httpConnect2", cups.connect) &&
           find(library, "httpSetTimeout", cups.set_timeout) &&
           find(library, "httpClose", cups.close) && find(library, "cupsServer", cups.server) &&
           find(library, "ippPort", cups.port) && find(library, "cupsEncryption", cups.encryption);
}

// One whole number of a collection, as CUPS gives media-col's.
bool member(ipp_t* collection, const char* name, int& value)
{
    ipp_attribute_t* found = cups.find_attribute(collection, name, IPP_TAG_INTEGER);
    if (found != nullptr)
        value = cups.get_integer(found, 0);
    return found != nullptr;
}

ipp_t* default_media(cups_dest_t* dest, cups_dinfo_t* info)
{
    return cups.get_collection(cups.find_dest_default(server, dest, info, "media-col"), 0);
}

bool margins_of(ipp_t* media, Sheet& sheet)
{
    return member(media, "media-top-margin", sheet.top_margin) &&
           member(media, "media-bottom-margin", sheet.bottom_margin) &&
           member(media, "media-left-margin", sheet.left_margin) &&
           member(media, "media-right-margin", sheet.right_margin);
}

// The printer's own default paper, which CUPS gives right for a printer
// with a PPD and for an IPP printer alike, custom sizes included. A raw
// queue has none.
bool default_sheet(cups_dest_t* dest, cups_dinfo_t* info, Sheet& sheet)
{
    ipp_t* media = default_media(dest, info);
    ipp_t* size =
        cups.get_collection(cups.find_attribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION), 0);
    return member(size, "x-dimension", sheet.width) && member(size, "y-dimension", sheet.length) &&
           margins_of(media, sheet);
}

// A paper's size by any name CUPS knows it by: its own ("iso_a4_210x297mm",
// "custom_4x6_4x6in"), a PPD's ("A4", or "a4", which CUPS takes as well; a
// custom size as "Custom.4x6in") or an older one ("iso-a4").
pwg_media_t* paper_size(std::string name)
{
    pwg_media_t* known = cups.media_for_pwg(name.c_str());
    if (known == nullptr)
        known = cups.media_for_ppd(name.c_str());
    if (known == nullptr)
        known = cups.media_for_legacy(name.c_str());
    if (known == nullptr && !name.empty()) {
        name = lower_case(name);
        name[0] = static_cast<char>(upper_case_of(static_cast<unsigned char>(name[0])));
        known = cups.media_for_ppd(name.c_str());
    }
    return known;
}

// Whether the printer takes paper of a size its list lacks, as a custom
// size: between the least and the most its list names ("custom_min_...",
// "custom_max_...").
bool takes_custom_size(cups_dest_t* dest, cups_dinfo_t* info, int width, int length)
{
    ipp_attribute_t* media = cups.find_dest_supported(server, dest, info, "media");
    int least_width = -1, least_length = -1, most_width = -1, most_length = -1;
    for (int i = 0; media != nullptr && i < cups.get_count(media); ++i) {
        const char* name = cups.get_string(media, i, nullptr);
        bool least = name != nullptr && std::strncmp(name, "custom_min_", 11) == 0;
        bool most = name != nullptr && std::strncmp(name, "custom_max_", 11) == 0;
        pwg_media_t* size = least || most ? cups.media_for_pwg(name) : nullptr;
        if (size == nullptr)
            continue;
        (least ? least_width : most_width) = size->width;
        (least ? least_length : most_length) = size->length;
    }
    return least_width >= 0 && most_width >= 0 && width >= least_width && width <= most_width &&
           length >= least_length && length <= most_length;
}

// Paper chosen by name, as lpoptions keeps it, perhaps with its tray or
// kind after a comma ("A4,Upper"). The printer's list of papers gives its
// margins, none where the name asks for a sheet without them; a size the
// list lacks but the printer takes (a custom size) has the margins of the
// printer's default paper.
bool named_sheet(cups_dest_t* dest, cups_dinfo_t* info, const char* chosen, Sheet& sheet)
{
    std::string name(chosen, std::strcspn(chosen, ","));
    bool borderless = strcasestr(name.c_str(), "fullbleed") != nullptr ||
                      strcasestr(name.c_str(), "borderless") != nullptr;
    constexpr std::string_view FULL_BLEED = ".Fullbleed";
    if (name.size() > FULL_BLEED.size() &&
        strcasecmp(name.c_str() + name.size() - FULL_BLEED.size(), FULL_BLEED.data()) == 0)
        name.resize(name.size() - FULL_BLEED.size());
    pwg_media_t* known = paper_size(name);
    if (known == nullptr)
        return false;
    // A custom size's entry is libcups's own scratch space, which its next
    // call may fill with another size: the name's size is kept at once.
    const int width = known->width;
    const int length = known->length;
    PaperChoice choice{.width = width, .length = length, .borderless = borderless};
    cups_size_t found;
    choice.listed = cups.get_dest_media_by_size(
        server, dest, info, width, length,
        borderless ? CUPS_MEDIA_FLAGS_BORDERLESS : CUPS_MEDIA_FLAGS_DEFAULT, &found);
    if (choice.listed)
        choice.from_list = {found.width, found.length, found.top,      found.bottom,
                            found.left,  found.right,  Sheet::portrait};
    choice.takes_custom = !choice.listed && takes_custom_size(dest, info, width, length);
    choice.has_default = default_sheet(dest, info, choice.default_paper);
    return sheet_for_name(choice, sheet);
}

// As the text filter reads them: `landscape` (unless no, off or false)
// before orientation-requested; the user's choice in lpoptions before the
// printer's default.
Sheet::Orientation orientation(cups_dest_t* dest, cups_dinfo_t* info)
{
    int requested = 0;
    if (const char* landscape = cups.get_option("landscape", dest->num_options, dest->options)) {
        if (strcasecmp(landscape, "no") != 0 && strcasecmp(landscape, "off") != 0 &&
            strcasecmp(landscape, "false") != 0)
            return Sheet::landscape;
    } else if (const char* chosen =
                   cups.get_option("orientation-requested", dest->num_options, dest->options)) {
        std::from_chars(chosen, chosen + std::strlen(chosen), requested);
    } else if (ipp_attribute_t* given =
                   cups.find_dest_default(server, dest, info, "orientation-requested")) {
        requested = cups.get_integer(given, 0);
    }
    switch (requested) {
    case IPP_LANDSCAPE:
    case IPP_REVERSE_LANDSCAPE: return Sheet::landscape;
    case IPP_REVERSE_PORTRAIT: return Sheet::reverse_portrait;
    default: return Sheet::portrait;
    }
}

// The destination lp will print to: the default one, as chosen by LPDEST,
// PRINTER, lpoptions or the print server, with the options lpoptions keeps
// for it.
bool ask_for_sheet(Sheet& sheet)
{
    cups_dest_t* dest = cups.get_named_dest(server, nullptr, nullptr);
    if (dest == nullptr)
        return false;
    bool learnt = false;
    if (cups_dinfo_t* info = cups.copy_dest_info(server, dest)) {
        const char* chosen = cups.get_option("media", dest->num_options, dest->options);
        if (chosen == nullptr)
            chosen = cups.get_option("PageSize", dest->num_options, dest->options);
        learnt = chosen ? named_sheet(dest, info, chosen, sheet) : default_sheet(dest, info, sheet);
        sheet.orientation = orientation(dest, info);
        cups.free_dest_info(info);
    }
    cups.free_dests(1, dest);
    return learnt;
}

// libcups gives up on a request the server has not answered within a
// minute, and then says there is no such printer. lp, on the same server,
// goes on with its next request: it waits three minutes in all for a
// server that does not answer before it says so. The lookup waits as
// long, however many requests it is at.
constexpr std::chrono::minutes LP_PATIENCE{3};
std::chrono::steady_clock::time_point lookup_began;

int keep_waiting(http_t*, void*)
{
    return std::chrono::steady_clock::now() - lookup_began < LP_PATIENCE;
}

// How long the server may take to accept the connection (libcups's own
// limit), and how often, while it does not answer, libcups asks whether
// to go on waiting.
constexpr int CONNECT_MS = 30000;
constexpr double ASK_AGAIN_SECONDS = 10;

// On a connection of its own, which waits for a server that is slow to
// answer: one that refuses it, or is not there, fails at once.
bool look_up_sheet(Sheet& sheet)
{
    lookup_began = std::chrono::steady_clock::now();
    server = cups.connect(cups.server(), cups.port(), nullptr, AF_UNSPEC, cups.encryption(), 1,
                          CONNECT_MS, nullptr);
    if (server == nullptr)
        return false;
    cups.set_timeout(server, ASK_AGAIN_SECONDS, keep_waiting, nullptr);
    bool learnt = ask_for_sheet(sheet);
    cups.close(server);
    return learnt;
}

// The child: the sheet, if it can be learnt, goes back through the pipe.
// Ended by a signal when it is no longer wanted, it keeps none of the
// program's own ways with signals, and it ends with the program, however
// that ends.
[[noreturn]] void answer_lookup(int answer, pid_t program)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program)
        _exit(1);
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &by_default, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    Sheet sheet;
    bool told =
        load_cups() && look_up_sheet(sheet) && write(answer, &sheet, sizeof sheet) == sizeof sheet;
    _exit(told ? 0 : 1);
}

// A print server that is up answers the lookup well within this time.
constexpr std::chrono::seconds ANSWER_EXPECTED_WITHIN{1};

// The child's answer, whole, however long the print server takes: as long
// as lp would wait for it. The screen keeps up meanwhile, and a signal that
// asks the program to end ends the wait.
bool wait_for_answer(int answer, Sheet& sheet, const WaitingNotice& waiting)
{
    char bytes[sizeof(Sheet)];
    std::size_t got = 0;
    auto asked = std::chrono::steady_clock::now();
    bool shown = false;
    while (got < sizeof bytes) {
        if (!wait_on_spooler(answer, POLLIN)) {
            if (!shown && std::chrono::steady_clock::now() - asked >= ANSWER_EXPECTED_WITHIN) {
                move_cursor(waiting.column, waiting.line);
                put_text(waiting.text);
                shown = true;
            }
            continue;
        }
        ssize_t read_now = read(answer, bytes + got, sizeof bytes - got);
        if (read_now < 0 && errno == EINTR)
            continue;
        if (read_now <= 0)
            return false; // the child ended without an answer
        got += std::size_t(read_now);
    }
    std::memcpy(&sheet, bytes, sizeof sheet);
    return true;
}

void end_lookup(pid_t child)
{
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string decimal(double value, int places)
{
    char text[32];
    // Whatever the locale: the filter reads a point as the decimal sign.
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places).ptr;
    return std::string(text, end);
}

double points(int hundredths_mm)
{
    return hundredths_mm * POINTS_PER_INCH / HUNDREDTHS_MM_PER_INCH;
}

// In whole points, as CUPS hands the page-* options on to the filter, and
// rounded up, so that no line stands nearer the edge than the printer
// allows; a driver's margin of whole points stays what it was.
int margin_points(int hundredths_mm)
{
    return int(std::ceil(points(hundredths_mm) - ROUNDING_TO_HUNDREDTHS_MM));
}

// The sheet as the text stands on it: turned, its width is the text's
// length. Which edge of a turned sheet comes at the top of the text
// depends on the driver, so there each margin is the larger of the two it
// may be.
struct Page {
    int length, width, top, bottom, left, right; // in hundredths of a mm
};

Page page_of(const Sheet& sheet)
{
    Page page{sheet.length,        sheet.width,       sheet.top_margin,
              sheet.bottom_margin, sheet.left_margin, sheet.right_margin};
    if (sheet.orientation == Sheet::portrait)
        return page;
    int across = std::max(sheet.left_margin, sheet.right_margin);
    int along = std::max(sheet.top_margin, sheet.bottom_margin);
    if (sheet.orientation == Sheet::landscape)
        return {sheet.width, sheet.length, across, across, along, along};
    return {sheet.length, sheet.width, along, along, across, across};
}

} // namespace

bool learn_default_sheet(Sheet& sheet, const WaitingNotice& waiting)
{
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0)
        return false;
    pid_t program = getpid();
    pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        answer_lookup(answer[1], program);
    }
    close(answer[1]);
    bool learnt = false;
    if (child > 0) {
        try {
            learnt = wait_for_answer(answer[0], sheet, waiting);
        } catch (const ProgramEnd&) {
            end_lookup(child);
            close(answer[0]);
            throw;
        }
        end_lookup(child);
    }
    close(answer[0]);
    return learnt;
}

bool same_size(int listed, int named)
{
    constexpr double ONE_POINT = HUNDREDTHS_MM_PER_INCH / POINTS_PER_INCH;
    return std::abs(listed - named) <= ONE_POINT;
}

bool sheet_for_name(const PaperChoice& choice, Sheet& sheet)
{
    if (choice.listed && same_size(choice.from_list.width, choice.width) &&
        same_size(choice.from_list.length, choice.length)) {
        sheet = choice.from_list;
        return true;
    }
    if (!choice.has_default)
        return false;
    if (!choice.listed && !choice.takes_custom) {
        // The printer takes no paper of that size, listed or custom: the
        // job goes on its own default paper.
        sheet = choice.default_paper;
        return true;
    }
    // A custom size, or libcups answered with a paper of another size, the
    // nearest it knows: the job goes on the size the name gives, with the
    // default paper's margins, or none where the name asks for none.
    sheet = choice.default_paper;
    sheet.width = choice.width;
    sheet.length = choice.length;
    if (choice.borderless)
        sheet.top_margin = sheet.bottom_margin = sheet.left_margin = sheet.right_margin = 0;
    return true;
}

std::vector<std::string> paging_options(const Sheet& sheet, int page_lines, int page_columns)
{
    Page page = page_of(sheet);
    if (std::min({page.top, page.bottom, page.left, page.right}) < 0 || page_lines <= 0 ||
        page_columns <= 0)
        return {};
    int top = margin_points(page.top);
    int bottom = margin_points(page.bottom);
    int left = margin_points(page.left);
    int right = margin_points(page.right);
    double down = points(page.length) - top - bottom;
    double across = points(page.width) - left - right;
    if (down < page_lines * MIN_LINE_POINTS || across <= 0)
        return {};
    // The text filter puts on a sheet the whole lines that fit between its
    // margins at lpi lines an inch, and the whole characters at cpi an inch.
    // Room for half a line (half a character) more than the page keeps the
    // count at page_lines (page_columns), whatever the rounding of the
    // sheet's size from millimetres to points on the way.
    double lpi = (page_lines + 0.5) * POINTS_PER_INCH / down;
    double cpi = (page_columns + 0.5) * POINTS_PER_INCH / across;
    return {"lpi=" + decimal(lpi, 4),
            "cpi=" + decimal(cpi, 4),
            "page-top=" + std::to_string(top),
            "page-bottom=" + std::to_string(bottom),
            "page-left=" + std::to_string(left),
            "page-right=" + std::to_string(right)};
}
