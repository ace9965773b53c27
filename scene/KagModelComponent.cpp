/*
 * Hands out and deletes OpenGL display-list names one at a time.
 */
#include "scene/KagModelComponent.h"

#include <GL/gl.h>

int KagNewDisplayList() {
    return int(glGenLists(1));
}

void KagDeleteDisplayList(int list) {
    glDeleteLists(GLuint(list), 1);
}
