// A music folder's audio files read through TagLib, and grouped into albums.
#include "convert/tags.h"
#include "text/cp437.h"
#include "text/printable.h"
#include "text/utf8.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include <dirent.h>
#include <sys/stat.h>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace {

// TagLib's own notes on the files it reads (broken frames and the like)
// would reach the terminal with bytes from the files in them: they are
// not shown. What matters to the user is said in the warnings.
class Silence : public TagLib::DebugListener {
public:
    // TagLib hands its debug text here in place of its default listener; the empty body drops it.
    void printMessage(const TagLib::String&) override {}
};

// Called from read_track() as well as albums_of_folder(), so either may come first; `done` lets
// only the first call set the listener.
void silence_taglib()
{
    // TagLib keeps the pointer it is given, not a copy, so the listener must live on after this
    // call returns.
    static Silence silence;
    static bool done = false;
    if (!done)
        TagLib::setDebugListener(&silence);
    done = true;
}

// A tag's text on one line, in UTF-8: every run of blanks and control
// codes one blank, none at the ends. What is no character (half of a
// UTF-16 pair, say) is left out, so that the text is always UTF-8.
std::string one_line(const TagLib::String& value)
{
    std::string text;
    bool blank = false;
    // A blank is only remembered here and written once a later character follows it, which drops
    // those at the end; the check for an empty text drops those at the start. "  A \t B " becomes
    // "A B".
    for (wchar_t unit : value) {
        auto character = static_cast<char32_t>(unit);
        // Skipped before `blank` is touched, so blanks on both sides of a dropped unit still come
        // out as one.
        if ((character >= 0xD800 && character < 0xE000) || character > 0x10FFFF)
            continue;
        if (character == ' ' || is_control_code(character)) {
            blank = true;
            continue;
        }
        if (blank && !text.empty())
            text += ' ';
        blank = false;
        append_utf8(text, character);
    }
    return text;
}

// The values of the first key the map holds, each once, joined by `joint`.
std::string tag_of(const TagLib::PropertyMap& tags, std::initializer_list<const char*> keys,
                   const char* joint)
{
    // The order of the keys is their rank. A key whose values are all blank counts as missing, and
    // the next one is tried. With the joint " & ", the values "A", "B", "A" give "A & B".
    for (const char* key : keys) {
        auto found = tags.find(key);
        if (found == tags.end())
            continue;
        std::vector<std::string> values;
        for (const TagLib::String& value : found->second) {
            std::string text = one_line(value);
            if (!text.empty() && std::find(values.begin(), values.end(), text) == values.end())
                values.push_back(text);
        }
        std::string joined;
        for (const std::string& text : values)
            joined += (joined.empty() ? "" : joint) + text;
        if (!joined.empty())
            return joined;
    }
    return {};
}

// The leading number of a text ("2" of "2/3"), 0 for none; at most 65535.
unsigned leading_number(std::string_view text, std::size_t& end)
{
    unsigned number = 0;
    end = 0;
    while (end < text.size() && text[end] == ' ')
        ++end;
    // The cap is applied at each digit, so the product never passes 655359 and can't overflow:
    // "70000" goes 7, 70, 700, 7000, 65535. `end` is left on the first character that is no digit,
    // where read_discs() looks for a slash.
    for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end)
        number = std::min(number * 10 + static_cast<unsigned>(text[end] - '0'), 65535u);
    return number;
}

// Both numbers come from up to two tags: "2/3" gives disc 2 and a total of 3, and a separate total
// of 4 beside it makes the total 4. A number that is missing stays 0.
void read_discs(const TagLib::PropertyMap& tags, Track& track)
{
    std::string position = tag_of(tags, {"DISCNUMBER"}, "/");
    std::size_t end = 0;
    track.disc = leading_number(position, end);
    while (end < position.size() && position[end] == ' ')
        ++end;
    if (end < position.size() && position[end] == '/') {
        std::size_t total_end = 0;
        track.disc_total = leading_number(std::string_view(position).substr(end + 1), total_end);
    }
    std::string total = tag_of(tags, {"DISCTOTAL", "TOTALDISCS"}, "/");
    track.disc_total = std::max(track.disc_total, leading_number(total, end));
}

