// The consistency checks of a file set: the problem definition against itself and against the
// graphic model, the body definition against the problem definition, and the scaling
// definition's temporary markers against the bodies. Findings are built bottom-up into report trees; a header is added only
// above findings, so a consistent set gives an empty tree.
#include "editor/ProbSpecFileSet.h"

#include <set>

namespace {

// Adds the node under the parent unless it is empty.
void addFinding(StrTree& parent, const StrTree& node) {
    if (!node.isEmpty())
        parent.addChild(node);
}

// The header with the findings under it, or an empty tree when none was found.
StrTree headed(const char* header, std::initializer_list<StrTree> findings) {
    StrTree node(header);
    for (const StrTree& f : findings)
        addFinding(node, f);
    return node.children().count() > 0 ? node : StrTree();
}

StrTree leaf(bool found, const char* text) {
    return found ? StrTree(text) : StrTree();
}

KtStr markerRow(const KhPDDMarker& m) {
    return KtStr().format("ID: %d,\tbodyname:\"%s\"", m.id, m.body.charsOrEmpty());
}

KtStr pairRow(const KhPDDArtificialMarker& m) {
    return KtStr().format("ID: %d  bodyname:\"%s\",  ID2: %d  bodyname:\"%s\"", m.id,
                          m.body.charsOrEmpty(), m.secondId, m.secondBody.charsOrEmpty());
}

// One row per marker of the list under the title; empty when the list is.
template <class Marker, class Row>
StrTree markerRows(const char* title, const KtList<Marker*>& markers, Row row) {
    StrTree node;
    if (markers.count() == 0)
        return node;
    node = StrTree(title);
    KtDLListReadCursor cursor(markers);
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        node.addChild(StrTree(row(**static_cast<Marker**>(cursor.data()))));
    return node;
}

bool hasFileMarkers(const KhProbDefData& d) {
    return d.realMarkers.count() > 0 || d.fixMarkers.count() > 0 || d.doubleMarkers.count() > 0 ||
           d.artificialMarkers.count() > 0;
}

bool hasFileMarkers(const KhBodyDefData& d) {
    return d.realMarkers.count() > 0 || d.fixedMarkers.count() > 0 ||
           d.doubleMarkers.count() > 0 || d.artificialMarkers.count() > 0;
}

// The problem-definition names the model gives its scene bodies when it is built from the
// problem definition and the graphic model: the root keeps its own name; by graphics id, each
// body of the graphic model but the root takes the name of the first problem-definition body
// with its id; by name, each graphic body whose name a problem-definition body has; unnamed
// ancestors of a named body then take their own names. A marker finds its body through these
// names only.
std::set<KtStr> sceneBodyNames(const KhProbDefData& probDef, const KaGraphicModel& graphic,
                               int matchMode) {
    const int count = graphic.bodies.count();
    KtDArray<KtStr> names;
    names.resize(count);
    if (const KaBody* root = graphic.body(0))
        names[0] = root->name();
    if (matchMode == KhProbSpec::kMatchBodyId) {
        for (int i = probDef.bodyMaps.count() - 1; i >= 0; --i)
            if (const KhPDDBodyMap* b = probDef.bodyMaps[i])
                if (b->graphicsId >= 1 && graphic.body(b->graphicsId))
                    names[b->graphicsId] = b->name;
    } else if (matchMode == KhProbSpec::kMatchBodyName) {
        for (int id = 0; id < count; ++id)
            if (const KaBody* b = graphic.body(id))
                if (probDef.hasBodyMap(b->name().chars()))
                    names[id] = b->name();
    }
    auto unnamed = [&names](int id) { return names[id].isNull() || names[id].length() == 0; };
    for (int id = 1; id < count; ++id) {
        if (unnamed(id) || !graphic.body(id))
            continue;
        // At most one step per body: a cycle of parents cannot keep the walk going.
        int steps = 0;
        for (const KaBody* a = graphic.body(graphic.body(id)->parentId());
             a && a->id() >= 1 && a->id() < count && unnamed(a->id()) && steps < count;
             a = graphic.body(a->parentId()), ++steps)
            names[a->id()] = a->name();
    }
    std::set<KtStr> out;
    for (int id = 0; id < count; ++id)
        if (!unnamed(id))
            out.insert(names[id]);
    return out;
}

} // namespace

StrTree ProbSpecFileSet::checkModelBodies() const {
    // Only a loaded set has a graphic model to hold the problem definition against; a set
    // generated for saving carries none.
    if (!HasPath(probSpec.model.path) || !hasProblemDefinition())
        return StrTree();
    const KhProbDefData& d = probDef;
    const std::set<KtStr> present = sceneBodyNames(d, graphicModel, probSpec.matchMode());
    StrTree missing("The Following Bodies are not in the Graphic Model; their markers would "
                    "be lost on saving");
    std::set<KtStr> listed;
    for (int i = 0; i < d.bodyMaps.count(); ++i) {
        const KhPDDBodyMap* b = d.bodyMaps[i];
        if (!b || present.count(b->name) > 0 || !listed.insert(b->name).second)
            continue;
        StrTree body(probSpec.matchMode() == KhProbSpec::kMatchBodyId
                         ? KtStr().format("%s (graphics id %d)", b->name.charsOrEmpty(),
                                          b->graphicsId)
                         : b->name);
        for (int m = 0; m < d.realMarkers.count(); ++m)
            if (d.realMarkers[m] && d.realMarkers[m]->body == b->name)
                body.addChild(StrTree(markerRow(*d.realMarkers[m])));
        for (int m = 0; m < d.doubleMarkers.count(); ++m)
            if (d.doubleMarkers[m] && d.doubleMarkers[m]->body == b->name)
                body.addChild(StrTree(markerRow(*d.doubleMarkers[m])));
        for (int m = 0; m < d.artificialMarkers.count(); ++m) {
            const KhPDDArtificialMarker* pair = d.artificialMarkers[m];
            if (pair && (pair->body == b->name || pair->secondBody == b->name))
                body.addChild(StrTree(pairRow(*pair)));
        }
        if (hasScalingDefinition())
            for (int t = 0; t < scaleDef.temps.count(); ++t)
                if (scaleDef.temps[t].bodyName == b->name)
                    body.addChild(StrTree(KtStr().format("Temp ID: %d", scaleDef.temps[t].id)));
        missing.addChild(body);
    }
    return missing.children().count() > 0 ? missing : StrTree();
}

