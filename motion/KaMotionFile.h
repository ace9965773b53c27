// The system-variable files: the header both forms share and the text-form readers and
// writers that work on streams.
#pragma once

#include <iosfwd>
#include <vector>

#include "motion/KaMotion.h"

class KtMessageList;

constexpr const char* KaMotionTextMagic = "Kyn System Variable File";
constexpr const char* KaMotionBinaryMagic = "Kyn System Variable File Binary";
constexpr float KaMotionFileVersion = 1.0f;

// Writes the magic of the form (1 text, anything else binary) and the version line v1.00;
// leaves fixed notation and left adjustment set on the stream for the body.
bool KaWriteMotionHeader(std::ostream& out, int form, KtMessageList* list);
void KaWriteMotionTags(std::ostream& out, const KaMotionTags& tags);
// Each frame in text form followed by one empty line; messages go to the default list.
bool KaWriteTextFrames(std::ostream& out, const KtArray<KaFrame*>& frames);

// Readers report on the default message list.
bool KaReadMotionHeader(std::istream& in, float* version, int* form);
bool KaReadTextMotionCounts(std::istream& in, int* frames, int* sysVars);
bool KaSkipTextFrame(std::istream& in, int sysVars);
// The id of the next text frame, stepping over its lines; 0 after an error.
int KaReadTextFrameId(std::istream& in, int sysVars);
void KaReadMotionTags(KaMotionTags& tags, std::istream& in);
// The file position of the m-th kept frame when skipFraction of the frames are dropped.
int KaThinnedPosition(int m, float skipFraction);

// Binary form: big-endian blocks and fixed-size frame records.
typedef std::vector<unsigned char> KaByteBuffer;
bool KaWriteBlock(std::ostream& out, const KaByteBuffer& buffer);
bool KaReadBlock(std::istream& in, KaByteBuffer& buffer);
bool KaReadBytes(std::istream& in, KaByteBuffer& buffer, int n);
bool KaReadBinaryMotionCounts(std::istream& in, int* frames, int* sysVars);
bool KaReadBinaryInfo(std::istream& in, char* timecodeFlag, int* recordSize, KaMotionTags& tags);
bool KaSkipBinaryFrame(std::istream& in, int sysVars, bool timecodeFlag, int recordSize);
int KaReadFrameId(std::istream& in, int recordSize);

// Form 1 text counts, form 2 block 1; other forms read nothing.
bool KaReadMotionCounts(std::istream& in, int* frames, int* sysVars, int form);
bool KaReadPredictionHeader(std::istream& in, float* version);

// Queries on files by path (plain or compressed); messages go to the default list.
bool KaReadMotionFileHeader(const char* path, float* version, int* form);
bool KaReadMotionFileCounts(const char* path, int* frames, int* sysVars);
// The frame ids ascend in a file, so the search stops at the first larger id.
bool KaMotionFileHasFrame(const char* path, int id);
// Ids in file order, one entry per frame the counts announce; after an error the entries not
// read stay 0.
bool KaMotionFileFrameIds(const char* path, KtDArray<int>& ids);
bool KaIsPredictionFile(const char* path);
