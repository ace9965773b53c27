// The release notes of the program, newest release first, as Help > On Changes... shows them.
#pragma once

const char* VandraReleaseNotes();
