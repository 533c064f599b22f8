// A music folder brought in: one record for each album its audio files'
// tags name, read through TagLib.
#pragma once

#include "convert/entry.h"
#include "convert/fitting.h"
#include "convert/report.h"

#include <cstdio>
#include <string>
#include <vector>

// One album as its tracks name it, with the first of its files, which the
// messages about it name.
struct TaggedAlbum {
    Entry entry;
    std::string first_file; // as the walk met it: the folder's name, then the path below it
    std::string folder;     // its folder, a "CD1" or "Disc 2" standing for the one above it
    std::string album_id;   // MusicBrainz' album id, or empty
    std::vector<std::string> artists; // the tracks' artists, each once
    bool album_artist = false;        // whether a track named the album artist
};

// The albums of the audio files below `folder`, walked in the byte order
// of their names, in the order of their first file. Links to folders are
// not followed, links to files are. A file that is no audio is passed over;
// one that cannot be read, or names no album, is told in a warning and
// left out. A folder that cannot be listed is an error. On a terminal,
// `progress` (or nullptr) shows how far the walk has come.
std::vector<TaggedAlbum> albums_of_folder(const std::string& folder, Report& report,
                                          std::FILE* progress = nullptr);

// The albums made records, their texts fitted, each change said in a
// warning naming the album's first file.
std::vector<CdRecord> records_of_albums(const std::vector<TaggedAlbum>& albums, Fitting fitting,
                                        Report& report);

// The tags of one file: what an album takes of them. False, with the
// reason, for a file TagLib cannot read.
struct Track {
    std::string album, album_artist, artist, label, album_id;
    unsigned disc = 0, disc_total = 0;
};
bool read_track(const std::string& path, Track& track, std::string& fault);

// Whether a name's extension, in any case, is one of TagLib's audio files.
bool is_audio_name(const std::string& name);
