// Whether a value written into the tagged text format reads back unchanged through KtReadTag:
// the one rule every writer of the format checks before it writes, so that no writer saves a
// file its reader refuses or reads differently.
#pragma once

#include "toolkit/KtStr.h"

// Where the writer puts the value.
enum class KtTagValuePlace {
    // "TAG: value" on a line outside any block: the reader trims the value and joins the next
    // line after a final backslash.
    SimpleLine,
    // "TAG: value" on a line inside a block: as SimpleLine, and the block reader opens a nested
    // block at a '{' that ends the line (before blanks or a comment).
    LineInBlock,
    // Text inside a line of a block with more text after it on the line (a quoted string, a
    // token followed by others): the block reader drops carriage returns and zero bytes and
    // opens a nested block at a '{' followed by blanks and a comment.
    WithinBlockLine,
    // The whole inner text of a block ("TAG {" ... "}"), lines each ending with a line feed,
    // as KtReadTag gives it back: the reader drops every line's indentation, empties comment
    // lines, ends the block at a line that begins with '}' and opens a nested one at a '{'
    // that ends a line.
    BlockText
};

// Why `value` would not read back unchanged when written at `place`, as a phrase that follows
// "it" ("holds a line break"), or null when it reads back. The null string reads back as the
// empty one.
const char* KtTagValueProblem(const KtStr& value, KtTagValuePlace place);