// Sets every text field, to empty where the tags hold none, so it must run on a fresh track or
// before fill_gaps(), not after it.
void read_tags(const TagLib::PropertyMap& tags, Track& track)
{
    track.album = tag_of(tags, {"ALBUM"}, " / ");
    track.album_artist = tag_of(tags, {"ALBUMARTIST", "ALBUM ARTIST", "ALBUM_ARTIST"}, " & ");
    track.artist = tag_of(tags, {"ARTIST"}, " & ");
    track.label = tag_of(tags, {"LABEL", "ORGANIZATION", "PUBLISHER"}, ", ");
    track.album_id = tag_of(tags, {"MUSICBRAINZ_ALBUMID"}, " ");
    read_discs(tags, track);
}

// What the first tags lack, from the others.
void fill_gaps(Track& track, const Track& other)
{
    // A text already there is never replaced, so the order in which the caller brings the other
    // tags decides which of them fills a gap.
    for (auto field :
         {&Track::album, &Track::album_artist, &Track::artist, &Track::label, &Track::album_id})
        if ((track.*field).empty())
            track.*field = other.*field;
    // 0 stands for no number, so the greater of the two also fills a gap; where both tags have a
    // number, the higher wins.
    track.disc = std::max(track.disc, other.disc);
    track.disc_total = std::max(track.disc_total, other.disc_total);
}

// The properties of every tag a file holds: an MP3 file's ID3v2, APE and
// ID3v1 tags, say, of which the file's properties give only the first. Each
// is asked by its own class: a Tag's properties() is not virtual.
std::vector<TagLib::PropertyMap> every_tag(TagLib::File* file)
{
    std::vector<TagLib::PropertyMap> tags;
    // `auto*` keeps the tag's own class, which the call to properties() is bound to. With a
    // parameter of type TagLib::Tag* the base class's version would be called for each tag.
    auto add = [&](bool present, auto* tag) {
        if (present && tag)
            tags.push_back(tag->properties());
    };
    // The order within each branch is the order in which read_file_tags() fills gaps. A kind
    // without a branch here gives an empty list, and its file is read by its properties alone.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        add(mpeg->hasID3v2Tag(), mpeg->ID3v2Tag());
        add(mpeg->hasAPETag(), mpeg->APETag());
        add(mpeg->hasID3v1Tag(), mpeg->ID3v1Tag());
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        add(flac->hasXiphComment(), flac->xiphComment());
        add(flac->hasID3v2Tag(), flac->ID3v2Tag());
        add(flac->hasID3v1Tag(), flac->ID3v1Tag());
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        add(wav->hasID3v2Tag(), wav->ID3v2Tag());
        add(wav->hasInfoTag(), wav->InfoTag());
    } else if (auto* wavpack = dynamic_cast<TagLib::WavPack::File*>(file)) {
        add(wavpack->hasAPETag(), wavpack->APETag());
        add(wavpack->hasID3v1Tag(), wavpack->ID3v1Tag());
    } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(file)) {
        add(ape->hasAPETag(), ape->APETag());
        add(ape->hasID3v1Tag(), ape->ID3v1Tag());
    } else if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(file)) {
        add(mpc->hasAPETag(), mpc->APETag());
        add(mpc->hasID3v1Tag(), mpc->ID3v1Tag());
    } else if (auto* tta = dynamic_cast<TagLib::TrueAudio::File*>(file)) {
        add(tta->hasID3v2Tag(), tta->ID3v2Tag());
        add(tta->hasID3v1Tag(), tta->ID3v1Tag());
    }
    return tags;
}

