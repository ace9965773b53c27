// The one path by which the data files are saved: through a KtCompOFStream, so that the old
// file stays as it was unless everything was written.
#pragma once

#include <functional>
#include <ostream>

class KtMessageList;

// The summary messages of a save. In each text "%s" stands for the path; the path is put in as
// plain text (the texts are never used as formats). A null text pushes no summary.
struct KtSaveTexts {
    const char* notCreated; // the file could not be created
    const char* notSaved;   // writing failed or the file could not be put in place
};

// What differs between the saves of the file kinds beside their texts.
struct KtSaveOptions {
    // The file is written plain whatever its name ends with (else compressed for ".gz", ".Z").
    bool plain = false;
    // When the writer refused its content, the stream's own notes (that the temporary file was
    // dropped and the file left as it was) follow the writer's reasons, before the summary.
    bool streamNotesAfterRefusal = false;
};

// The saves that keep the stream's notes after a refusal, and those of a file kind that is never
// compressed.
const KtSaveOptions KtSaveWithStreamNotes = {false, true};
const KtSaveOptions KtSavePlain = {true, false};

// Writes the file at `path` through a KtCompOFStream (compressed for ".gz" and ".Z"). `write`
// writes the content and returns true when it wrote all of it. A write that returns false,
// pushes an error onto the list or leaves the stream failed abandons the save: the temporary
// file is removed, the previous file stays as it was and the reason is on the list, followed
// by the summary. The stream's own reasons are passed on when the stream failed or the
// writer gave no reason; a writer that refused its content gives only its own (unless the
// options ask for the stream's notes too). The texts are read when the summary is pushed, so a
// writer may name in `notSaved` the part of the file that failed. True when the file was saved.
// The list may be null (the default list).
bool KtSaveFile(const char* path, KtMessageList* list, const KtSaveTexts& texts,
                const std::function<bool(std::ostream&)>& write,
                const KtSaveOptions& options = KtSaveOptions());
