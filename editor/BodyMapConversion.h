// Conversion between a body map of the graphic mapping (transforms in application order) and
// a body of the problem definition (six fixed mappings, translation X Y Z and rotation X Y Z,
// with a transform order).
#pragma once

class KaExtBodyMap;
class KaGraphicMapping;
class KaUnlockedBodyMap;
class KhPDDBodyMap;
class KhProbDefData;
class KtMessageList;

// Graphics id, type 0, transform order and the mappings of the map's transforms; mappings of
// degrees of freedom without a transform keep what they held, name and parent are untouched.
// The order names each degree of freedom once: a repeated one counts at its first place and
// any the map lacks follow in ascending order.
void SetFromBodyMap(KhPDDBodyMap& body, const KaUnlockedBodyMap& map);

// A new body map (the caller owns it) for the body's graphics id with the transforms its
// mappings describe in its transform order, completed to six degrees of freedom with the
// undriven ones in their fixed places. A degree of freedom named twice in the order counts
// once, at its first place.
KaExtBodyMap* NewExtBodyMap(const KhPDDBodyMap& body);

// Adds the converted body to the mapping unless the mapping already holds a body map for its
// id above 0, which is an error on the list.
void AddProbDefBodyMap(KaGraphicMapping& mapping, const KhPDDBodyMap& body, KtMessageList& messages);
// Every body of the problem definition in order, then the mapping's variable count.
void AddProbDefBodyMaps(KaGraphicMapping& mapping, const KhProbDefData& probDef,
                        KtMessageList& messages);