// A file's tags: its properties, and what they lack from its other tags.
void read_file_tags(TagLib::File* file, Track& track)
{
    read_tags(file->properties(), track);
    std::vector<TagLib::PropertyMap> tags = every_tag(file);
    // With no tag or a single one there is no second source to fill gaps from.
    if (tags.size() < 2)
        return;
    for (const TagLib::PropertyMap& tag : tags) {
        Track other;
        read_tags(tag, other);
        fill_gaps(track, other);
    }
}

// Opens the stream as one kind of file, or gives nullptr where the content is not of that kind.
// The file only borrows the stream, which must outlive it.
template <class AudioFile>
std::unique_ptr<TagLib::File> opened_as(TagLib::IOStream& stream)
{
    // The stream is shared by all the kinds tried, and the one before may have left it at any
    // position.
    stream.seek(0);
    if (!AudioFile::isSupported(&stream))
        return nullptr;
    stream.seek(0);
    std::unique_ptr<TagLib::File> file;
    // These two constructors take a frame factory between the stream and the flag, so they can't
    // share the call below. The false in both calls skips the audio properties, as only tags are
    // wanted.
    if constexpr (std::is_same_v<AudioFile, TagLib::MPEG::File> ||
                  std::is_same_v<AudioFile, TagLib::FLAC::File>)
        file = std::make_unique<AudioFile>(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    else
        file = std::make_unique<AudioFile>(&stream, false);
    if (!file->isValid())
        return nullptr;
    return file;
}

// The tags of a file read by its content, for a file whose name tells
// another kind than it is: the kinds tried in turn, MPEG last, as its
// frames are found in much that is no MPEG.
bool read_by_content(const std::string& path, Track& track)
{
    // Opened read-only, and declared outside the loop so that it outlives each file made over it.
    TagLib::FileStream stream(path.c_str(), true);
    if (!stream.isOpen())
        return false;
    using Open = std::unique_ptr<TagLib::File> (*)(TagLib::IOStream&);
    static const Open kinds[] = {
        opened_as<TagLib::Ogg::Vorbis::File>, opened_as<TagLib::Ogg::FLAC::File>,
        opened_as<TagLib::FLAC::File>,        opened_as<TagLib::MPC::File>,
        opened_as<TagLib::WavPack::File>,     opened_as<TagLib::Ogg::Speex::File>,
        opened_as<TagLib::Ogg::Opus::File>,   opened_as<TagLib::TrueAudio::File>,
        opened_as<TagLib::MP4::File>,         opened_as<TagLib::ASF::File>,
        opened_as<TagLib::RIFF::AIFF::File>,  opened_as<TagLib::RIFF::WAV::File>,
        opened_as<TagLib::APE::File>,         opened_as<TagLib::MPEG::File>,
    };
    for (Open open : kinds) {
        std::unique_ptr<TagLib::File> file = open(stream);
        if (!file)
            continue;
        Track found;
        read_file_tags(file.get(), found);
        // Opening as a kind is not enough: without an album the next kind is tried. `found` is
        // kept apart so that a kind that fails leaves the caller's track as it was.
        if (!found.album.empty()) {
            track = found;
            return true;
        }
    }
    return false;
}

} // namespace

// Compares what follows the last dot in upper case, so "a.mp3" and "a.MP3" both match. A name
// without a dot, or ending in one, is no audio name. Only the letters a to z are folded.
bool is_audio_name(const std::string& name)
{
    static const std::set<std::string> extensions = [] {
        std::set<std::string> lower;
        for (const TagLib::String& extension : TagLib::FileRef::defaultFileExtensions())
            lower.insert(extension.upper().to8Bit(false));
        return lower;
    }();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return false;
    std::string extension = name.substr(dot + 1);
    for (char& letter : extension)
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
    return extensions.contains(extension);
}

