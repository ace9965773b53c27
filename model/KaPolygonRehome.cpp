// Polygon re-homing: polygons pulled mostly toward another body by their vertex weights move
// into that body.
#include "model/KaPolygonRehome.h"

#include <utility>
#include <vector>

#include "model/KaBodyEval.h"
#include "model/KaElementMapIndexer.h"
#include "model/KaGraphicModel.h"

void KaVertex::removeFlex2EffectsFor(int bodyId) {
    for (int i = 0; i < _effects.count();) {
        Ka_VertexEffect* e = _effects[i];
        if (e->kind() == Ka_VertexEffect::Flex2 &&
            static_cast<KaVertexFlex2Effect*>(e)->bodyId == bodyId) {
            delete _effects.takeAt(i);
            continue;
        }
        ++i;
    }
}

int KaDominantBody(const KtDArray<KaVertex>& vertices, const KaGenericBody& body, float& weight) {
    const int self = body.id(), parent = body.parentId();
    // A polygon's weights name few bodies: a short list searched in place beats a map, and
    // its first entries live on the stack (no allocation per polygon).
    std::pair<int, float> inline_[8];
    std::vector<std::pair<int, float>> more;
    int count = 0;
    auto add = [&](int id, float w) {
        for (int k = 0; k < count; ++k) {
            auto& s = k < 8 ? inline_[k] : more[size_t(k - 8)];
            if (s.first == id) {
                s.second += w;
                return;
            }
        }
        if (count < 8)
            inline_[count] = {id, w};
        else
            more.push_back({id, w});
        ++count;
    };
    for (int v = 0; v < vertices.count(); ++v) {
        const KaVertexEffects& effects = vertices[v].effects();
        float s = 0;
        for (int e = 0; e < effects.count(); ++e) {
            const Ka_VertexEffect* effect = effects[e];
            int id;
            float w;
            if (effect->kind() == Ka_VertexEffect::Flex) {
                id = parent;
                w = static_cast<const KaVertexFlexEffect*>(effect)->weight;
            } else if (effect->kind() == Ka_VertexEffect::Flex2) {
                id = static_cast<const KaVertexFlex2Effect*>(effect)->bodyId;
                w = static_cast<const KaVertexFlex2Effect*>(effect)->weight;
            } else {
                continue;
            }
            if (id == self)
                continue;
            add(id, w);
            s += w;
        }
        add(self, 1 - s);
    }
    // The ascending scan in which only a strictly greater sum replaces the best. A negative
    // id (the flex weights of a body without parent) names no body and never wins.
    int best = -1;
    float bestSum = 0;
    for (int k = 0; k < count; ++k) {
        const auto& s = k < 8 ? inline_[k] : more[size_t(k - 8)];
        if (s.first < 0)
            continue;
        if (s.second > bestSum || (s.second == bestSum && best != -1 && s.first < best)) {
            best = s.first;
            bestSum = s.second;
        }
    }
    weight = bestSum;
    return best;
}

namespace {

// Drops each vertex equal in position to the one before it (the last is not compared with the
// first), and the texture coordinates at the same place.
void dropRepeatedPositions(KtDArray<KaVertex>& v, KtDArray<KaTextureCoords>* coords) {
    int kept = 0;
    for (int i = 0; i < v.count(); ++i) {
        if (kept > 0 && v[i].x == v[kept - 1].x && v[i].y == v[kept - 1].y &&
            v[i].z == v[kept - 1].z)
            continue;
        if (kept != i) {
            v[kept].swap(v[i]);
            if (coords && i < coords->count() && kept < coords->count())
                (*coords)[kept] = (*coords)[i];
        }
        ++kept;
    }
    v.resize(kept);
    if (coords && coords->count() > kept)
        coords->resize(kept);
}

KtDArray<KaTextureCoords>* textureCoordsOf(KaPolygon&) {
    return nullptr;
}
KtDArray<KaTextureCoords>* textureCoordsOf(KaTexturedPolygon& p) {
    return &p.textureCoords;
}

// The rest placements of the bodies, each computed once when first asked for.
class RestPlacements {
public:
    explicit RestPlacements(const KaGraphicModel& model)
        : _model(model), _placements(size_t(model.bodies.count())),
          _known(size_t(model.bodies.count()), false) {}
    const KtCoordSystem& of(int id) {
        if (!_known[size_t(id)]) {
            KaBodyRestPoseCoordSystem(_placements[size_t(id)], _model.body(id));
            _known[size_t(id)] = true;
        }
        return _placements[size_t(id)];
    }

private:
    const KaGraphicModel& _model;
    std::vector<KtCoordSystem> _placements;
    std::vector<bool> _known;
};

// The steps of re-homing one kind of polygon (plain or textured).
template <class P> struct Rehomer {
    KaGraphicModel& model;
    std::vector<P*>& modelList;
    KaBodyElementList<P>& (*bodyList)(KaBody&);
    P* (KaGraphicModel::*add)(int, const P&);
    void (KaGraphicModel::*remove)(int, int, KaElementIndexer<P>&);
    KaElementMapIndexer<P> indexer;
    RestPlacements& rest;

    void body(KaBody& b) {
        const int from = b.id();
        for (int i = bodyList(b).count() - 1; i >= 0; --i) {
            P* polygon = bodyList(b)[i];
            if (polygon->vertices().count() == 0)
                continue;
            float weight;
            const int to = KaDominantBody(polygon->vertices(), b, weight);
            // A dominant id that names no body leaves the polygon where it is.
            if (to == -1 || to == from || !model.body(to))
                continue;
            // The stored copy keeps the source's body id until it is set here.
            P* stored = (model.*add)(to, *polygon);
            stored->setBodyId(to);
            indexer.setIndex(stored, int(modelList.size()) - 1);
            (model.*remove)(from, i, indexer);

            KtCoordSystem inverse, m;
            inverse.setRigidInverse(rest.of(to));
            KtCoordSystemMultiply(m, rest.of(from), inverse);
            KtDArray<KaVertex>& vertices = stored->vertices();
            for (int v = 0; v < vertices.count(); ++v)
                vertices[v].transform(m);
            dropRepeatedPositions(vertices, textureCoordsOf(*stored));
            for (int v = 0; v < vertices.count(); ++v)
                vertices[v].removeFlex2EffectsFor(to);
            stored->syncVertexCount();
            if (vertices.count() <= 2) {
                KaBody& target = *model.body(to);
                (model.*remove)(to, bodyList(target).count() - 1, indexer);
            }
        }
    }
};

} // namespace

void KaGraphicModel::rehomePolygons() {
    // Polygons are moved between rest placements, which a cycle of parents has none of.
    for (int i = 0; i < bodies.count(); ++i)
        if (!KaCheckBodyChain(bodies[i]))
            return;
    RestPlacements rest(*this);
    Rehomer<KaPolygon> plain{*this,
                             polygons,
                             KaBodyPolygons,
                             &KaGraphicModel::addPolygon,
                             &KaGraphicModel::removePolygon,
                             KaElementMapIndexer<KaPolygon>(polygons),
                             rest};
    Rehomer<KaTexturedPolygon> textured{*this,
                                        texturedPolygons,
                                        KaBodyTexturedPolygons,
                                        &KaGraphicModel::addTexturedPolygon,
                                        &KaGraphicModel::removeTexturedPolygon,
                                        KaElementMapIndexer<KaTexturedPolygon>(texturedPolygons),
                                        rest};
    for (int i = 0; i < bodies.count(); ++i)
        if (KaBody* b = bodies[i]) {
            plain.body(*b);
            textured.body(*b);
        }
}
