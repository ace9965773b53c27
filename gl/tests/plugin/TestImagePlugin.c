/* An image-reader plug-in for the tests, built in one variant per way a plug-in can fail to load
 * (the variant's macros leave out entry points or make init fail). It serves names ending in
 * ".tpl" (and ".png" in the claiming variant) with a 3 x 2 picture; words in the name make a
 * query fail. init and release are logged to the file named by TEST_IMAGE_PLUGIN_LOG. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef VARIANT_NAME
#define VARIANT_NAME "good"
#endif

#ifdef CLAIM_PNG
#define BLUE 0xaa
#else
#define BLUE 0x80
#endif

static const char* lastError = "no error";

static void logLine(const char* what) {
    const char* path = getenv("TEST_IMAGE_PLUGIN_LOG");
    FILE* f = path ? fopen(path, "a") : NULL;
    if (f) {
        fprintf(f, "%s %s\n", what, VARIANT_NAME);
        fclose(f);
    }
}

static int endsWith(const char* s, const char* suffix) {
    size_t n = strlen(s), m = strlen(suffix);
    return n >= m && strcmp(s + n - m, suffix) == 0;
}

static int has(const char* s, const char* word) { return strstr(s, word) != NULL; }

/* Handles are indices into this table of open paths' traits. */
static struct {
    int inUse, nowidth, fillfail, huge;
} images[8];

#ifndef NO_INIT
int tovak_init_image_reader_plugin(void) {
    logLine("init");
#ifdef INIT_FAILS
    return 0;
#else
    return 1;
#endif
}
#endif

#ifndef NO_RELEASE
void tovak_release_image_reader_plugin(void) { logLine("release"); }
#endif

int tovak_image_reader_image_is_supported(const char* path) {
#ifdef CLAIM_PNG
    if (endsWith(path, ".png"))
        return 1;
#endif
    return endsWith(path, ".tpl");
}

int tovak_image_reader_check_image_read_access(const char* path) {
    if (has(path, "noaccess")) {
        lastError = "no access to this picture";
        return 0;
    }
    return 1;
}

int tovak_image_reader_open_image(const char* path) {
    if (has(path, "openfail")) {
        lastError = "open failed: 100%s done";
        return -1;
    }
    if (has(path, "nullmsg")) {
        lastError = NULL;
        return -1;
    }
    for (int h = 0; h < 8; ++h) {
        if (!images[h].inUse) {
            images[h].inUse = 1;
            images[h].nowidth = has(path, "nowidth");
            images[h].fillfail = has(path, "fillfail");
            images[h].huge = has(path, "huge");
            return h;
        }
    }
    lastError = "too many open pictures";
    return -1;
}

int64_t tovak_image_reader_get_image_timestamp(const char* path) {
    if (has(path, "nostamp")) {
        lastError = "no time stamp";
        return 0;
    }
    return 1234567;
}

int tovak_image_reader_get_image_width(int h) {
    if (images[h].nowidth) {
        lastError = "picture has no width";
        return 0;
    }
    return images[h].huge ? 100000 : 3;
}

int tovak_image_reader_get_image_height(int h) { return images[h].huge ? 100000 : 2; }

/* Pixel (x, y), y = 0 the bottom row: red 0x10 (x + 1), green 0x40 (y + 1), the variant's blue,
 * alpha 0xc0 in the first column and 0xff elsewhere; bytes alpha, blue, green, red in memory. */
int tovak_image_reader_fill_image_pixel_buffer(int h, uint32_t* buffer, int64_t count) {
    if (images[h].fillfail) {
        lastError = "fill failed";
        return 0;
    }
    if (count != 6)
        return 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            unsigned char* p = (unsigned char*)&buffer[y * 3 + x];
            p[0] = x == 0 ? 0xc0 : 0xff;
            p[1] = BLUE;
            p[2] = (unsigned char)(0x40 * (y + 1));
            p[3] = (unsigned char)(0x10 * (x + 1));
        }
    return 1;
}

void tovak_image_reader_close_image(int h) { images[h].inUse = 0; }

#ifndef NO_ERROR_MESSAGE
const char* tovak_image_reader_get_error_message(void) { return lastError; }
#endif