// True does not promise an album: a file that opens but names none also gives true, and
// Walk::file() checks for that. `fault` is set only where false is returned.
bool read_track(const std::string& path, Track& track, std::string& fault)
{
    silence_taglib();
    track = Track{};
    TagLib::FileRef file(path.c_str(), false, TagLib::AudioProperties::Fast);
    if (!file.isNull())
        read_file_tags(file.file(), track);
    // The second attempt also serves a file that opened under its name but showed no album there.
    // If it finds none either, what the first attempt read stays in `track`.
    if (track.album.empty() && read_by_content(path, track))
        return true;
    if (file.isNull()) {
        fault = "TagLib can't read it as audio";
        return false;
    }
    return true;
}

namespace {

// "12,345".
std::string grouped(std::size_t number)
{
    std::string digits = std::to_string(number);
    std::string shown;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        // A comma goes where the digits still to come are a multiple of three: in "12345" at index
        // 2, with three left. The check on `at` keeps "123" from starting with one.
        if (at > 0 && (digits.size() - at) % 3 == 0)
            shown += ',';
        shown += digits[at];
    }
    return shown;
}

// "CD1", "CD 2", "Disc 3", "disk_4": one disc of an album in a folder of
// its own.
bool is_disc_folder(std::string_view name)
{
    std::string lower;
    for (char letter : name)
        lower += static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
    std::string_view rest = lower;
    for (std::string_view prefix : {"disc", "disk", "cd"})
        if (rest.starts_with(prefix)) {
            rest.remove_prefix(prefix.size());
            break;
        }
    // Nothing was cut off, so the name has none of the prefixes.
    if (rest.size() == lower.size())
        return false;
    if (!rest.empty() && (rest[0] == ' ' || rest[0] == '_' || rest[0] == '-' || rest[0] == '.'))
        rest.remove_prefix(1);
    // One to three digits must be all that is left: "CD" alone and "CD2024" are ordinary folders,
    // and so is "Disc 1 live".
    return !rest.empty() && rest.size() <= 3 &&
           std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folder an album is known by: a disc's folder stands for the one
// above it.
std::string album_folder(const std::string& folder)
{
    // "Music/Album/CD1" and "Music/Album/CD2" both give "Music/Album", which lets Walk::file() put
    // their tracks in one album. Only one level is taken off.
    std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || !is_disc_folder(std::string_view(folder).substr(slash + 1)))
        return folder;
    return folder.substr(0, slash);
}

// A warning that names its own file, not the folder the walk began at.
void warn(Report& report, std::string text)
{
    // The two lists run in parallel, so each message needs its line pushed with it; 0 ties it to
    // no line.
    report.warnings.push_back(std::move(text));
    report.warning_lines.push_back(0);
}

