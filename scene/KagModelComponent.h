// The base that the scene model's components (materials and bodies) share, and the display-list
// names materials compile into.
#pragma once

// A component of the scene model; the index says which kind it is (0 a material, 3 a body).
class Kag_ModelComponent {
public:
    explicit Kag_ModelComponent(int componentIndex) : index(componentIndex) {}
    virtual ~Kag_ModelComponent() {}

    int index;
};

// A new GL display-list name (one glGenLists), and its deletion. A GL context must be current.
int KagNewDisplayList();
void KagDeleteDisplayList(int list);