StrTree ProbSpecFileSet::checkProbDefErrors() const {
    const KhProbDefData& d = probDef;
    StrTree sysVars;
    if (d.sysVars.count() > 0)
        sysVars = headed("System Variables",
                         {leaf(!d.sysVarsStartAtOne(), "IDs do not start at one"),
                          leaf(!d.sysVarsConsecutive(), "IDs are not consecutive")});

    StrTree bodies;
    StrTree duplicates;
    if (!d.bodyNamesUnique()) {
        duplicates = StrTree("Duplicate Body Names Exist");
        const KtDArray<KtStr> names = d.duplicateBodyNames();
        for (int i = 0; i < names.count(); ++i)
            duplicates.addChild(StrTree(names[i]));
    }
    bodies = headed("Bodies", {duplicates, checkModelBodies()});

    StrTree markers;
    if (hasFileMarkers(d)) {
        KtDArray<KtStr> sorted;
        d.sortedBodyNames(sorted);
        const auto row = [](const KhPDDMarker& m) { return markerRow(m); };
        markers = headed(
            "Markers",
            {leaf(!d.markerIdsStartAtOne(), "IDs do not start at one"),
             leaf(!d.markerIdsConsecutive(), "IDs are not consecutive"),
             leaf(!d.artificialIdsDistinct(),
                  "Some Artificial markers aren't paired with other Artificials"),
             markerRows("Invalid Real marker body names", d.realMarkersWithUnknownBody(sorted), row),
             markerRows("Invalid Fix marker body names", d.fixMarkersWithUnknownBody(sorted), row),
             markerRows("Invalid Double marker body names", d.doubleMarkersWithUnknownBody(sorted),
                        row),
             markerRows("Invalid Artificial marker body names",
                        d.artificialMarkersWithUnknownBody(sorted),
                        [](const KhPDDArtificialMarker& m) { return pairRow(m); })});
    }
    return headed("PROBDEF Errors", {sysVars, bodies, markers});
}

StrTree ProbSpecFileSet::checkBodyDefErrors() const {
    const KhBodyDefData& b = bodyDef;
    StrTree duplicates;
    const KtList<KhBDBody*> repeated = b.duplicateBodies();
    if (repeated.count() > 0) {
        duplicates = StrTree("Duplicate body names");
        KtDLListReadCursor cursor(repeated);
        for (cursor.first(); !cursor.atEnd(); cursor.next())
            duplicates.addChild(StrTree((*static_cast<KhBDBody**>(cursor.data()))->name));
    }
    StrTree bodyCount;
    if (hasProblemDefinition()) {
        const int c = b.compareBodyCount(probDef);
        if (c < 0)
            bodyCount = StrTree("There are fewer bodies than in the Prob Def file");
        else if (c > 0)
            bodyCount = StrTree("There are more bodies than in the Prob Def file");
    }
    const StrTree bodies = headed("Bodies", {duplicates, bodyCount});

    StrTree markers;
    if (hasFileMarkers(b)) {
        StrTree count;
        if (b.markerCount() != probDef.markerCount())
            count = StrTree(KtStr().format(
                "There are %d markers in the body definition, but %d markers in the problem "
                "definition",
                b.markerCount(), probDef.markerCount()));
        markers = headed("Markers", {leaf(!b.markerIdsStartAtOne(), "IDs do not start at one"),
                                     leaf(!b.markerIdsConsecutive(), "IDs are not consecutive"),
                                     count});
    }
    return headed("BODYDEF Errors", {bodies, markers});
}

StrTree ProbSpecFileSet::checkScaleDefErrors() const {
    StrTree temps("The Following Temp markers reference bodies that aren't in the Problem "
                  "Definition");
    // The reference system holds the global temporary markers; it is never a body of the
    // problem definition and is no finding.
    for (int i = 0; i < scaleDef.temps.count(); ++i)
        if (scaleDef.temps[i].bodyName != KhReferenceSystemZero &&
            !probDef.hasBodyMap(scaleDef.temps[i].bodyName.chars()))
            temps.addChild(StrTree(KtStr().format("%d", scaleDef.temps[i].id)));
    return headed("SCALEDEF Errors", {temps.children().count() > 0 ? temps : StrTree()});
}

StrTree ProbSpecFileSet::checkErrors() const {
    return headed("Errors", {checkProbDefErrors(), checkBodyDefErrors(), checkScaleDefErrors()});
}
