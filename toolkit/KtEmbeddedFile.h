// Files stored in the program as tables of uuencoded text lines: decoding them into bytes and
// writing them out to disk; and reading or writing a whole file as one byte block.
#ifndef TOOLKIT_KTEMBEDDEDFILE_H
#define TOOLKIT_KTEMBEDDEDFILE_H

#include "toolkit/KtStr.h"

struct KtByteBuffer;

// A stored line table is null-terminated: "begin <mode> <name>", the encoded lines, "end".
typedef const char* const* KtEmbeddedLines;

// Decodes one uuencoded line into out, which has room for 63 bytes, and returns the byte
// count the line's first character gives. Characters missing from a short line count as 0.
int KtUudecodeLine(const char* line, unsigned char* out);

// Appends the decoded bytes of a stored table to outBytes (which grows by exactly each line's
// byte count) and returns the file name of its first line, also stored in outName.
KtStr KtDecodeEmbedded(KtStr& outName, KtByteBuffer& outBytes, KtEmbeddedLines lines);

// Writes a stored table to the file named in its first line, relative to the working
// directory, creating its folder when needed; a ".gz" file is then decompressed with gunzip
// when decompress is set. An existing file is left alone. Messages go to the default list.
bool KtExtractEmbeddedFile(KtEmbeddedLines lines, bool decompress);

// Reads a whole file into a new block (start and end set around it; a block the buffer held
// before is left to its owner). Messages go to the default list.
bool KtReadFileBytes(KtByteBuffer& buffer, const char* path);
// Writes the bytes from start to end to a file, replacing it.
bool KtWriteFileBytes(const KtByteBuffer& buffer, const char* path);

#endif
