/*
 * Turns a body's polygons and strip triangles into the connected meshes that shadow volumes are
 * drawn from. The three steps run in order: faces are collected from the elements, their edges are
 * paired with the opposite edges of other faces, and a flood fill over those pairs gathers faces
 * into meshes. Edges and meshes refer to faces by raw pointer, which works because each face is
 * allocated separately and owned by the record. Faces also point at vertices and normals held by
 * the body, so the body's geometry must outlive them.
 */
#include "scene/KagBodyShadow.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

namespace {

// The normal is kept as a pointer into the element, not copied. It is dropped when a vertex has
// effects, because a deformed face no longer matches it.
std::unique_ptr<KagShadowFace> newFace(std::vector<KagVertex*> loop, const KtPoint* normal) {
    auto face = std::make_unique<KagShadowFace>();
    bool deforms = false;
    for (KagVertex* v : loop)
        deforms = deforms || v->hasEffects();
    face->vertices = std::move(loop);
    face->storedNormal = deforms ? nullptr : normal;
    return face;
}

} // namespace

void KagBodyShadowData::addFacesFromElements(const KagBody& body) {
    for (int i = 0; i < body.elementCount && i < body.elements.count(); ++i) {
        const Kag_BodyElement* e = body.elements[i];
        if (!e)
            continue;
        const int type = e->elementType();
        if (type == Kag_BodyElement::PolygonType || type == Kag_BodyElement::TexturedPolygonType) {
            auto* p = dynamic_cast<const KagPolygon*>(e);
            if (!p || p->vertices.count() == 0)
                continue;
            std::vector<KagVertex*> loop;
            for (int k = 0; k < p->vertices.count(); ++k)
                loop.push_back(p->vertices[k]);
            faces.push_back(newFace(std::move(loop), &p->facetNormal));
        } else if (type == Kag_BodyElement::TMeshType ||
                   type == Kag_BodyElement::TexturedTMeshType) {
            auto* m = dynamic_cast<const KagTMesh*>(e);
            if (!m)
                continue;
            // A triangle takes the normal stored at its third corner's index c, so the array must
            // be at least as long as the vertex list; otherwise the mesh's faces get no stored
            // normal.
            const bool haveNormals = m->facetNormals.count() >= m->vertices.count();
            m->walkStrip([&](int, int a, int b, int c) {
                std::vector<KagVertex*> loop{m->vertices[a], m->vertices[b], m->vertices[c]};
                faces.push_back(newFace(std::move(loop), haveNormals ? &m->facetNormals[c] : nullptr));
            });
        }
    }
}

void KagBodyShadowData::linkFaces() {
    std::unordered_map<const KagVertex*, std::vector<KagShadowEdge*>> byStart;
    for (auto& face : faces) {
        const size_t n = face->vertices.size();
        // Fresh edges start with no neighbour and as silhouettes, so links from an earlier call
        // are dropped.
        face->edges.assign(n, KagShadowEdge());
        for (size_t j = 0; j < n; ++j) {
            KagShadowEdge& e = face->edges[j];
            e.face = face.get();
            e.start = face->vertices[j];
            // The modulo closes the loop: with four vertices, edge 3 runs from vertex 3 to vertex
            // 0.
            e.end = face->vertices[(j + 1) % n];
        }
    }
    // Edges are listed only once every face's edge vector is final.
    for (auto& face : faces)
        for (KagShadowEdge& e : face->edges)
            byStart[e.start].push_back(&e);
    for (auto& face : faces) {
        for (KagShadowEdge& e : face->edges) {
            if (e.neighbour)
                continue;
            auto found = byStart.find(e.end);
            if (found == byStart.end())
                continue;
            // A partner starts where this edge ends and ends where it starts, so A to B pairs with
            // B to A of another face. Two edges running the same way are not paired. Taken edges
            // are skipped: when three faces share an edge, one of them stays unlinked there and
            // keeps its silhouette flag.
            for (KagShadowEdge* other : found->second) {
                if (other->end == e.start && other->face != e.face && !other->neighbour) {
                    e.neighbour = other->face;
                    other->neighbour = e.face;
                    e.silhouette = false;
                    other->silhouette = false;
                    break;
                }
            }
        }
    }
}

void KagBodyShadowData::groupMeshes() {
    std::unordered_set<const KagShadowFace*> visited;
    for (auto& start : faces) {
        if (visited.count(start.get()))
            continue;
        auto mesh = std::make_unique<KagShadowMesh>();
        std::vector<KagShadowFace*> stack{start.get()};
        // Faces are marked when pushed, not when popped, so one reached over several edges enters
        // the stack once.
        visited.insert(start.get());
        while (!stack.empty()) {
            KagShadowFace* f = stack.back();
            stack.pop_back();
            mesh->faces.push_back(f);
            for (const KagShadowEdge& e : f->edges) {
                // A single unlinked edge makes the whole mesh open.
                if (!e.neighbour) {
                    mesh->closed = false;
                    continue;
                }
                if (visited.insert(e.neighbour).second)
                    stack.push_back(e.neighbour);
            }
        }
        std::unordered_set<const KagVertex*> seen;
        for (const KagShadowFace* f : mesh->faces) {
            mesh->allNormalsStored = mesh->allNormalsStored && f->storedNormal;
            for (KagVertex* v : f->vertices)
                if (seen.insert(v).second)
                    mesh->vertices.push_back(v);
        }
        // In memory order, so that the walks over them each frame run ahead of the cache.
        std::sort(mesh->vertices.begin(), mesh->vertices.end(), std::less<const KagVertex*>());
        // Built after the sort, since corners must hold final positions. Two triangles sharing an
        // edge give four vertices and six corners.
        std::unordered_map<const KagVertex*, uint32_t> index;
        index.reserve(mesh->vertices.size());
        for (size_t i = 0; i < mesh->vertices.size(); ++i)
            index.emplace(mesh->vertices[i], uint32_t(i));
        for (const KagShadowFace* f : mesh->faces)
            for (const KagVertex* v : f->vertices)
                mesh->corners.push_back(index[v]);
        meshes.push_back(std::move(mesh));
    }
}
