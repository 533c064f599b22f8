// The keyboard's codes turned into the console's keys: UTF-8 to code page 437.
#pragma once

#include "console/terminal.h"

#include <vector>

// What the terminal hands over is a stream of codes: the bytes the keyboard
// sent (0 to 255), and codes above 255 for the keys that ncurses recognised
// itself (cursor and function keys). The decoder turns them into keys.
// Printable characters arrive as UTF-8 and become characters: the code page
// 437 byte of the same character, or the code 0 for one the PC lacks, each
// with the character typed, which a field romanises with the rest of its
// text (’ gives ', Ж gives Zh). A character whose byte is one of the four
// codes the output rules act on (• 7, ◘ 8, ◙ 10, ♪ 13) has the code 0 too,
// so that it never moves the cursor, rings or ends a field.
// The control codes the keyboard sends (0 to 31) are control keys; DEL,
// which terminals send for Backspace, is the control key 8; Escape alone
// gives 27. Function and cursor keys, and escape sequences that ncurses did
// not recognise, are dropped.
//
// An Escape or a character is only known to be complete once the input
// pauses, so the terminal reports a pause when no code follows within a
// short delay while decoder_in_sequence() is true.
struct KeyDecoder {
    enum class State { ground, character, escape, sequence };
    State state = State::ground;
    char32_t character = 0;    // the bits of a UTF-8 character so far
    int bytes_left = 0;        // its continuation bytes still to come
    unsigned char lowest = 0;  // the range the next continuation byte must
    unsigned char highest = 0; // lie in, so that no byte is ever misread
};

// Feeds one code; the keys it completes (none, one or two) are appended.
void decode_code(KeyDecoder& decoder, int code, std::vector<Key>& keys);

// The input paused: a lone Escape becomes the key 27, an unfinished
// character or escape sequence is dropped.
void decode_pause(KeyDecoder& decoder, std::vector<Key>& keys);

// True while a character or an escape sequence has begun but not ended.
bool decoder_in_sequence(const KeyDecoder& decoder);