// A folder that already ends in a slash, such as "/", gets no second one.
std::string joined_path(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Gathers albums in one pass: folder() goes down the tree and hands each audio file to file(),
// which finds or adds its album. Call albums() once, after the walk: it settles artists and disc
// counts that need all the tracks, then moves the list out. The report is held by reference and
// must outlive the walk; `progress` may be null.
class Walk {
public:
    Walk(Report& report, std::FILE* progress) : report_(report), progress_(progress) {}

    void folder(const std::string& path, bool top);
    std::vector<TaggedAlbum> albums();

private:
    static constexpr std::size_t MOST_TOLD = 20;
    static constexpr std::chrono::milliseconds SHOWN_EVERY{100};

    void file(const std::string& path, const std::string& folder);
    void left_out(const std::string& path, const std::string& why);
    void show_progress();

    Report& report_;
    std::FILE* progress_;
    std::vector<TaggedAlbum> albums_;
    // From an album's key to its index in albums_. Albums are only appended during the walk, so an
    // index stays right where a pointer would not.
    std::map<std::string, std::size_t> album_at_;
    // files_ counts what reaches file(), those left out included.
    std::size_t files_ = 0, left_out_ = 0;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_shown_{};
};

void Walk::left_out(const std::string& path, const std::string& why)
{
    // Counts every call but warns only for the first MOST_TOLD. With 23 left out, 20 are named and
    // albums() adds one warning for the other 3.
    if (left_out_++ < MOST_TOLD)
        warn(report_, printable_utf8(path) + ": " + why + "; left out");
}

void Walk::show_progress()
{
    if (!progress_)
        return;
    auto now = std::chrono::steady_clock::now();
    // The first call always draws, as shown_ is still false; later ones wait until the interval
    // has passed.
    if (shown_ && now - last_shown_ < SHOWN_EVERY)
        return;
    // The carriage return redraws over the same line, and the escape sequence clears what a longer
    // one left behind. No newline ends it, hence the flush.
    std::fprintf(progress_, "\r%s %s, %s %s\x1b[K", grouped(files_).c_str(),
                 files_ == 1 ? "file" : "files", grouped(albums_.size()).c_str(),
                 albums_.size() == 1 ? "album" : "albums");
    std::fflush(progress_);
    shown_ = true;
    last_shown_ = now;
}

void Walk::folder(const std::string& path, bool top)
{
    DIR* listing = opendir(path.c_str());
    if (!listing) {
        // Read at once, before another call can change errno.
        std::string why = std::strerror(errno);
        // Only the folder the user named makes an error; one further down costs a warning and the
        // walk goes on.
        if (top)
            report_.error(std::string("can't read the folder: ") + why);
        else
            left_out(path, "can't read the folder: " + why);
        return;
    }
    // The names first, and the folder closed, so that no depth of folders
    // holds more than one open at a time.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(listing);
    // The order decides which file comes first in an album, and so its title, its number and the
    // label that is kept. Sorting makes it the same on every run, whatever order the directory
    // gives.
    std::sort(names.begin(), names.end()); // bytes, whatever the locale
    for (const std::string& name : names) {
        std::string entry = joined_path(path, name);
        struct stat about;
        // lstat() shows a link as a link, so the test for a folder below is false for a link to
        // one, and a link back up the tree can't make the walk endless.
        if (lstat(entry.c_str(), &about) != 0)
            continue;
        if (S_ISDIR(about.st_mode)) {
            folder(entry, false);
            continue;
        }
        if (!is_audio_name(name))
            continue;
        // A link is followed to a file, never to a folder.
        if (S_ISLNK(about.st_mode) && stat(entry.c_str(), &about) != 0) {
            left_out(entry, std::string("a link to nothing (") + std::strerror(errno) + ")");
            continue;
        }
        // For a link, `about` now describes its target, so a link to a folder ends here, as does a
        // pipe or a device with an audio name.
        if (S_ISREG(about.st_mode))
            file(entry, path);
    }
}

void Walk::file(const std::string& path, const std::string& folder)
{
    ++files_;
    show_progress();
    Track track;
    std::string fault;
    struct stat about;
    // Tested before TagLib sees the file, so that it gets a message of its own.
    if (stat(path.c_str(), &about) == 0 && about.st_size == 0)
        return left_out(path, "an empty file");
    if (!read_track(path, track, fault))
        return left_out(path, fault);
    if (track.album.empty())
        return left_out(path, "no album tag");
    std::string at = album_folder(folder);
    // An album id joins tracks wherever they lie; without one, the folder and the title must both
    // match, so two "Greatest Hits" in different folders stay apart. The first letter keeps the
    // two sorts of key from meeting, and the zero byte, which no path can hold, marks where the
    // folder ends.
    std::string key = track.album_id.empty() ? "f" + at + '\0' + track.album : "m" + track.album_id;
    // The size before the push is the index a new album will have; for a key already known the map
    // is left as it is.
    auto [found, added] = album_at_.try_emplace(key, albums_.size());
    if (added) {
        TaggedAlbum album;
        // Albums have no lines, so their place in the list, from 1, serves as one;
        // records_of_albums() files their messages under it.
        album.entry.line = static_cast<long>(albums_.size()) + 1;
        album.entry.title = track.album;
        album.first_file = path;
        album.folder = at;
        album.album_id = track.album_id;
        albums_.push_back(std::move(album));
        show_progress();
    }
    // Taken only after the push above, which may move the whole vector and would leave an earlier
    // reference dangling.
    TaggedAlbum& album = albums_[found->second];
    Entry& entry = album.entry;
    // The first album artist found is kept, and the flag tells albums() not to replace it with the
    // tracks' artists.
    if (!track.album_artist.empty() && !album.album_artist) {
        entry.artist = track.album_artist;
        album.album_artist = true;
    }
    // Two different artists are enough to know that the album has several, so no more are
    // collected.
    if (!track.artist.empty() && album.artists.size() < 2 &&
        std::find(album.artists.begin(), album.artists.end(), track.artist) == album.artists.end())
        album.artists.push_back(track.artist);
    if (entry.label.empty())
        entry.label = track.label;
    // Each track can only raise the count: tracks of discs 1 and 2 without a total give 2, and a
    // single one marked "1/3" gives 3.
    unsigned discs = std::max({static_cast<unsigned>(entry.discs), track.disc, track.disc_total});
    entry.discs = static_cast<std::uint16_t>(std::min(discs, 65535u));
}

std::vector<TaggedAlbum> Walk::albums()
{
    // The progress line is wiped, if one was drawn, so that what is printed next starts on a clean
    // line.
    if (shown_) {
        std::fputs("\r\x1b[K", progress_);
        std::fflush(progress_);
    }
    if (left_out_ > MOST_TOLD)
        warn(report_, report_.input + ": and " +
                          counted(left_out_ - MOST_TOLD, "more file", "more files") + " left out");
    if (albums_.empty())
        warn(report_, report_.input + ": no audio file below it names an album (" +
                          counted(files_, "audio file", "audio files") +
                          " read); the library is empty");
    for (TaggedAlbum& album : albums_) {
        Entry& entry = album.entry;
        // Without an album artist, the tracks decide: one artist among them all is the album's,
        // two make it "Various", and none leaves it empty.
        if (!album.album_artist)
            entry.artist = album.artists.size() == 1 ? album.artists[0]
                           : album.artists.empty()   ? std::string()
                                                     : std::string("Various");
        if (entry.discs == 0)
            entry.discs = 1;
    }
    // The error does not cut the list: all the albums are still returned, and the caller has to
    // look at the report.
    if (albums_.size() > MAX_RECORDS)
        report_.error(more_than_a_library_holds(counted(albums_.size(), "album", "albums")));
    // A member is not moved by a plain return, so without std::move the list would be copied.
    return std::move(albums_);
}

} // namespace

