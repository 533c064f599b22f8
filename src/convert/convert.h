// quilo-convert: the library file to and from CSV and JSON, and the sheets
// of a collection, a Discogs export, a music folder and a beets library
// brought in. Each format is one file; this header names them all.
#pragma once

#include "convert/beets.h"
#include "convert/csv.h"
#include "convert/dat.h"
#include "convert/discogs.h"
#include "convert/encoding.h"
#include "convert/entry.h"
#include "convert/fitting.h"
#include "convert/json.h"
#include "convert/merge.h"
#include "convert/report.h"
#include "convert/sheet.h"
#include "convert/tags.h"
#include "text/utf8.h"

enum class Format { dat, csv, json, discogs, tags, beets };