std::vector<TaggedAlbum> albums_of_folder(const std::string& folder, Report& report,
                                          std::FILE* progress)
{
    silence_taglib();
    struct stat about;
    // stat() follows links, so the folder named by the user may itself be a link, unlike those the
    // walk meets below it.
    if (stat(folder.c_str(), &about) != 0) {
        report.error(std::string("can't read it: ") + std::strerror(errno));
        return {};
    }
    if (!S_ISDIR(about.st_mode)) {
        report.error("is no folder; --from tags reads the audio files below a folder");
        return {};
    }
    Walk walk(report, progress);
    walk.folder(folder, true);
    return walk.albums();
}

// Turns each album into a record by itself, not all in one call, so that its messages can be given
// the name of its first file. The records keep the order of the albums.
std::vector<CdRecord> records_of_albums(const std::vector<TaggedAlbum>& albums, Fitting fitting,
                                        Report& report)
{
    std::vector<CdRecord> records;
    records.reserve(albums.size());
    for (const TaggedAlbum& album : albums) {
        // The album's own messages, placed at its first file.
        Report own;
        own.input = printable_utf8(album.first_file);
        own.lines_named = false;
        std::vector<CdRecord> one = records_of_entries({album.entry}, fitting, own);
        // Counts on one record for the one entry passed in; at() throws if the list is empty.
        records.push_back(one.at(0));
        // Must follow the conversion, which fills `own`. The album's number as the line keeps
        // messages in album order when they are sorted by line.
        report.take(own, album.entry.line);
    }
    return records;
}
